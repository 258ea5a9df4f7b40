#include "SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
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
// names and leaves the link in place; a dangling link gives the path it
// names. On return exists tells whether the final path is there, and st
// describes it.
bool ResolveLinks(String& path, struct stat& st, bool& exists) {
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Failed(errno);
      exists = false;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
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
  struct stat st;
  bool exists = false;
  if (!ResolveLinks(target, st, exists)) return -1;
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

  // A file its owner may write, or any file for root, needs no test; for
  // the others opening for writing is the test the system itself applies.
  const uid_t me = geteuid();
  if (exists && me != 0 && !(st.st_uid == me && (st.st_mode & S_IWUSR))) {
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

namespace {

std::optional<PendingFile> TakePending(int handle) {
  std::lock_guard lock(pending_mutex);
  const auto it = pending.find(handle);
  if (it == pending.end()) return std::nullopt;
  PendingFile file = std::move(it->second);
  pending.erase(it);
  return file;
}

// Closes the new file; with sync, flushes it first. On failure the new
// file is removed.
bool CloseNewFile(int handle, PendingFile& file, bool sync) {
  if (!file.target.empty() && file.error == 0 && sync && fsync(handle) != 0)
    file.error = errno;
  if (close(handle) != 0 && file.error == 0) file.error = errno;
  if (file.error == 0) return true;
  if (!file.target.empty()) unlink(file.temporary.c_str());
  return Failed(file.error);
}

bool MoveIntoPlace(const PendingFile& file) {
  if (rename(file.temporary.c_str(), file.target.c_str()) == 0) return true;
  const int error = errno;
  unlink(file.temporary.c_str());
  return Failed(error);
}

void SyncDirectory(const String& path, bool whole_filesystem) {
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;  // best effort: the data itself is already safe
  if (whole_filesystem)
    syncfs(dir);
  else
    fsync(dir);
  close(dir);
}

}  // namespace

bool FileClose(int Handle) {
  std::optional<PendingFile> pending_file = TakePending(Handle);
  if (!pending_file) return Failed(EBADF);  // not ours to close
  PendingFile& file = *pending_file;
  // Flush before the rename: a crash after it must not leave an empty file
  // where the old one was.
  if (!CloseNewFile(Handle, file, true)) return false;
  if (file.target.empty()) return true;  // written in place
  if (!MoveIntoPlace(file)) return false;
  SyncDirectory(DirectoryOf(file.target), false);
  return true;
}

TSafeSaveBatch::~TSafeSaveBatch() {
  for (const Entry& e : entries_)
    if (!e.temporary.empty()) unlink(e.temporary.c_str());
}

void TSafeSaveBatch::Add(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = FileCreate(FileName);
  if (handle == -1) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
  const bool written = FileWrite(handle, Bytes, Count) == static_cast<int>(Count);
  const int write_error = GetLastError();
  PendingFile file = *TakePending(handle);
  if (!CloseNewFile(handle, file, false) || !written)
    throw EWriteError(FileName, SysErrorMessage(written ? GetLastError() : write_error));
  std::lock_guard lock(entries_mutex_);
  entries_.push_back(Entry{FileName, file.target, file.temporary});
}

std::vector<std::pair<String, String>> TSafeSaveBatch::Commit() {
  std::lock_guard lock(entries_mutex_);
  // One flush for all the new files, before any of them replaces an old one.
  std::vector<String> dirs;
  for (const Entry& e : entries_) {
    if (e.temporary.empty()) continue;
    const String dir = DirectoryOf(e.target);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const String& dir : dirs) SyncDirectory(dir, true);

  std::vector<std::pair<String, String>> failures;
  for (Entry& e : entries_) {
    if (e.temporary.empty()) continue;  // written in place already
    if (!MoveIntoPlace(PendingFile{e.target, e.temporary, 0}))
      failures.emplace_back(e.name, SysErrorMessage(GetLastError()));
    e.temporary.clear();
  }
  for (const String& dir : dirs) SyncDirectory(dir, false);
  entries_.clear();
  return failures;
}

void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = FileCreate(FileName);
  if (handle == -1) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
  const bool written = FileWrite(handle, Bytes, Count) == static_cast<int>(Count);
  const int write_error = GetLastError();
  // Closing after a failed write discards the new file; the target stays.
  const bool replaced = FileClose(handle);
  if (!written) throw EWriteError(FileName, SysErrorMessage(write_error));
  if (!replaced) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
}
