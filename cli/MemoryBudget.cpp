#include "MemoryBudget.h"

#include "base/Platform.h"

std::uint64_t TMemoryBudget::Available(std::uint64_t Reserve) {
  return platform::AvailableMemory(Reserve);
}

TMemoryBudget::THold TMemoryBudget::Hold(std::uint64_t Bytes) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return holders_ == 0 || used_ + Bytes <= total_; });
  used_ += Bytes;
  ++holders_;
  return THold(this, Bytes);
}

void TMemoryBudget::Release(std::uint64_t Bytes) {
  {
    std::lock_guard lock(mutex_);
    used_ -= Bytes;
    --holders_;
  }
  freed_.notify_all();
}
