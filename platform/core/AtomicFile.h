// Saving a file so that it is either wholly new or untouched: the bytes go to
// a temporary file in the target's folder, which replaces the target only
// once everything is written and flushed to the disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class AtomicFile {
public:
  // Creates the temporary file beside `path`, with the permissions a new file
  // gets (0666 less the umask). Raises EFSaveError naming the full path and the
  // system's reason when that folder is missing or not writable, or when the
  // target is a folder.
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The full path of the target, as the messages name it.
  const std::string& Path() const { return Target; }
  // The temporary file's descriptor, for writers that need one.
  int Descriptor() const { return Fd; }

  // Appends bytes; EFSaveError when the system refuses them (disk full, ...).
  void Write(const void* data, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Flushes the bytes to the disk and puts the file in the target's place.
  // A symbolic link at the target is replaced, not followed. After a failure
  // the target is as it was and the temporary file is gone.
  void Commit();

private:
  [[noreturn]] void Fail(int error);
  void Discard();

  std::string Target;
  std::string Temporary;
  int Fd = -1;
  bool Committed = false;
};

// The whole file at once through an AtomicFile.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
