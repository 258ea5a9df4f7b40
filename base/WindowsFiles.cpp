// The Windows calls of WindowsFiles.h.
#include "WindowsFiles.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace platform::windows {

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

String Utf8(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  String name(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), n, nullptr, nullptr);
  return name;
}

// The serial of the volume the current folder is on, as a file on it
// states it.
std::uint32_t CurrentVolume() {
  const HANDLE dir = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(dir, &info);
  CloseHandle(dir);
  return known ? info.dwVolumeSerialNumber : 0;
}

// What GetFileInformationByHandleEx tells where GetFileInformationByHandle
// does not: wine cannot answer the older call for a handle a Linux program
// passed in (standard input redirected from a file), nor say its volume;
// that is then taken as the current folder's.
bool DescribeEx(HANDLE h, NameFacts& facts) {
  FILE_ID_INFO id{};
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  facts.kind = standard.Directory ? NameFacts::kDirectory : NameFacts::kFile;
  facts.volume = static_cast<std::uint32_t>(id.VolumeSerialNumber);
  if (facts.volume == 0) facts.volume = CurrentVolume();
  std::uint64_t index = 0;
  static_assert(sizeof id.FileId.Identifier >= sizeof index);
  std::memcpy(&index, id.FileId.Identifier, sizeof index);
  facts.index = index;
  facts.links = standard.NumberOfLinks;
  facts.read_only = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

void Describe(HANDLE h, NameFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    facts.kind = NameFacts::kStream;
  } else if (GetFileInformationByHandle(h, &info)) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? NameFacts::kDirectory
                                                                     : NameFacts::kFile;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.links = info.nNumberOfLinks;
    facts.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  } else {
    const int error = LastErrno();
    if (!DescribeEx(h, facts)) {
      facts.kind = NameFacts::kError;
      facts.error = error;
    }
  }
}

}  // namespace

int LastErrno() { return ErrnoOf(GetLastError()); }

bool Wide(const String& Name, std::wstring& Out) {
  if (Name.empty()) {
    errno = ENOENT;
    return false;
  }
  const int size = static_cast<int>(Name.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Name.data(), size, nullptr, 0);
  if (n <= 0) {
    errno = EINVAL;  // not UTF-8
    return false;
  }
  Out.assign(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Name.data(), size, Out.data(), n);
  return true;
}

int Open(const String& Name, int Flags, int Mode) {
  std::wstring wide;
  if (!Wide(Name, wide)) return -1;
  return _wopen(wide.c_str(), Flags, Mode);
}

NameFacts Examine(const String& Name) {
  NameFacts facts;
  std::wstring wide;
  if (!Wide(Name, wide)) {
    facts.kind = errno == ENOENT ? NameFacts::kMissing : NameFacts::kError;
    facts.error = errno;
    return facts;
  }
  const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    facts.error = LastErrno();
    facts.kind = facts.error == ENOENT ? NameFacts::kMissing : NameFacts::kError;
    return facts;
  }
  Describe(h, facts);
  CloseHandle(h);
  return facts;
}

bool ExamineDescriptor(int Descriptor, NameFacts& Facts) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
  if (h == INVALID_HANDLE_VALUE) return false;
  Describe(h, Facts);
  return Facts.kind == NameFacts::kFile || Facts.kind == NameFacts::kDirectory;
}

bool Remove(const String& Name) {
  std::wstring wide;
  return Wide(Name, wide) && DeleteFileW(wide.c_str());
}

int Replace(const String& From, const String& To) {
  std::wstring from, to;
  if (!Wide(From, from) || !Wide(To, to)) return errno;
  if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                   nullptr))
    return 0;
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return LastErrno();
}

int Flush(int Descriptor) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
  return FlushFileBuffers(h) ? 0 : LastErrno();
}

String FullPath(const String& Name) {
  std::wstring wide;
  if (!Wide(Name, wide)) return Name;
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = n ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
  if (got == 0 || got >= n) return Name;
  full.resize(got);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  return Utf8(full);
}

namespace {
void (*console_end_handler)() = nullptr;

BOOL WINAPI ConsoleEvent(DWORD) {
  if (console_end_handler) console_end_handler();
  return FALSE;  // the default handler then ends the program
}
}  // namespace

void OnConsoleEnd(void (*Handler)()) {
  console_end_handler = Handler;
  SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

}  // namespace platform::windows
