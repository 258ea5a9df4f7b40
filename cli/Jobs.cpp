#include "Jobs.h"

#include <algorithm>

#include "base/Platform.h"

std::size_t UsableCpus() { return platform::UsableCpus(); }

std::size_t BatchThreads(std::optional<std::size_t> jobs, std::size_t cpus, std::size_t sources,
                         std::uint64_t memory, std::uint64_t per_thread) {
  std::size_t threads = std::min(jobs.value_or(cpus), sources);
  if (per_thread > 0)
    threads = static_cast<std::size_t>(
        std::min<std::uint64_t>(threads, memory / 2 / per_thread));
  return std::max<std::size_t>(threads, 1);
}
