// The system's part of the safe save that its batch shares (SafeSave.cpp on
// POSIX, SafeSaveWindows.cpp on Windows; the batch is SafeSaveBatch.cpp).
// Internal to base/.
#pragma once

#include <string_view>

#include "System.h"

namespace safesave {

// Removes a new file that will not replace its target, and forgets it.
void RemoveTemporary(const String& temporary);

// Moves a complete new file over its target; 0 or the error, after which
// the new file is gone and the target as it was.
int MoveIntoPlace(const String& temporary, const String& target);

// Removes a file the batch makes stale; 0, also where it is gone already,
// or the error.
int RemoveStale(const String& path);

// Flushes a folder's entries, so that a file moved into it stays there
// after a crash (where the system needs it).
void SyncDirectory(const String& path);

// An open file's part of a new file (TNewFile's, written the same way on
// every system in SafeSaveBatch.cpp): each 0 or the error.
// Writes every byte at the file's position.
int WriteAll(int fd, std::string_view bytes);
// Writes bytes as the whole content of the open file and flushes it to disk.
int WriteInPlace(int fd, std::string_view bytes);
// Flushes the file's bytes to disk.
int Flush(int fd);
int Close(int fd);

}  // namespace safesave
