// The paths of base/Paths.h on Windows: both separators, a drive's colon,
// and the names the program gives its own standard streams.
#include <algorithm>
#include <string_view>

#include "Paths.h"

namespace paths {

namespace {
std::size_t LastSeparator(const String& path) { return path.find_last_of("/\\:"); }
}  // namespace

String DirectoryOf(const String& path) {
  const auto at = LastSeparator(path);
  if (at == String::npos) return ".";
  // "C:name" is in C:'s current folder, "\name" and "C:\name" in a root.
  if (path[at] == ':' || at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

String NameOf(const String& path) {
  const auto at = LastSeparator(path);
  return at == String::npos ? path : path.substr(at + 1);
}

// Windows has no name for a descriptor, and "\dev\stdout" would be a file
// on the current drive: the names the program itself uses for its own
// streams (/dev/stdout for a preview written to standard output, and the
// rest as on Linux) stand for them here too.
std::optional<int> OwnDescriptor(const String& name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  constexpr std::string_view kFd = "/dev/fd/";
  if (name.size() > kFd.size() && name.size() <= kFd.size() + 4 && name.rfind(kFd, 0) == 0 &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kFd.size()), name.end(),
                  [](char c) { return c >= '0' && c <= '9'; }))
    return std::stoi(name.substr(kFd.size()));
  return std::nullopt;
}

}  // namespace paths
