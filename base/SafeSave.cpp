#include "SafeSave.h"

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
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>

#include "Paths.h"
#include "SafeSaveSystem.h"
#include "SysUtils.h"

namespace {

using paths::DirectoryOf;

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

}  // namespace

// Removes a new file that will not replace its target.
int safesave::RemoveStale(const String& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

void safesave::RemoveTemporary(const String& temporary) {
  Bookkeeping section;
  unlink(temporary.c_str());
  std::lock_guard lock(temporaries_mutex);
  temporaries.erase(temporary);
}

namespace {

using safesave::RemoveTemporary;

[[noreturn]] void Refuse(const String& name, int error) {
  throw EWriteError(name, SysErrorMessage(error));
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

// A new file in the target's folder, noted for removal on a signal; its
// descriptor, or -1 and errno. Its name is short and fixed in length, so
// that a target whose name is as long as the system allows still gets one.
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
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    try {
      std::lock_guard lock(temporaries_mutex);
      temporaries.insert(temporary);
    } catch (const std::bad_alloc&) {
      close(fd);
      unlink(temporary.c_str());
      errno = ENOMEM;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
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
int WriteInPlaceAt(int fd, std::string_view bytes) {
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
  if (const int error = WriteAt(fd, bytes.substr(0, std::min(size, old_size)), 0)) return error;
  if (size < old_size && ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  if (fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

int safesave::MoveIntoPlace(const String& temporary, const String& target) {
  Bookkeeping section;
  const bool moved = rename(temporary.c_str(), target.c_str()) == 0;
  const int error = moved ? 0 : errno;
  if (!moved) unlink(temporary.c_str());
  std::lock_guard lock(temporaries_mutex);
  temporaries.erase(temporary);
  return error;
}

int safesave::WriteInPlace(int fd, std::string_view bytes) { return WriteInPlaceAt(fd, bytes); }

int safesave::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is a full disk as far as we can tell.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int safesave::Flush(int fd) { return fsync(fd) != 0 ? errno : 0; }

int safesave::Close(int fd) { return close(fd) != 0 ? errno : 0; }

void safesave::SyncDirectory(const String& path) {
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;  // best effort: the data itself is already safe
  fsync(dir);
  close(dir);
}

TNewFile::TNewFile(const String& FileName) : name_(FileName) {
  if (FileName.empty()) Refuse(name_, ENOENT);
  if (const auto descriptor = paths::OwnDescriptor(FileName)) {
    // Written at the descriptor's position, as the shell opened it: with
    // `>> log` the log keeps what it held.
    struct stat st;
    if (fstat(*descriptor, &st) != 0) Refuse(name_, errno);
    if (S_ISDIR(st.st_mode)) Refuse(name_, EISDIR);
    fd_ = fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) Refuse(name_, errno);
    return;
  }

  struct stat st;
  if (stat(FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) Refuse(name_, EISDIR);
    // A device, a FIFO or a socket cannot be replaced by a rename, and holds
    // nothing to lose: write to it as it is.
    fd_ = S_ISSOCK(st.st_mode)
              ? ConnectSocket(FileName)
              : open(FileName.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Refuse(name_, errno);
    return;
  }

  target_ = FileName;
  bool exists = false;
  if (const int error = paths::ResolveLinks(target_, st, exists)) Refuse(name_, error);
  if (exists && S_ISDIR(st.st_mode)) Refuse(name_, EISDIR);

  const auto in_place = [&] {
    fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Refuse(name_, errno);
    way_ = Way::InPlace;
  };
  // A file its owner may write, or any file for root, needs no test; for
  // the others opening for writing is the test the system itself applies.
  const uid_t me = geteuid();
  if (exists && me != 0 && !(st.st_uid == me && (st.st_mode & S_IWUSR))) {
    const int probe = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) Refuse(name_, errno);
    close(probe);
  }
  // A new file would leave the other names of the old one with the old text.
  if (exists && st.st_nlink > 1) {
    in_place();
    return;
  }

  const int fd = OpenTemporaryBeside(target_, temporary_);
  if (fd < 0) {
    const int error = errno;
    // A writable file in a folder that may not be written is still
    // written, as `>>` would write it.
    if (exists && (error == EACCES || error == EPERM)) {
      in_place();
      return;
    }
    Refuse(name_, error);
  }
  fd_ = fd;
  way_ = Way::Replace;
  if (exists) {
    // The replacement keeps the old file's permissions and owner.
    if (fchmod(fd_, st.st_mode & 07777) != 0) {
      const int error = errno;
      Discard();
      Refuse(name_, error);
    }
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // It would belong to us instead (and in a sticky folder could not
      // even take its place): write the file itself.
      Discard();
      in_place();
    }
  }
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
