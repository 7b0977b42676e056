// The error classes of the system. Each carries the message the user sees;
// the application's default handler is the one place that shows it.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  const std::string& message() const noexcept { return Message; }

private:
  std::string Message;
};

// A silent exception: it ends the handler like any error, but the default
// handler shows nothing. Used when the user cancels a long load.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

class ERangeError : public Exception {
public:
  ERangeError() : Exception("Range check error") {}
};

class EIntOverflow : public Exception {
public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

class EZeroDivide : public Exception {
public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

class EInvalidOp : public Exception {
public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

// "Cannot open file "<path>". <system description>"
class EFOpenError : public Exception {
public:
  EFOpenError(const std::string& path, const std::string& reason)
      : Exception("Cannot open file \"" + path + "\". " + reason) {}
};

// "Cannot save "<path>". <system description>"
class EFSaveError : public Exception {
public:
  EFSaveError(const std::string& path, const std::string& reason)
      : Exception("Cannot save \"" + path + "\". " + reason) {}
};

// "Cannot save "<name>": <why>": a save that this program refuses or whose
// encoder fails, as against one the system refuses.
class ESaveError : public Exception {
public:
  ESaveError(const std::string& name, const std::string& why)
      : Exception("Cannot save \"" + name + "\": " + why) {}
};

class EReadError : public Exception {
public:
  EReadError() : Exception("Stream read error") {}
};

class EInvalidGraphic : public Exception {
public:
  EInvalidGraphic() : Exception("Bitmap image is not valid") {}
};

// libjpeg's message code is what the window shows; its words for it are
// kept for the command line.
class EJPEG : public Exception {
public:
  explicit EJPEG(int messageCode, std::string text = {})
      : Exception("JPEG error #" + std::to_string(messageCode)), Code(messageCode), Text(std::move(text)) {}
  int code() const noexcept { return Code; }
  const std::string& text() const noexcept { return Text; }

private:
  int Code;
  std::string Text;
};

// What is wrong with a PNG file, in libspng's words (or ours, for the limits
// the loader sets itself).
class EPNG : public Exception {
public:
  explicit EPNG(const std::string& reason) : Exception("PNG error: " + reason) {}
};

// A chosen file whose name ends in none of the picture extensions.
class EUnsupportedPicture : public Exception {
public:
  explicit EUnsupportedPicture(const std::string& name)
      : Exception("Cannot load \"" + name + "\": only .bmp, .jpg and .png pictures can be loaded") {}
};
