// How many pictures a batch converts at once: every CPU the process may
// run on, as its affinity mask says, unless -j says fewer; never more than
// the sources or than memory gives stacks, and never none.
#include "cli/Jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

#include "support/Scratch.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(Jobs, TheThreadsOfABatch) {
  struct Case {
    const char* name;
    std::optional<std::size_t> jobs;
    std::size_t cpus, sources;
    std::uint64_t memory;
    std::size_t threads;
  };
  const Case cases[] = {
      {"a CPU each", std::nullopt, 15, 100, 4096 * kMiB, 15},
      {"-j fewer than the CPUs", 3, 15, 100, 4096 * kMiB, 3},
      {"-j more than the CPUs", 32, 15, 100, 4096 * kMiB, 32},
      {"no more than the sources", std::nullopt, 15, 2, 4096 * kMiB, 2},
      {"-j 1", 1, 15, 100, 4096 * kMiB, 1},
      // hardware_concurrency() may say 0; UsableCpus makes it 1, and even
      // a count of 0 gives one thread, not an underflow.
      {"no CPU counted", std::nullopt, 0, 2, 4096 * kMiB, 1},
      {"one source", std::nullopt, 15, 1, 4096 * kMiB, 1},
      // Each stack 8 MiB, with as much again for the pictures.
      {"memory for 4", std::nullopt, 15, 100, 64 * kMiB, 4},
      {"memory for none", std::nullopt, 15, 100, 4 * kMiB, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BatchThreads(c.jobs, c.cpus, c.sources, c.memory, 8 * kMiB), c.threads) << c.name;
}

// taskset and a container's cpuset narrow the mask; the count follows it,
// whatever the machine has.
TEST(Jobs, TheCpusAreThoseTheProcessMayRunOn) {
  EXPECT_GE(UsableCpus(), 1u);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  EXPECT_EQ(InChild([&] {
              cpu_set_t one;
              CPU_ZERO(&one);
              CPU_SET(first, &one);
              if (sched_setaffinity(0, sizeof one, &one) != 0)
                throw std::runtime_error("sched_setaffinity failed");
              if (UsableCpus() != 1)
                throw std::runtime_error("counted " + std::to_string(UsableCpus()));
            }),
            "");
  EXPECT_EQ(UsableCpus(), static_cast<std::size_t>(CPU_COUNT(&all)));
}

}  // namespace
