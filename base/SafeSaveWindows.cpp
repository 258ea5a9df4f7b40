// The safe save (base/SafeSave.h) on Windows: the new file is written
// beside its target and flushed (FlushFileBuffers), then takes its place in
// one step (ReplaceFileW, which keeps the old file's attributes and
// security, or MoveFileExW where there is none). Devices (NUL, CON) and
// pipes are written straight into, and so are a target's other hard links'
// file and a file in a folder that may not be written, as on Linux. The
// Windows calls are in WindowsFiles.cpp.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "Paths.h"
#include "SafeSave.h"
#include "SafeSaveSystem.h"
#include "SysUtils.h"
#include "WindowsFiles.h"

namespace win = platform::windows;

namespace {

// The new files not yet moved into place, for the console handler to
// remove. Never destroyed: Ctrl+C may come while statics are destroyed.
std::mutex temporaries_mutex;
std::set<String>& temporaries = *new std::set<String>;

[[noreturn]] void Refuse(const String& name, int error) {
  throw EWriteError(name, SysErrorMessage(error));
}

String Joined(const String& dir, const String& name) {
  const char last = dir.empty() ? '\\' : dir.back();
  return last == '/' || last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

// A new file in the target's folder, noted for removal on Ctrl+C; its
// descriptor, or -1 and errno.
int OpenTemporaryBeside(const String& target, String& temporary) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const String dir = paths::DirectoryOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    String name = ".panelconv-";
    std::uint64_t r = random();
    for (int i = 0; i < 10; ++i, r /= 36) name += kDigits[r % 36];
    temporary = Joined(dir, name + ".part");
    std::lock_guard lock(temporaries_mutex);
    const int fd = win::Open(temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    try {
      temporaries.insert(temporary);
    } catch (const std::bad_alloc&) {
      _close(fd);
      win::Remove(temporary);
      errno = ENOMEM;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// 0, or the error of the write that failed.
int WriteAllOf(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int n = _write(fd, bytes.data(), chunk);
    // A write that makes no progress is a full disk as far as we can tell.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes bytes as the whole content of the open file fd; the part past the
// old end first, so that a full disk is found before an old byte changes.
int WriteInPlaceAt(int fd, std::string_view bytes) {
  const __int64 old = _filelengthi64(fd);
  if (old < 0) return errno;
  const auto old_size = static_cast<std::size_t>(old);
  const std::size_t size = bytes.size();
  if (size > old_size) {
    if (_lseeki64(fd, static_cast<__int64>(old_size), SEEK_SET) < 0) return errno;
    if (const int error = WriteAllOf(fd, bytes.substr(old_size))) {
      if (_chsize_s(fd, static_cast<__int64>(old_size)) != 0) { /* already failing */ }
      return error;
    }
  }
  if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
  if (const int error = WriteAllOf(fd, bytes.substr(0, std::min(size, old_size)))) return error;
  if (size < old_size && _chsize_s(fd, static_cast<__int64>(size)) != 0) return errno;
  return win::Flush(fd);
}

// Ctrl+C, Ctrl+Break, the console closed: the new files go, then the
// default handler ends the program.
void RemoveTemporaries() {
  std::lock_guard lock(temporaries_mutex);
  for (const String& t : temporaries) win::Remove(t);
  temporaries.clear();
}

}  // namespace

int safesave::RemoveStale(const String& path) {
  errno = 0;
  if (win::Remove(path)) return 0;
  return errno == ENOENT ? 0 : errno != 0 ? errno : EACCES;
}

void safesave::RemoveTemporary(const String& temporary) {
  std::lock_guard lock(temporaries_mutex);
  win::Remove(temporary);
  temporaries.erase(temporary);
}

int safesave::MoveIntoPlace(const String& temporary, const String& target) {
  std::lock_guard lock(temporaries_mutex);
  const int error = win::Replace(temporary, target);
  if (error != 0) win::Remove(temporary);
  temporaries.erase(temporary);
  return error;
}

// MOVEFILE_WRITE_THROUGH has the move on disk when it returns.
void safesave::SyncDirectory(const String&) {}

int safesave::WriteInPlace(int fd, std::string_view bytes) { return WriteInPlaceAt(fd, bytes); }

int safesave::WriteAll(int fd, std::string_view bytes) { return WriteAllOf(fd, bytes); }

int safesave::Flush(int fd) { return win::Flush(fd); }

int safesave::Close(int fd) { return _close(fd) != 0 ? errno : 0; }

TNewFile::TNewFile(const String& FileName) : name_(FileName) {
  if (FileName.empty()) Refuse(name_, ENOENT);
  if (const auto descriptor = paths::OwnDescriptor(FileName)) {
    // Written at the descriptor's position, as the shell opened it.
    fd_ = _dup(*descriptor);
    if (fd_ < 0) Refuse(name_, errno);
    return;
  }
  const win::NameFacts facts = win::Examine(FileName);
  const auto open_target = [&] {
    fd_ = win::Open(FileName, _O_WRONLY | _O_BINARY | _O_NOINHERIT, 0);
    if (fd_ < 0) Refuse(name_, errno);
  };
  switch (facts.kind) {
    case win::NameFacts::kError:
      Refuse(name_, facts.error);
    case win::NameFacts::kDirectory:
      Refuse(name_, EISDIR);
    case win::NameFacts::kStream:
      // NUL, CON, a named pipe: nothing to lose, written as it is.
      open_target();
      return;
    case win::NameFacts::kFile:
      // Refused as opening it for writing would refuse it.
      if (facts.read_only) Refuse(name_, EACCES);
      // A new file would leave the other names of the old one with the old text.
      if (facts.links > 1) {
        open_target();
        target_ = FileName;
        way_ = Way::InPlace;
        return;
      }
      break;
    case win::NameFacts::kMissing:
      break;
  }
  target_ = FileName;
  const int fd = OpenTemporaryBeside(target_, temporary_);
  if (fd < 0) {
    const int error = errno;
    // A writable file in a folder that may not be written is still written.
    if (facts.kind == win::NameFacts::kFile && error == EACCES) {
      open_target();
      way_ = Way::InPlace;
      return;
    }
    Refuse(name_, error);
  }
  fd_ = fd;
  way_ = Way::Replace;
}

void RemoveTemporaryFilesOnSignals() { win::OnConsoleEnd(RemoveTemporaries); }
