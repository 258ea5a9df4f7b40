// How many pictures a batch converts at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

/// The CPUs this process may run on: its affinity mask, which taskset and a
/// container's cpuset limit (std::thread::hardware_concurrency() counts the
/// machine's); that count where the mask cannot be read; 1 where neither is
/// known.
std::size_t UsableCpus();

/// The threads a batch of SOURCES runs: JOBS (-j) or else CPUS, no more
/// than there are sources, and no more than MEMORY gives each PER_THREAD
/// for its stack with as much again left for the pictures; never 0.
std::size_t BatchThreads(std::optional<std::size_t> jobs, std::size_t cpus, std::size_t sources,
                         std::uint64_t memory, std::uint64_t per_thread);
