// The platform layer on Windows (base/Platform.h). Names are UTF-8 in the
// program and UTF-16 for the system: every call that takes a name is the
// wide one. Descriptors are the C run time's, opened in binary mode.
#include "Platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>
#include <thread>

#include "WindowsFiles.h"

namespace platform {

void PrepareProcess() {
  // Bytes in and out as they are: no CR added before a LF, no end at ^Z.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

int OpenForReading(const String& FileName, bool /*Wait*/) {
  // Windows has no FIFO that an open waits on.
  return windows::Open(FileName, _O_RDONLY | _O_BINARY | _O_NOINHERIT, 0);
}

bool Describe(int Descriptor, DescriptorFacts& Facts) {
  Facts = DescriptorFacts{};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      Facts.stream = "pipe";
      return true;
    case FILE_TYPE_CHAR:
      Facts.stream = "character device";
      return true;
    case FILE_TYPE_DISK:
      break;
    default:
      Facts.stream = "special file";
      return true;
  }
  struct _stat64 st;
  if (_fstat64(Descriptor, &st) != 0) return false;
  Facts.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  Facts.size = static_cast<std::uint64_t>(st.st_size);
  const __int64 at = _lseeki64(Descriptor, 0, SEEK_CUR);
  Facts.offset = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  return true;
}

std::ptrdiff_t ReadSome(int Descriptor, void* Buffer, std::size_t Count) {
  const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(Count, 1u << 30));
  const int n = _read(Descriptor, Buffer, chunk);
  // A pipe whose writer has gone reads as its end, as on POSIX.
  if (n < 0 && errno == EPIPE) return 0;
  return n;
}

std::ptrdiff_t ReadAt(int Descriptor, void* Buffer, std::size_t Count, std::uint64_t Offset) {
  // The C run time has no pread: the position is put back afterwards, as
  // front-to-back reading goes on from it.
  const __int64 at = _lseeki64(Descriptor, 0, SEEK_CUR);
  if (at < 0 || _lseeki64(Descriptor, static_cast<__int64>(Offset), SEEK_SET) < 0) return -1;
  const std::ptrdiff_t n = ReadSome(Descriptor, Buffer, Count);
  const int error = errno;
  if (_lseeki64(Descriptor, at, SEEK_SET) < 0) return -1;
  errno = error;
  return n;
}

void Close(int Descriptor) { _close(Descriptor); }

int WriteStandardOutput(const void* Bytes, std::size_t Count) {
  const char* p = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(Count, 1u << 30));
    const int n = _write(1, p, chunk);
    if (n < 0) return errno;
    p += n;
    Count -= static_cast<std::size_t>(n);
  }
  return 0;
}

void PreferLargePages(void*, std::size_t) {
  // Large pages need a privilege users do not have: nothing to hint.
}

std::uint64_t AvailableMemory(std::uint64_t Reserve) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return ~std::uint64_t{0};
  const std::uint64_t address_space =
      status.ullAvailVirtual > Reserve ? status.ullAvailVirtual - Reserve : 0;
  return std::min<std::uint64_t>(address_space, status.ullAvailPhys);
}

void UseOneAllocatorArena() {
  // The Windows heap has no per-thread arenas to limit.
}

std::size_t UsableCpus() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    std::size_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

const char* ProgramName() {
  static const String name = [] {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
      path.resize(path.size() * 2);
    path.resize(n);
    path = path.substr(path.find_last_of(L"\\/") + 1);
    if (path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".exe") == 0)
      path.resize(path.size() - 4);
    const int size = static_cast<int>(path.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
    String utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
  }();
  return name.c_str();
}

}  // namespace platform
