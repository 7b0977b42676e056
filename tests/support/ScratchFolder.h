// A folder of a test's own for the files it makes, removed after the test,
// and what the tests ask of such files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Exceptions.h"

class ScratchFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    Folder = std::filesystem::temp_directory_path() /
             ("curvequant-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  std::string PathOf(const std::string& name) const { return (Folder / name).string(); }

  // The names of the files in the folder.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.insert(entry.path().filename().string());
    return names;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
  }

  // The message of the error of that class the action raises, or "no error".
  template <class Error = Exception, class Action>
  static std::string MessageOf(Action action) {
    try {
      action();
    } catch (const Error& e) {
      return e.message();
    }
    return "no error";
  }

  std::filesystem::path Folder;
};
