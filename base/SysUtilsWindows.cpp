// The file layer of base/SysUtils.h on Windows: safe saving through a new
// file beside the target that replaces it (ReplaceFileW, MoveFileExW),
// streams (NUL, CON, pipes), and file identity from the volume and file
// index that GetFileInformationByHandle gives, Windows having no inode in
// st_ino. The Windows calls themselves are in WindowsFiles.cpp.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

#include "SysUtils.h"
#include "WindowsFiles.h"

namespace win = platform::windows;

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
  kStream,   // written straight into a device or pipe
};

struct PendingFile {
  Way way = Way::kStream;
  String target;      // kReplace, kInPlace: the file to replace
  String temporary;   // kReplace: the new file beside it
  std::string bytes;  // kInPlace: the whole new content
  int error = 0;      // first failure; the target is then left as it was
};

std::mutex pending_mutex;
std::map<int, PendingFile> pending;  // by handle

// The new files not yet moved into place, for the console handler to
// remove. Never destroyed: Ctrl+C may come while statics are destroyed.
std::mutex temporaries_mutex;
std::set<String>& temporaries = *new std::set<String>;

void RemoveTemporary(const String& temporary) {
  std::lock_guard lock(temporaries_mutex);
  win::Remove(temporary);
  temporaries.erase(temporary);
}

// Both separators count, and a drive's colon ends a folder too.
std::size_t LastSeparator(const String& path) { return path.find_last_of("/\\:"); }

String DirectoryOf(const String& path) {
  const auto at = LastSeparator(path);
  if (at == String::npos) return ".";
  if (path[at] == ':') return path.substr(0, at + 1);
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

String Joined(const String& dir, const String& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  return last == '/' || last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

using Kind = win::NameFacts;

String IndexIdentity(const win::NameFacts& facts) {
  return "file " + std::to_string(facts.volume) + ":" + std::to_string(facts.index);
}

// The names the program itself gives its own standard streams
// (/dev/stdout, /dev/fd/N), as on Linux: Windows has no name for a
// descriptor, and "\dev\stdout" would be a file on the current drive.
std::optional<int> OwnDescriptor(const String& name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  constexpr std::string_view kFd = "/dev/fd/";
  if (name.size() > kFd.size() && name.size() <= kFd.size() + 4 && name.rfind(kFd, 0) == 0 &&
      std::all_of(name.begin() + kFd.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::stoi(name.substr(kFd.size()));
  return std::nullopt;
}

int OpenTemporaryBeside(const String& target, String& temporary) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const String dir = DirectoryOf(target);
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
      return Fail(errno);
    }
    try {
      temporaries.insert(temporary);
    } catch (const std::bad_alloc&) {
      _close(fd);
      win::Remove(temporary);
      return Fail(ENOMEM);
    }
    return fd;
  }
  return Fail(EEXIST);
}

int Track(int fd, PendingFile file) {
  try {
    std::lock_guard lock(pending_mutex);
    pending[fd] = std::move(file);
    return fd;
  } catch (const std::bad_alloc&) {
    _close(fd);
    if (file.way == Way::kReplace) RemoveTemporary(file.temporary);
    return Fail(ENOMEM);
  }
}

int OpenForWriting(const String& name, int flags) {
  const int fd = win::Open(name, _O_WRONLY | _O_BINARY | _O_NOINHERIT | flags, 0);
  return fd < 0 ? Fail(errno) : fd;
}

int OpenInPlace(const String& target) {
  const int fd = OpenForWriting(target, 0);
  if (fd < 0) return -1;
  PendingFile file;
  file.way = Way::kInPlace;
  file.target = target;
  return Track(fd, std::move(file));
}

// 0, or the error of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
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
int WriteInPlace(int fd, std::string_view bytes) {
  const __int64 old = _filelengthi64(fd);
  if (old < 0) return errno;
  const auto old_size = static_cast<std::size_t>(old);
  const std::size_t size = bytes.size();
  if (size > old_size) {
    if (_lseeki64(fd, static_cast<__int64>(old_size), SEEK_SET) < 0) return errno;
    if (const int error = WriteAll(fd, bytes.substr(old_size))) {
      if (_chsize_s(fd, static_cast<__int64>(old_size)) != 0) { /* already failing */ }
      return error;
    }
  }
  if (_lseeki64(fd, 0, SEEK_SET) < 0) return errno;
  if (const int error = WriteAll(fd, bytes.substr(0, std::min(size, old_size)))) return error;
  if (size < old_size && _chsize_s(fd, static_cast<__int64>(size)) != 0) return errno;
  return win::Flush(fd);
}

}  // namespace

int GetLastError() { return last_error; }

String SysErrorMessage(int ErrorCode) { return std::strerror(ErrorCode); }

int FileCreate(const String& FileName) {
  if (FileName.empty()) return Fail(ENOENT);
  if (const auto descriptor = OwnDescriptor(FileName)) {
    // Written at the descriptor's position, as the shell opened it.
    const int fd = _dup(*descriptor);
    if (fd < 0) return Fail(errno);
    return Track(fd, PendingFile{});
  }
  const win::NameFacts facts = win::Examine(FileName);
  switch (facts.kind) {
    case Kind::kError:
      return Fail(facts.error);
    case Kind::kDirectory:
      return Fail(EISDIR);
    case Kind::kStream: {
      // NUL, CON, a named pipe: nothing to lose, written as it is.
      const int fd = OpenForWriting(FileName, 0);
      if (fd < 0) return -1;
      return Track(fd, PendingFile{});
    }
    case Kind::kFile:
      // Refused as opening it for writing would refuse it.
      if (facts.read_only) return Fail(EACCES);
      // A new file would leave the other names of the old one with the old text.
      if (facts.links > 1) return OpenInPlace(FileName);
      break;
    case Kind::kMissing:
      break;
  }
  String temporary;
  const int fd = OpenTemporaryBeside(FileName, temporary);
  if (fd < 0) {
    // A writable file in a folder that may not be written is still written.
    if (facts.kind == Kind::kFile && GetLastError() == EACCES) return OpenInPlace(FileName);
    return -1;
  }
  PendingFile file;
  file.way = Way::kReplace;
  file.target = FileName;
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
  if (const int error = WriteAll(Handle, {p, Count})) {
    file.error = error;
    return Fail(error);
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
    else if (file.way == Way::kReplace && sync)
      file.error = win::Flush(handle);
  }
  if (_close(handle) != 0 && file.error == 0) file.error = errno;
  if (file.error == 0) return true;
  if (file.way == Way::kReplace) RemoveTemporary(file.temporary);
  return Failed(file.error);
}

// The new file takes the target's place in one step.
bool MoveIntoPlace(const PendingFile& file) {
  std::lock_guard lock(temporaries_mutex);
  const int error = win::Replace(file.temporary, file.target);
  if (error != 0) win::Remove(file.temporary);
  temporaries.erase(file.temporary);
  return error == 0 || Failed(error);
}

int WriteBeside(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = FileCreate(FileName);
  if (handle == -1) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
  if (FileWrite(handle, Bytes, Count) != static_cast<int>(Count)) {
    const int write_error = GetLastError();
    FileClose(handle);
    throw EWriteError(FileName, SysErrorMessage(write_error));
  }
  return handle;
}

}  // namespace

bool FileClose(int Handle) {
  std::optional<PendingFile> pending_file = TakePending(Handle);
  if (!pending_file) return Failed(EBADF);
  PendingFile& file = *pending_file;
  // Flushed before the move: a crash after it must not leave an empty file
  // where the old one was.
  if (!CloseNewFile(Handle, file, true)) return false;
  if (file.way != Way::kReplace) return true;
  return MoveIntoPlace(file);
}

bool IsStream(const String& FileName) {
  if (FileName.empty()) return false;
  return OwnDescriptor(FileName) || win::Examine(FileName).kind == Kind::kStream;
}

String DescriptorIdentity(int Descriptor) {
  // A console or NUL behind standard output still takes only what is sent
  // to standard output.
  win::NameFacts facts;
  if (!win::ExamineDescriptor(Descriptor, facts)) return "descriptor " + std::to_string(Descriptor);
  return IndexIdentity(facts);
}

String FileIdentity(const String& FileName) {
  if (FileName.empty()) return "";
  if (const auto descriptor = OwnDescriptor(FileName)) return DescriptorIdentity(*descriptor);
  const win::NameFacts facts = win::Examine(FileName);
  if (facts.kind == Kind::kStream) return "";
  if (facts.kind == Kind::kFile || facts.kind == Kind::kDirectory) return IndexIdentity(facts);
  // Not there yet: by its full path, as Windows compares names, case aside.
  return "path " + win::FoldedFullPath(FileName);
}

namespace {

// Ctrl+C, Ctrl+Break, the console closed: the new files go, then the
// default handler ends the program.
void RemoveTemporaries() {
  std::lock_guard lock(temporaries_mutex);
  for (const String& t : temporaries) win::Remove(t);
  temporaries.clear();
}

void DiscardNewFile(int handle) {
  std::optional<PendingFile> file = TakePending(handle);
  if (!file) return;
  if (file->error == 0) file->error = ECANCELED;
  CloseNewFile(handle, *file, false);
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  win::OnConsoleEnd(RemoveTemporaries);
}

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
  // Windows has no flush of a whole file system: each new file is flushed
  // as it is finished, before any replaces its target.
  if (!CloseNewFile(Handle, file, true))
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
  std::vector<std::pair<String, String>> failures;
  for (Entry& e : entries_) {
    if (e.temporary.empty()) continue;  // written already
    PendingFile file;
    file.target = e.target;
    file.temporary = e.temporary;
    if (!MoveIntoPlace(file)) failures.emplace_back(e.name, SysErrorMessage(GetLastError()));
    e.temporary.clear();
  }
  entries_.clear();
  return failures;
}

void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count) {
  const int handle = WriteBeside(FileName, Bytes, Count);
  if (!FileClose(handle)) throw EWriteError(FileName, SysErrorMessage(GetLastError()));
}
