#include "Streams.h"

#include <sys/stat.h>

#include "Paths.h"

bool IsStream(const String& FileName) {
  if (FileName.empty()) return false;
  if (paths::OwnDescriptor(FileName)) return true;
  struct stat st;
  return stat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}
