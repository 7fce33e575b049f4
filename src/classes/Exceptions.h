// The exception classes of the component model. Failures above the engine are
// exceptions; each kind has a class name that the console error report prints,
// and each exception records the code address that raised it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace cadastro {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  // The name of the error's kind, as the console error report prints it.
  virtual const char* ClassName() const { return "Exception"; }
  // A code address inside the program that locates where the error was raised.
  const void* Address() const { return address_; }

 private:
  std::string message_;
  const void* address_;
};

// The silent kind: the error box drops it without a message.
class EAbort : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EAbort"; }
};

// Errors of the data layer. The table's own errors read "%s: %s" with the
// table's name in front (see EDatabaseError::ForComponent).
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EDatabaseError"; }
  // "ClientDataSet1: Dataset not in edit or insert mode".
  static EDatabaseError ForComponent(const std::string& componentName, const std::string& message);
};

// An error the table engine reported, with its own message and code.
class EDBClient : public EDatabaseError {
 public:
  EDBClient(std::string message, int errorCode)
      : EDatabaseError(std::move(message)), errorCode_(errorCode) {}
  const char* ClassName() const override { return "EDBClient"; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// File errors: "Cannot open file %s" and "Cannot create file %s".
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EFOpenError"; }
};
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EFCreateError"; }
};
// A write to a file that failed after it was created (full disk, I/O error).
class EWriteError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EWriteError"; }
};

// A save that could not go where it should and went into a new file beside
// it instead: the data file had become something else (another register, a
// cut-short file, a folder) while the session ran, and is left as it is.
class ESavedAside : public Exception {
 public:
  ESavedAside(std::string message, std::string sideFile)
      : Exception(std::move(message)), sideFile_(std::move(sideFile)) {}
  const char* ClassName() const override { return "ESavedAside"; }
  // The file that holds the session's register now.
  const std::string& SideFile() const { return sideFile_; }

 private:
  std::string sideFile_;
};

// Errors of reading a window definition: unknown class, property, handler or
// reference, malformed text.
class EReadError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EReadError"; }
};

// Misuse of the component model (a duplicate name, for instance).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EComponentError"; }
};

}  // namespace cadastro
