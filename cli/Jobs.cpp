#include "Jobs.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

std::size_t UsableCpus() {
  // A mask large enough for any machine: the fixed cpu_set_t holds 1,024.
  for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read && count > 0) return static_cast<std::size_t>(count);
    if (read) break;  // an empty mask: not to be believed
    if (errno != EINVAL) break;  // EINVAL: the kernel's mask is larger
  }
  // hardware_concurrency() may be 0: unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t BatchThreads(std::optional<std::size_t> jobs, std::size_t cpus, std::size_t sources,
                         std::uint64_t memory, std::uint64_t per_thread) {
  std::size_t threads = std::min(jobs.value_or(cpus), sources);
  if (per_thread > 0)
    threads = static_cast<std::size_t>(
        std::min<std::uint64_t>(threads, memory / 2 / per_thread));
  return std::max<std::size_t>(threads, 1);
}
