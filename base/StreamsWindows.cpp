// Streams (base/Streams.h) on Windows: NUL, CON, a pipe, and the program's
// own names of its standard streams.
#include "Paths.h"
#include "Streams.h"
#include "WindowsFiles.h"

bool IsStream(const String& FileName) {
  if (FileName.empty()) return false;
  return paths::OwnDescriptor(FileName) ||
         platform::windows::Examine(FileName).kind == platform::windows::NameFacts::kStream;
}
