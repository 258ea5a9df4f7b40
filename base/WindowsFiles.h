// The Windows calls beneath the Windows halves of the platform layer
// (PlatformWindows.cpp, SysUtilsWindows.cpp), behind a header free of
// <windows.h>: its GetLastError would clash with SysUtils.h's. Names are
// UTF-8, turned to UTF-16 for the wide calls; failures set errno to what a
// POSIX system gives for the same cause, so that messages and decisions are
// the same on both.
#pragma once

#include <cstdint>

#include "System.h"

namespace platform::windows {

// _wopen of a UTF-8 name; -1 with errno on failure.
int Open(const String& Name, int Flags, int Mode);

// What is at a name, asked without opening its content.
struct NameFacts {
  enum Kind { kMissing, kStream, kDirectory, kFile, kError } kind = kMissing;
  int error = 0;                // kError: why it could not be asked
  std::uint32_t volume = 0;     // with index: the file, whatever its name
  std::uint64_t index = 0;
  std::uint32_t links = 0;
  bool read_only = false;
};
NameFacts Examine(const String& Name);

// The same for an open descriptor; false when it is not a file on a disk.
bool ExamineDescriptor(int Descriptor, NameFacts& Facts);

// Removes a file; false when it could not be.
bool Remove(const String& Name);

// Moves From over To in one step (ReplaceFileW, which keeps To's attributes
// and security, or MoveFileExW where To is not there); 0 or the errno.
int Replace(const String& From, const String& To);

// Flushes an open descriptor's file to the disk; 0 or the errno.
int Flush(int Descriptor);

// The full path of Name, its separators backslashes. Names that differ
// only in case are told apart here: the command line says of such names
// that they are one file where case is not told, as on Linux.
String FullPath(const String& Name);

// Calls Handler (on a thread of its own) on Ctrl+C, Ctrl+Break or the
// console's closing, before the program ends.
void OnConsoleEnd(void (*Handler)());

// Name's wide form for the C run time's wide calls; false with errno.
bool Wide(const String& Name, std::wstring& Wide);

// errno for the calling thread's last Windows error.
int LastErrno();

}  // namespace platform::windows
