#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

TInputFile::TInputFile(int fd, bool owned, String name)
    : fd_(fd), owned_(owned), name_(std::move(name)) {}

TInputFile::TInputFile(TInputFile&& other) noexcept
    : fd_(other.fd_),
      owned_(other.owned_),
      name_(std::move(other.name_)),
      size_(other.size_),
      position_(other.position_),
      buffer_(std::move(other.buffer_)),
      in_memory_(other.in_memory_),
      start_(other.start_),
      next_(other.next_),
      end_(other.end_) {
  other.owned_ = false;
}

TInputFile::~TInputFile() {
  if (owned_) close(fd_);
}

void TInputFile::Fail(int error) const {
  throw EReadError(name_, SysErrorMessage(error));
}

TInputFile TInputFile::Open(const String& FileName) {
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EReadError(FileName, SysErrorMessage(errno));
  TInputFile file(fd, true, FileName);
  file.Prepare();
  return file;
}

TInputFile TInputFile::FromDescriptor(int Fd, const String& Name) {
  TInputFile file(Fd, false, Name);
  file.Prepare();
  return file;
}

TInputFile TInputFile::FromMemory(std::span<const std::uint8_t> Bytes,
                                  const String& Name) {
  TInputFile file(-1, false, Name);
  file.in_memory_ = true;
  file.size_ = Bytes.size();
  file.start_ = file.next_ = Bytes.data();
  file.end_ = Bytes.data() + Bytes.size();
  return file;
}

void TInputFile::Prepare() {
  struct stat st;
  if (fstat(fd_, &st) != 0) Fail(errno);
  if (S_ISDIR(st.st_mode)) Fail(EISDIR);
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    buffer_.resize(kBufferSize);
    next_ = end_ = buffer_.data();
    return;
  }
  // A pipe tells its length only at its end: read it all now, so that
  // decoding starts, as for a file, from a known length. What is held is
  // what arrived, never what a header claims.
  std::size_t used = 0;
  for (;;) {
    if (buffer_.size() - used < kBufferSize) {
      if (buffer_.size() >= MaxStreamed)
        throw EReadError(name_, "more than 1 GiB from a pipe");
      buffer_.resize(std::max(buffer_.size() * 2, kBufferSize));
    }
    const ssize_t n = read(fd_, buffer_.data() + used, buffer_.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  buffer_.resize(used);
  buffer_.shrink_to_fit();
  in_memory_ = true;
  size_ = used;
  start_ = next_ = buffer_.data();
  end_ = buffer_.data() + used;
}

bool TInputFile::Refill() {
  if (in_memory_) return false;
  for (;;) {
    const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    next_ = buffer_.data();
    end_ = next_ + n;
    return n > 0;
  }
}

std::size_t TInputFile::Read(void* Buffer, std::size_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    if (next_ == end_) {
      // Large reads go straight to the caller's memory.
      if (!in_memory_ && Count - done >= buffer_.size()) {
        const ssize_t n = read(fd_, out + done, Count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (!Refill()) break;
    }
    const std::size_t n =
        std::min(Count - done, static_cast<std::size_t>(end_ - next_));
    std::memcpy(out + done, next_, n);
    next_ += n;
    done += n;
  }
  position_ += done;
  return done;
}

std::uint64_t TInputFile::Skip(std::uint64_t Count) {
  std::uint64_t done = 0;
  while (done < Count) {
    if (next_ == end_ && !Refill()) break;
    const std::uint64_t n =
        std::min<std::uint64_t>(Count - done, static_cast<std::uint64_t>(end_ - next_));
    next_ += n;
    done += n;
  }
  position_ += done;
  return done;
}

std::size_t TInputFile::ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count) {
  if (in_memory_) {
    const std::uint64_t held = static_cast<std::uint64_t>(end_ - start_);
    if (Offset >= held) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Count, held - Offset));
    std::memcpy(Buffer, start_ + Offset, n);
    return n;
  }
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    const ssize_t n = pread(fd_, out + done, Count - done,
                            static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::span<const std::uint8_t> TInputFile::PeekStart(std::size_t Count) {
  if (position_ != 0) return {};
  if (static_cast<std::size_t>(end_ - next_) < Count && !in_memory_ && next_ == end_) Refill();
  return {next_, std::min(Count, static_cast<std::size_t>(end_ - next_))};
}
