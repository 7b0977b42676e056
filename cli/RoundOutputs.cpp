#include "RoundOutputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PanelCodes.h"
#include "StandardStreams.h"

namespace {

bool EndsInPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".png";
}

// The same file by its device and inode once both exist, or else by the
// same path once "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  std::error_code error;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// What an output's name must end in: a picture is PNG; codes are bytes, a
// C header or PNG.
void RefuseWrongEnding(const std::string& option, const std::string& name) {
  if (option == "--codes") {
    if (!CodesContainerOfFile(name))
      throw EUsage("--codes " + name + ": round writes codes to names ending in .bin, .h or .png");
  } else if (!EndsInPng(name)) {
    throw EUsage(option + " " + name + ": round writes PNG pictures, to names ending in .png");
  }
}

}  // namespace

void RefuseUnsafeOutputs(const Arguments& arguments) {
  const std::vector<std::pair<const char*, std::string>> outputs = {{"--simple", arguments.SimpleOutput},
                                                                    {"--smart", arguments.SmartOutput},
                                                                    {"--difference", arguments.DifferenceOutput},
                                                                    {"--uniform", arguments.UniformOutput},
                                                                    {"--codes", arguments.CodesOutput}};
  const std::string& named = arguments.Inputs.front();
  // A file given with < is the input as much as one named.
  const std::string& input = named == StandardStreamName ? StandardInputPath : named;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, name] = outputs[i];
    // A picture's bytes would garble a terminal and show nothing.
    if (name == StandardStreamName && ::isatty(STDOUT_FILENO) == 1)
      throw EUsage(std::string(option) + " -: standard output is a terminal; send the picture to a file or a pipe");
    // Standard output has no name to check, and is no file of the others.
    if (name.empty() || name == StandardStreamName) continue;
    RefuseWrongEnding(option, name);
    if (SameFile(name, input)) throw EUsage(std::string(option) + " " + name + ": is the input picture; round would destroy it");
    for (std::size_t j = 0; j < i; ++j)
      if (!outputs[j].second.empty() && outputs[j].second != StandardStreamName &&
          SameFile(name, outputs[j].second))
        throw EUsage(std::string(option) + " " + name + ": is also the output of " + outputs[j].first);
  }
}
