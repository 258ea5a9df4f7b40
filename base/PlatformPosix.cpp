// The platform layer on Linux (base/Platform.h).
#include "Platform.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace platform {

void PrepareProcess() {
  // Beyond a file size limit (ulimit -f) a write then fails with EFBIG and is
  // reported like a full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
}

// O_NOCTTY keeps a terminal opened by name from becoming the controlling one, and O_CLOEXEC keeps
// the descriptor out of programs started later.
int OpenForReading(const String& FileName, bool Wait) {
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (Wait ? 0 : O_NONBLOCK));
  if (fd < 0 || Wait) return fd;
  // Not waiting was for the open alone: reads wait for their bytes.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // close may set errno itself, so the reason for the failure is kept across it.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {
// Returns string literals, which callers may keep as bare pointers for as long as they like.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "pipe";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISSOCK(mode)) return "socket";
  return "special file";
}
}  // namespace

bool Describe(int Descriptor, DescriptorFacts& Facts) {
  struct stat st;
  if (fstat(Descriptor, &st) != 0) return false;
  // Clears what the caller's struct held before, so size and offset stay 0 for folders and
  // streams.
  Facts = DescriptorFacts{};
  Facts.directory = S_ISDIR(st.st_mode);
  if (Facts.directory) return true;
  if (!S_ISREG(st.st_mode)) {
    Facts.stream = KindOf(st.st_mode);
    return true;
  }
  const off_t at = lseek(Descriptor, 0, SEEK_CUR);
  // A failed lseek gives -1, which is taken as standing at the start.
  Facts.offset = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  Facts.size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::ptrdiff_t ReadSome(int Descriptor, void* Buffer, std::size_t Count) {
  for (;;) {
    const ssize_t n = read(Descriptor, Buffer, Count);
    // A signal arrived before any byte was read, so nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// pread leaves the descriptor's own offset alone, so these reads can be mixed with ReadSome
// without disturbing its place.
std::ptrdiff_t ReadAt(int Descriptor, void* Buffer, std::size_t Count, std::uint64_t Offset) {
  for (;;) {
    const ssize_t n = pread(Descriptor, Buffer, Count, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void Close(int Descriptor) { close(Descriptor); }

int WriteStandardOutput(const void* Bytes, std::size_t Count) {
  const char* p = static_cast<const char*>(Bytes);
  while (Count > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // write may take only part, as a pipe does when nearly full: if it takes 60 of 100 bytes, the
    // loop goes on with the last 40.
    p += n;
    Count -= static_cast<std::size_t>(n);
  }
  return 0;
}

void PreferLargePages(void* Start, std::size_t Bytes) {
  constexpr std::size_t kMin = std::size_t{4} << 20;
  if (Bytes < kMin) return;
  const std::uintptr_t page = 4096;
  // The range is rounded inwards to whole pages, as madvise needs an aligned start and the
  // neighbouring memory is not this block's. A block starting at address 5000 is advised from
  // 8192.
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(Start) + page - 1) & ~(page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(Start) + Bytes) & ~(page - 1);
  // The result is ignored because this is only a hint: without large pages the memory works the
  // same.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Takes the smallest of three figures: the room under the address space limit, the room under the
// data limit, and the system's MemAvailable.
std::uint64_t AvailableMemory(std::uint64_t Reserve) {
  constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::uint64_t mapped = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
  // statm counts in pages and its fields come in a fixed order, so the middle ones are read only
  // to reach data. If it cannot be read, the figures stay 0 and the limits count as unused.
  std::ifstream("/proc/self/statm") >> mapped >> resident >> shared >> text >> lib >> data;
  // Without a limit this gives the largest number, which never wins a minimum. Use already above
  // the limit gives 0 instead of wrapping.
  const auto room = [](int resource, std::uint64_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  };
  const std::uint64_t address_space = room(RLIMIT_AS, mapped * page);
  // Reserve comes off the address space room and stops at 0: 1000 bytes of room less 300 give 700,
  // and 200 less 300 give 0.
  std::uint64_t free = std::min(address_space > Reserve ? address_space - Reserve : 0,
                                room(RLIMIT_DATA, data * page));
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key;) {
    std::uint64_t kib = 0;
    meminfo >> kib;
    // The file states KiB: a value of 2048 becomes 2,097,152 bytes. Without this line the process
    // limits alone decide.
    if (key == "MemAvailable:") free = std::min(free, kib * 1024);
    // Drops the unit and the line end, so that the next word read is a key again.
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return free;
}

void UseOneAllocatorArena() {
  // glibc's arenas; Emscripten's C library (the page) has one allocator only.
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
#endif
}

std::size_t UsableCpus() {
  // A mask large enough for any machine: the fixed cpu_set_t holds 1,024.
  for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 4) {
    // Allocated by size because the mask grows by four each round, from 1,024 CPUs to 4,096 and on
    // to 1,048,576, until the kernel's fits.
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    // The count covers only CPUs in the affinity mask: a process bound to 2 of 16 gets 2.
    if (read && count > 0) return static_cast<std::size_t>(count);
    if (read) break;  // an empty mask: not to be believed
    if (errno != EINVAL) break;  // EINVAL: the kernel's mask is larger
  }
  // hardware_concurrency() may be 0: unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

// The C library's own copy of the name, which lasts as long as the program and must not be freed.
const char* ProgramName() { return program_invocation_short_name; }

}  // namespace platform
