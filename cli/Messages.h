// How the command line speaks: its exit codes, the names in its messages,
// and its reports of a file that failed.
#pragma once

#include <new>
#include <string_view>

#include "base/Refusals.h"
#include "base/SysUtils.h"

inline constexpr int kSuccess = 0, kFailed = 1, kUsage = 2;
/// Standard input as messages name it.
inline constexpr const char* kStdinName = "standard input";

/// A name as messages show it: as it is, unless it holds a control
/// character, which would break the message's one line; then quoted as GNU
/// ls and coreutils quote it for the shell ('a'$'\n''b').
String Shown(const String& name);

/// "panelconv: FILE: REASON" on standard error.
void Report(const String& file, const String& reason);

/// Writes every byte to standard output; EWriteError naming it otherwise.
void WriteStandardOutput(std::string_view bytes);

/// Runs write; running out of memory there is reported as a failure to
/// write file, like any other.
template <class Write>
void Writing(const String& file, Write write) {
  try {
    write();
  } catch (const std::bad_alloc&) {
    throw EWriteError(file, Sentence<Refusal::OutOfMemory>());
  }
}
