// Saving a file so that it is either wholly new or untouched: the bytes go to
// a temporary file in the target's folder, which replaces the target only
// once everything is written and flushed to the disk. The replacement keeps
// what the user set up: the old file's permissions and owner, and a
// symbolic link at the target, whose final target is the file replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a save reaches the disk.
enum class SaveMethod {
  // A new file renamed over the target: all or nothing.
  Replaced,
  // The existing file written over, because its folder takes no new file
  // (the user may write the file but not the folder) or because it is no
  // plain file (a device, a pipe). A failure part way leaves it damaged.
  WrittenInPlace,
};

// Where saved bytes go as they are made: a file replaced whole (AtomicFile),
// or a stream such as standard output. Errors name Path().
class SaveTarget {
public:
  virtual ~SaveTarget() = default;
  virtual const std::string& Path() const = 0;
  // EFSaveError when the system refuses the bytes.
  virtual void Write(const void* data, std::size_t size) = 0;
  // After the last byte: the saved bytes are complete where they belong.
  virtual void Commit() = 0;
};

class AtomicFile final : public SaveTarget {
public:
  // Creates the temporary file beside the target (after following symbolic
  // links), with the permissions of the file it replaces or, for a new file,
  // 0666 less the umask. Where the folder refuses it but the existing file
  // may be written, opens that file instead (SaveMethod::WrittenInPlace); it
  // is truncated only when the first bytes arrive. Raises EFSaveError naming
  // the full path and the system's reason when that folder is missing or not
  // writable, or when the target is a folder.
  explicit AtomicFile(const std::string& path);
  ~AtomicFile() override;  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The full path of the target as the user named it, as the messages name it.
  const std::string& Path() const override { return Target; }
  SaveMethod Method() const { return How; }
  // The descriptor to write to, for writers that need one.
  int Descriptor();

  // Appends bytes; EFSaveError when the system refuses them (disk full, ...).
  void Write(const void* data, std::size_t size) override;
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Flushes the bytes to the disk and puts the file in the target's place.
  // After a failure the target is as it was (in place: as far as written)
  // and the temporary file is gone.
  void Commit() override;

private:
  void OpenInPlace(int refusal);
  void StartWriting();
  [[noreturn]] void Fail(int error);
  void Discard();

  std::string Target;       // as the user named it, made absolute
  std::string Destination;  // the file that is replaced: Target with its links followed
  std::string Temporary;
  int Fd = -1;
  int Slot = -1;  // the temporary's place in the registry of temporaries
  SaveMethod How = SaveMethod::Replaced;
  bool TruncateBeforeWriting = false;
  bool Committed = false;
};

// The whole file at once through an AtomicFile.
SaveMethod WriteFileAtomically(const std::string& path, std::string_view bytes);
