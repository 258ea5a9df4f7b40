// The platform layer's exceptions and the system's words for an error.
// Its other concerns have files of their own: Text.h (comparing names),
// SafeSave.h (replacing files safely), Streams.h (targets written straight
// into) and FileIdentity.h (whether two names are one file).
#pragma once

#include <exception>
#include <utility>

#include "System.h"

// The platform's exception: every failure the user is meant to see travels
// as one of these, and its message is what the error box shows.
class Exception : public std::exception {
 public:
  explicit Exception(String Msg) : Message(std::move(Msg)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  String Message;
};

// A file that could not be read or written, with the file and the cause
// apart, so that a command line can show them its own way.
class EFileError : public Exception {
 public:
  EFileError(const String& Action, String AFileName, String AReason)
      : Exception(Action + " \"" + AFileName + "\": " + AReason),
        FileName(std::move(AFileName)),
        Reason(std::move(AReason)) {}
  String FileName, Reason;
};

// "Cannot read "FILE": REASON"
class EReadError : public EFileError {
 public:
  EReadError(String AFileName, String AReason)
      : EFileError("Cannot read", std::move(AFileName), std::move(AReason)) {}
};

// "Cannot write "FILE": REASON"
class EWriteError : public EFileError {
 public:
  EWriteError(String AFileName, String AReason)
      : EFileError("Cannot write", std::move(AFileName), std::move(AReason)) {}
};

// The system's words for an error code ("Permission denied").
String SysErrorMessage(int ErrorCode);
