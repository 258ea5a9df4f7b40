#include "SysUtils.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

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

// How a handle's bytes reach its target.
enum class Way {
  kReplace,  // a new file beside the target, moved over it on closing
  kInPlace,  // kept until closing, then written over the target's bytes
  kStream,   // written straight into a device, pipe, socket or descriptor
};

// A file being written: where it goes and whether it may still go there.
struct PendingFile {
  Way way = Way::kStream;
  String target;       // kReplace: the file to replace
  String temporary;    // kReplace: the new file beside it
  std::string bytes;   // kInPlace: the whole new content
  int error = 0;       // first failure; the target is then left as it was
};

std::mutex pending_mutex;
std::map<int, PendingFile> pending;  // by handle

// The new files not yet moved into place, for a signal handler to remove.
// They change only inside a Bookkeeping section, and the handler waits
// until no section is open, so it never reads them half changed.
// Never destroyed: a signal may still come while the program's statics are
// being destroyed at its end.
std::mutex temporaries_mutex;
std::set<String>& temporaries = *new std::set<String>;
std::atomic<int> open_sections{0};
std::atomic<bool> ending{false};  // a handler is removing them
static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// Those that end the program and are worth cleaning up after; SIGPIPE too,
// for a reader of a FIFO target that goes away in the middle of a batch.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

// Creating, moving or removing a new file together with noting it down.
// The ending signals are held off on this thread meanwhile, and a handler
// running on another thread waits for the section to close, so a signal
// never finds a new file on disk that is not noted (it would be left
// behind), nor a noted one that is no longer ours (another program's file
// of that name would be removed).
class Bookkeeping {
 public:
  Bookkeeping() {
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    ++open_sections;
    if (ending) {
      // A handler is removing the files and ending the program; nothing
      // may be created behind its back.
      --open_sections;
      for (;;) pause();
    }
  }
  ~Bookkeeping() {
    --open_sections;
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  Bookkeeping(const Bookkeeping&) = delete;
  Bookkeeping& operator=(const Bookkeeping&) = delete;

 private:
  sigset_t saved_;
};

// Only async-signal-safe calls: atomics, unlink, signal, raise.
extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  ending = true;
  while (open_sections != 0) sched_yield();
  for (const String& t : temporaries) unlink(t.c_str());
  std::signal(signal_number, SIG_DFL);
  // Delivered when the handler returns: the program ends with the
  // signal's own status.
  raise(signal_number);
}

// Removes a new file that will not replace its target.
void RemoveTemporary(const String& temporary) {
  Bookkeeping section;
  unlink(temporary.c_str());
  std::lock_guard lock(temporaries_mutex);
  temporaries.erase(temporary);
}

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

// The text of a symbolic link, as a path from where the link is.
bool ReadLink(const String& path, String& next) {
  String link(static_cast<std::size_t>(PATH_MAX), '\0');
  const ssize_t n = readlink(path.c_str(), link.data(), link.size());
  if (n <= 0) return false;
  link.resize(static_cast<std::size_t>(n));
  next = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  return true;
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
    if (!ReadLink(path, path)) return Failed(errno);
  }
  return Failed(ELOOP);
}

// N when path is the entry of this process's descriptor N in /proc (also
// reached as /proc/self/fd/N, /dev/fd/N, /proc/thread-self/fd/N).
std::optional<int> DescriptorEntry(const String& path) {
  const String name = NameOf(path);
  if (name.empty() || name.size() > 9 ||
      !std::all_of(name.begin(), name.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  char* real = realpath(DirectoryOf(path).c_str(), nullptr);
  if (!real) return std::nullopt;
  const String dir = real;
  std::free(real);
  const String process = "/proc/" + std::to_string(getpid());
  const String task = process + "/task/";
  const bool ours =
      dir == process + "/fd" ||
      (dir.rfind(task, 0) == 0 && dir.size() > task.size() + 3 &&
       dir.compare(dir.size() - 3, 3, "/fd") == 0 &&
       std::all_of(dir.begin() + static_cast<std::ptrdiff_t>(task.size()),
                   dir.end() - 3, [](char c) { return c >= '0' && c <= '9'; }));
  if (!ours) return std::nullopt;
  return std::stoi(name);
}

// The descriptor a name stands for, when it is such an entry or links to
// one (/dev/stdout). Such a link cannot be followed by its text when the
// descriptor is a pipe or a socket ("pipe:[123]").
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

// A connection to the listening socket at path; -1 and errno on failure.
int ConnectSocket(const String& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// A new file in the target's folder, noted for removal on a signal. Its
// name is short and fixed in length, so that a target whose name is as long
// as the system allows still gets one.
int OpenTemporaryBeside(const String& target, String& temporary) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const String dir = DirectoryOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    String name = ".panelconv-";
    std::uint64_t r = random();
    for (int i = 0; i < 10; ++i, r /= 36) name += kDigits[r % 36];
    temporary = dir + "/" + name + ".part";
    Bookkeeping section;
    // 0666 lets the umask decide, as for any new file.
    const int fd = open(temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(errno);
    }
    try {
      std::lock_guard lock(temporaries_mutex);
      temporaries.insert(temporary);
    } catch (const std::bad_alloc&) {
      close(fd);
      unlink(temporary.c_str());
      return Fail(ENOMEM);
    }
    return fd;
  }
  return Fail(EEXIST);
}

// Hands the handle out; on failure its file is closed and removed.
int Track(int fd, PendingFile file) {
  try {
    std::lock_guard lock(pending_mutex);
    pending[fd] = std::move(file);
    return fd;
  } catch (const std::bad_alloc&) {
    close(fd);
    if (file.way == Way::kReplace) RemoveTemporary(file.temporary);
    return Fail(ENOMEM);
  }
}

int OpenInPlace(const String& target) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  PendingFile file;
  file.way = Way::kInPlace;
  file.target = target;
  return Track(fd, std::move(file));
}

// 0, or the error of the write that failed.
int WriteAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is a full disk as far as we can tell.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// Writes bytes as the whole content of the open file fd; 0 or the error.
// The room is reserved, and the part past the old end written, before any
// old byte changes: a full disk or a size limit leaves the file as it was.
int WriteInPlace(int fd, std::string_view bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  const auto old_size = static_cast<std::size_t>(st.st_size);
  const std::size_t size = bytes.size();
  if (size > 0) {
    int r;
    while ((r = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size))) != 0 &&
           errno == EINTR) {
    }
    // Without it (ramfs, some network filesystems) the tail written first
    // is what tells a full disk.
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  }
  if (size > old_size) {
    if (const int error = WriteAt(fd, bytes.substr(old_size), static_cast<off_t>(old_size))) {
      if (ftruncate(fd, static_cast<off_t>(old_size)) != 0) { /* already failing */ }
      return error;
    }
  }
  if (const int error = WriteAt(fd, bytes.substr(0, std::min(size, old_size)), 0))
    return error;
  if (size < old_size && ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  if (fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

int GetLastError() { return last_error; }

String SysErrorMessage(int ErrorCode) { return std::strerror(ErrorCode); }

int FileCreate(const String& FileName) {
  if (FileName.empty()) return Fail(ENOENT);
  if (const auto descriptor = OwnDescriptor(FileName)) {
    // Written at the descriptor's position, as the shell opened it: with
    // `>> log` the log keeps what it held.
    struct stat st;
    if (fstat(*descriptor, &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    const int fd = fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Fail(errno);
    return Track(fd, PendingFile{});
  }

  struct stat st;
  if (stat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    // A device, a FIFO or a socket cannot be replaced by a rename, and holds
    // nothing to lose: write to it as it is.
    const int fd = S_ISSOCK(st.st_mode)
                       ? ConnectSocket(FileName)
                       : open(FileName.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    return Track(fd, PendingFile{});
  }

  String target = FileName;
  bool exists = false;
  if (!ResolveLinks(target, st, exists)) return -1;
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);

  // A file its owner may write, or any file for root, needs no test; for
  // the others opening for writing is the test the system itself applies.
  const uid_t me = geteuid();
  if (exists && me != 0 && !(st.st_uid == me && (st.st_mode & S_IWUSR))) {
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return Fail(errno);
    close(probe);
  }
  // A new file would leave the other names of the old one with the old text.
  if (exists && st.st_nlink > 1) return OpenInPlace(target);

  String temporary;
  const int fd = OpenTemporaryBeside(target, temporary);
  if (fd < 0) {
    // A writable file in a folder that may not be written is still
    // written, as `>>` would write it.
    if (exists && (GetLastError() == EACCES || GetLastError() == EPERM))
      return OpenInPlace(target);
    return -1;
  }
  if (exists) {
    // The replacement keeps the old file's permissions and owner.
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      const int error = errno;
      close(fd);
      RemoveTemporary(temporary);
      return Fail(error);
    }
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // It would belong to us instead (and in a sticky folder could not
      // even take its place): write the file itself.
      close(fd);
      RemoveTemporary(temporary);
      return OpenInPlace(target);
    }
  }
  PendingFile file;
  file.way = Way::kReplace;
  file.target = target;
  file.temporary = temporary;
  return Track(fd, std::move(file));
}

int FileWrite(int Handle, const void* Buffer, std::size_t Count) {
  if (Count > static_cast<std::size_t>(INT_MAX)) return Fail(EINVAL);
  std::unique_lock lock(pending_mutex);
  const auto it = pending.find(Handle);
  if (it == pending.end()) return Fail(EBADF);
  PendingFile& file = it->second;
  lock.unlock();

  const char* p = static_cast<const char*>(Buffer);
  if (file.way == Way::kInPlace) {
    try {
      file.bytes.append(p, Count);
    } catch (const std::bad_alloc&) {
      file.error = ENOMEM;
      return Fail(ENOMEM);
    }
    return static_cast<int>(Count);
  }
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

// Completes the file and closes it: writes a file kept for writing in place,
// and with sync flushes a new file. On failure a new file is removed.
bool CloseNewFile(int handle, PendingFile& file, bool sync) {
  if (file.error == 0) {
    if (file.way == Way::kInPlace)
      file.error = WriteInPlace(handle, file.bytes);
    else if (file.way == Way::kReplace && sync && fsync(handle) != 0)
      file.error = errno;
  }
  if (close(handle) != 0 && file.error == 0) file.error = errno;
  if (file.error == 0) return true;
  if (file.way == Way::kReplace) RemoveTemporary(file.temporary);
  return Failed(file.error);
}

bool MoveIntoPlace(const PendingFile& file) {
  Bookkeeping section;
  const bool moved = rename(file.temporary.c_str(), file.target.c_str()) == 0;
  const int error = errno;
  if (!moved) unlink(file.temporary.c_str());
  std::lock_guard lock(temporaries_mutex);
  temporaries.erase(file.temporary);
  return moved || Failed(error);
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

// Creates FileName's new file and writes Bytes into it; returns the handle,
// whose file is complete but not yet closed. A file that cannot be created
// or fully written raises EWriteError and leaves nothing behind.
int WriteBeside(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = FileCreate(FileName);
  if (handle == -1) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
  if (FileWrite(handle, Bytes, Count) != static_cast<int>(Count)) {
    const int write_error = GetLastError();
    // Closing after a failed write discards the new file; the target stays.
    FileClose(handle);
    throw EWriteError(FileName, SysErrorMessage(write_error));
  }
  return handle;
}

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
  if (char* real = realpath(DirectoryOf(absolute).c_str(), nullptr)) {
    const String dir = real;
    std::free(real);
    return (dir == "/" ? "" : dir) + "/" + NameOf(absolute);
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

bool FileClose(int Handle) {
  std::optional<PendingFile> pending_file = TakePending(Handle);
  if (!pending_file) return Failed(EBADF);  // not ours to close
  PendingFile& file = *pending_file;
  // Flush before the rename: a crash after it must not leave an empty file
  // where the old one was.
  if (!CloseNewFile(Handle, file, true)) return false;
  if (file.way != Way::kReplace) return true;  // written already
  if (!MoveIntoPlace(file)) return false;
  SyncDirectory(DirectoryOf(file.target), false);
  return true;
}

bool IsStream(const String& FileName) {
  if (FileName.empty()) return false;
  if (OwnDescriptor(FileName)) return true;
  struct stat st;
  return stat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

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
  if (const auto descriptor = OwnDescriptor(FileName)) return DescriptorIdentity(*descriptor);
  struct stat st;
  if (stat(FileName.c_str(), &st) == 0) return S_ISCHR(st.st_mode) ? "" : InodeIdentity(st);
  String path = FileName;
  bool exists = false;
  if (!ResolveLinks(path, st, exists)) path = FileName;
  return "path " + AbsolutePath(path);
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndEnd;
  // One ending signal at a time on a thread.
  action.sa_mask = EndingSignals();
  for (const int s : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

namespace {

// Closes a file that will not replace its target, and removes its new file.
void DiscardNewFile(int handle) {
  std::optional<PendingFile> file = TakePending(handle);
  if (!file) return;
  if (file->error == 0) file->error = ECANCELED;
  CloseNewFile(handle, *file, false);
}

}  // namespace

TSafeSaveBatch::~TSafeSaveBatch() {
  for (const auto& [handle, name] : open_) DiscardNewFile(handle);
  for (const Entry& e : entries_)
    if (!e.temporary.empty()) RemoveTemporary(e.temporary);
}

void TSafeSaveBatch::Add(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = Begin(FileName);
  try {
    Write(handle, {static_cast<const char*>(Bytes), Count});
  } catch (...) {
    // The batch goes on without this file.
    {
      std::lock_guard lock(entries_mutex_);
      open_.erase(std::find_if(open_.begin(), open_.end(),
                               [&](const auto& o) { return o.first == handle; }));
    }
    DiscardNewFile(handle);
    throw;
  }
  Finish(handle);
}

int TSafeSaveBatch::Begin(const String& FileName) {
  const int handle = FileCreate(FileName);
  if (handle == -1) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
  try {
    std::lock_guard lock(entries_mutex_);
    open_.emplace_back(handle, FileName);
  } catch (const std::bad_alloc&) {
    DiscardNewFile(handle);
    throw;
  }
  return handle;
}

void TSafeSaveBatch::Write(int Handle, std::string_view Bytes) {
  if (FileWrite(Handle, Bytes.data(), Bytes.size()) == static_cast<int>(Bytes.size())) return;
  const int error = GetLastError();
  std::lock_guard lock(entries_mutex_);
  for (const auto& [handle, name] : open_)
    if (handle == Handle) throw EWriteError(name, SysErrorMessage(error));
  throw std::logic_error("a batch's handle written after it was finished");
}

void TSafeSaveBatch::Finish(int Handle) {
  String name;
  {
    std::lock_guard lock(entries_mutex_);
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const auto& o) { return o.first == Handle; });
    if (it == open_.end()) throw std::logic_error("a batch's handle finished twice");
    name = std::move(it->second);
    open_.erase(it);
  }
  PendingFile file = *TakePending(Handle);
  // Files written in place or into a stream are complete after this.
  if (!CloseNewFile(Handle, file, false))
    throw EWriteError(name, SysErrorMessage(GetLastError()));
  try {
    std::lock_guard lock(entries_mutex_);
    entries_.push_back(Entry{name, file.target, file.temporary});
  } catch (const std::bad_alloc&) {
    if (!file.temporary.empty()) RemoveTemporary(file.temporary);
    throw;
  }
}

void TSafeSaveBatch::Merge(TSafeSaveBatch& Other) {
  std::scoped_lock lock(entries_mutex_, Other.entries_mutex_);
  entries_.reserve(entries_.size() + Other.entries_.size());
  for (Entry& e : Other.entries_) entries_.push_back(std::move(e));
  Other.entries_.clear();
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
    if (e.temporary.empty()) continue;  // written already
    PendingFile file;
    file.target = e.target;
    file.temporary = e.temporary;
    if (!MoveIntoPlace(file)) failures.emplace_back(e.name, SysErrorMessage(GetLastError()));
    e.temporary.clear();
  }
  for (const String& dir : dirs) SyncDirectory(dir, false);
  entries_.clear();
  return failures;
}

void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = WriteBeside(FileName, Bytes, Count);
  if (!FileClose(handle)) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
}
