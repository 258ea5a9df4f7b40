#include "FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Paths.h"

namespace {

String InodeIdentity(const struct stat& st) {
  return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// path from the root, through the links of its folder when that is there.
String AbsolutePath(const String& path) {
  String absolute = path;
  if (absolute.front() != '/') {
    if (char* cwd = getcwd(nullptr, 0)) {
      absolute = String(cwd) + "/" + path;
      std::free(cwd);
    }
  }
  if (char* real = realpath(paths::DirectoryOf(absolute).c_str(), nullptr)) {
    const String dir = real;
    std::free(real);
    return (dir == "/" ? "" : dir) + "/" + paths::NameOf(absolute);
  }
  // A folder that is not there: by the words alone.
  std::vector<String> parts;
  for (std::size_t start = 0; start <= absolute.size();) {
    const std::size_t end = std::min(absolute.find('/', start), absolute.size());
    const String part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String joined;
  for (const String& part : parts) joined += "/" + part;
  return joined.empty() ? "/" : joined;
}

}  // namespace

String DescriptorIdentity(int Descriptor) {
  struct stat st;
  // A terminal or /dev/null behind standard output still takes only what
  // is sent to standard output.
  if (fstat(Descriptor, &st) != 0 || S_ISCHR(st.st_mode))
    return "descriptor " + std::to_string(Descriptor);
  return InodeIdentity(st);
}

String FileIdentity(const String& FileName) {
  if (FileName.empty()) return "";
  if (const auto descriptor = paths::OwnDescriptor(FileName))
    return DescriptorIdentity(*descriptor);
  struct stat st;
  if (stat(FileName.c_str(), &st) == 0) return S_ISCHR(st.st_mode) ? "" : InodeIdentity(st);
  String path = FileName;
  bool exists = false;
  if (paths::ResolveLinks(path, st, exists) != 0) path = FileName;
  return "path " + AbsolutePath(path);
}
