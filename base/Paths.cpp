/*
 * Splits paths at their last slash and follows symbolic links by their text, one hop at a time.
 * ResolveLinks stops at the first path that is not a link or is not there; OwnDescriptor stops at
 * an entry of this process's descriptors, which it looks for before each hop. Both give up after
 * 40 hops, so links in a circle cannot hold them.
 */
#include "Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace paths {

namespace {

// The text of a symbolic link, as a path from where the link is.
bool ReadLink(const String& path, String& next) {
  String link(static_cast<std::size_t>(PATH_MAX), '\0');
  const ssize_t n = readlink(path.c_str(), link.data(), link.size());
  if (n <= 0) return false;
  // readlink writes no terminating zero; its count alone gives the length.
  link.resize(static_cast<std::size_t>(n));
  // A relative text counts from the link's folder: /a/link holding ../x becomes /a/../x.
  next = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  return true;
}

// N when path is the entry of this process's descriptor N in /proc (also
// reached as /proc/self/fd/N, /dev/fd/N, /proc/thread-self/fd/N).
std::optional<int> DescriptorEntry(const String& path) {
  const String name = NameOf(path);
  // Nine digits at most keep std::stoi below within the range of int.
  if (name.empty() || name.size() > 9 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Only the folder is resolved. Resolving the whole path would follow the entry to whatever the
  // descriptor has open.
  char* real = realpath(DirectoryOf(path).c_str(), nullptr);
  if (!real) return std::nullopt;
  const String dir = real;
  std::free(real);
  const String process = "/proc/" + std::to_string(getpid());
  const String task = process + "/task/";
  // The second form is a thread's folder, such as /proc/12/task/34/fd. The length check ensures at
  // least one character between the two fixed parts before they are compared.
  const bool ours =
      dir == process + "/fd" ||
      (dir.rfind(task, 0) == 0 && dir.size() > task.size() + 3 &&
       dir.compare(dir.size() - 3, 3, "/fd") == 0 &&
       std::all_of(dir.begin() + static_cast<std::ptrdiff_t>(task.size()), dir.end() - 3,
                   [](char c) { return c >= '0' && c <= '9'; }));
  if (!ours) return std::nullopt;
  return std::stoi(name);
}

}  // namespace

String DirectoryOf(const String& path) {
  const auto slash = path.find_last_of('/');
  if (slash == String::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

String NameOf(const String& path) {
  const auto slash = path.find_last_of('/');
  return slash == String::npos ? path : path.substr(slash + 1);
}

int ResolveLinks(String& path, struct stat& st, bool& exists) {
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.c_str(), &st) != 0) {
      // A missing path counts as success: it is where a new file would be created.
      if (errno != ENOENT) return errno;
      exists = false;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return 0;
    }
    if (!ReadLink(path, path)) return errno;
  }
  return ELOOP;
}

std::optional<int> OwnDescriptor(const String& name) {
  String path = name;
  for (int hops = 0; hops < 40; ++hops) {
    if (const auto fd = DescriptorEntry(path)) return fd;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (!ReadLink(path, path)) break;
  }
  return std::nullopt;
}

}  // namespace paths
