/*
 * Reads an input front to back through a window, next_ to end_, of bytes fetched but not yet
 * consumed. Open and FromDescriptor run Prepare, which settles the kind, start and size before
 * anything is read; FromMemory points the window at the caller's bytes and has no descriptor.
 * Read, Skip and PeekStart fill the window through Fetch, which also holds streams to their limit.
 * ReadAt goes round the window and leaves position_ alone.
 */
#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform.h"
#include "Refusals.h"

namespace {
// Also the most PeekStart can show, and the size from which Read bypasses the buffer.
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

TInputFile::TInputFile(int fd, bool owned, String name)
    : fd_(fd), owned_(owned), name_(std::move(name)) {}

// next_ and end_ can be copied as they are: moving buffer_ hands over the same heap block, so they
// still point into it.
TInputFile::TInputFile(TInputFile&& other) noexcept
    : fd_(other.fd_),
      owned_(other.owned_),
      name_(std::move(other.name_)),
      kind_(other.kind_),
      size_(other.size_),
      start_offset_(other.start_offset_),
      position_(other.position_),
      fetched_(other.fetched_),
      buffer_(std::move(other.buffer_)),
      in_memory_(other.in_memory_),
      start_(other.start_),
      next_(other.next_),
      end_(other.end_) {
  // The old object keeps the descriptor's number; if it still owned it, its destructor would close
  // the file under the new one.
  other.owned_ = false;
}

TInputFile::~TInputFile() {
  if (owned_) platform::Close(fd_);
}

void TInputFile::Fail(int error) const {
  throw EReadError(name_, SysErrorMessage(error));
}

TInputFile TInputFile::Open(const String& FileName, bool Wait) {
  const int fd = platform::OpenForReading(FileName, Wait);
  if (fd < 0) throw EReadError(FileName, SysErrorMessage(errno));
  TInputFile file(fd, true, FileName);
  // The object already owns fd, so when Prepare raises, the destructor closes it.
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
  platform::DescriptorFacts facts;
  if (!platform::Describe(fd_, facts)) Fail(errno);
  if (facts.directory) Fail(EISDIR);
  // Not cleared: a small file's read touches only the pages it fills, and
  // each page first touched costs a start-up more than its bytes.
  buffer_.reset(new std::uint8_t[kBufferSize]);
  // An empty window makes the first read fetch.
  next_ = end_ = buffer_.get();
  if (facts.stream) {
    kind_ = facts.stream;
    return;
  }
  // Standard input may be a file that was partly read already: the input
  // is what follows, and every offset counts from there.
  start_offset_ = facts.offset;
  // A descriptor standing past the end leaves 0 instead of wrapping: size 100 at offset 30 leaves
  // 70, at offset 150 leaves 0.
  size_ = facts.size > start_offset_ ? facts.size - start_offset_ : 0;
}

std::size_t TInputFile::Fetch(std::uint8_t* Buffer, std::size_t Count) {
  // One byte past the most a stream may give tells whether it has more.
  if (kind_) Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, MaxStreamed + 1 - fetched_));
  const std::ptrdiff_t n = platform::ReadSome(fd_, Buffer, Count);
  if (n < 0) Fail(errno);
  fetched_ += static_cast<std::uint64_t>(n);
  // A stream of exactly MaxStreamed bytes passes: the next call asks for one byte and gets 0. If
  // that byte comes, fetched_ is one over and the stream is refused.
  if (kind_ && fetched_ > MaxStreamed)
    throw EReadError(name_, Sentence<Refusal::StreamTooLong>(MaxStreamed >> 30, kind_));
  return static_cast<std::size_t>(n);
}

// Overwrites the buffer from its beginning, so call it only when next_ has reached end_, or unread
// bytes are lost.
bool TInputFile::Refill() {
  if (in_memory_) return false;
  const std::size_t n = Fetch(buffer_.get(), kBufferSize);
  next_ = buffer_.get();
  end_ = next_ + n;
  return n > 0;
}

std::size_t TInputFile::Read(void* Buffer, std::size_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    if (next_ == end_) {
      // Large reads go straight to the caller's memory.
      if (!in_memory_ && Count - done >= kBufferSize) {
        // The window is empty here, so these bytes follow directly on those already copied. A
        // short read just goes round the loop again.
        const std::size_t n = Fetch(out + done, Count - done);
        if (n == 0) break;
        done += n;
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

// Reads and discards rather than seeking, which works for streams too and keeps the descriptor in
// step with the window.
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
    // Measured from start_, not next_, so bytes already consumed can still be read.
    const std::uint64_t held = static_cast<std::uint64_t>(end_ - start_);
    if (Offset >= held) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Count, held - Offset));
    std::memcpy(Buffer, start_ + Offset, n);
    return n;
  }
  if (kind_) return 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::size_t done = 0;
  while (done < Count) {
    const std::ptrdiff_t n =
        platform::ReadAt(fd_, out + done, Count - done, start_offset_ + Offset + done);
    if (n < 0) Fail(errno);
    // A read may give less than asked for before the end; only 0 means the end.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::span<const std::uint8_t> TInputFile::PeekStart(std::size_t Count) {
  if (position_ != 0) return {};
  Count = std::min(Count, in_memory_ ? static_cast<std::size_t>(end_ - next_) : kBufferSize);
  // A pipe may hand over its first bytes in several pieces.
  while (!in_memory_ && static_cast<std::size_t>(end_ - next_) < Count) {
    // New bytes go behind those already held, which stay unread. With 10 bytes held, up to 65,526
    // more are asked for.
    std::uint8_t* tail = buffer_.get() + (end_ - buffer_.get());
    const std::size_t n = Fetch(tail, static_cast<std::size_t>(buffer_.get() + kBufferSize - tail));
    if (n == 0) break;
    end_ += n;
  }
  // The span points into the window itself, so it holds only until a later read refills the
  // buffer.
  return {next_, std::min(Count, static_cast<std::size_t>(end_ - next_))};
}
