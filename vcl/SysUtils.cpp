#include "SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

namespace {

thread_local int last_error = 0;

int Fail(int error) {
  last_error = error;
  return -1;
}

bool Failed(int error) {
  last_error = error;
  return false;
}

// A file being written: where it goes and whether it may still go there.
struct PendingFile {
  String target;     // the file to replace; empty when written in place
  String temporary;  // the new file beside it
  int error = 0;     // first failure; the new file never replaces the target
};

std::mutex pending_mutex;
std::map<int, PendingFile> pending;  // by handle

String DirectoryOf(const String& path) {
  const auto slash = path.find_last_of('/');
  if (slash == String::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links, so that saving through a link replaces the file it
// names and leaves the link in place. Dangling links give the path they name.
bool ResolveLinks(String& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    String link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return Failed(errno);
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return Failed(ELOOP);
}

int OpenTemporaryBeside(const String& target, String& temporary) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const String dir = DirectoryOf(target);
  const auto slash = target.find_last_of('/');
  const String base = slash == String::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    temporary = dir + "/." + base + "." + suffix + ".part";
    // 0666 lets the umask decide, as for any new file.
    const int fd = open(temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int GetLastError() { return last_error; }

String SysErrorMessage(int ErrorCode) { return std::strerror(ErrorCode); }

int FileCreate(const String& FileName) {
  if (FileName.empty()) return Fail(ENOENT);
  String target = FileName;
  if (!ResolveLinks(target)) return -1;

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);

  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced by a rename, and holds nothing to
    // lose: write to it as it is.
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    std::lock_guard lock(pending_mutex);
    pending[fd] = PendingFile{};
    return fd;
  }

  if (exists) {
    // Opening for writing is the test the system itself applies; it also
    // refuses read-only filesystems and running programs.
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return Fail(errno);
    close(probe);
  }

  String temporary;
  const int fd = OpenTemporaryBeside(target, temporary);
  if (fd < 0) return Fail(errno);
  if (exists) {
    // The replacement keeps the old file's permissions and, where the
    // system allows it, its owner.
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      const int error = errno;
      close(fd);
      unlink(temporary.c_str());
      return Fail(error);
    }
    if (fchown(fd, st.st_uid, st.st_gid) != 0) { /* not ours to give away */ }
  }
  std::lock_guard lock(pending_mutex);
  pending[fd] = PendingFile{target, temporary, 0};
  return fd;
}

int FileWrite(int Handle, const void* Buffer, std::size_t Count) {
  if (Count > static_cast<std::size_t>(INT_MAX)) return Fail(EINVAL);
  std::unique_lock lock(pending_mutex);
  const auto it = pending.find(Handle);
  if (it == pending.end()) return Fail(EBADF);
  PendingFile& file = it->second;
  lock.unlock();

  const char* p = static_cast<const char*>(Buffer);
  std::size_t left = Count;
  while (left > 0) {
    const ssize_t n = write(Handle, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that makes no progress is a full disk as far as we can tell.
      file.error = n < 0 ? errno : ENOSPC;
      return Fail(file.error);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return static_cast<int>(Count);
}

bool FileClose(int Handle) {
  PendingFile file;
  {
    std::lock_guard lock(pending_mutex);
    const auto it = pending.find(Handle);
    if (it == pending.end()) return Failed(EBADF);
    file = std::move(it->second);
    pending.erase(it);
  }

  if (file.target.empty()) {
    // Written in place: nothing to move, only the close to check.
    if (close(Handle) != 0 && file.error == 0) file.error = errno;
    if (file.error != 0) return Failed(file.error);
    return true;
  }

  // Flush before the rename: a crash after it must not leave an empty file
  // where the old one was.
  if (file.error == 0 && fsync(Handle) != 0) file.error = errno;
  if (close(Handle) != 0 && file.error == 0) file.error = errno;
  if (file.error == 0 &&
      rename(file.temporary.c_str(), file.target.c_str()) != 0)
    file.error = errno;
  if (file.error != 0) {
    unlink(file.temporary.c_str());
    return Failed(file.error);
  }
  const int dir = open(DirectoryOf(file.target).c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);  // best effort: the data itself is already safe
    close(dir);
  }
  return true;
}
