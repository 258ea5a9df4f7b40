// A file read front to back through a small buffer, whatever it is: a
// regular file, a pipe, a device, standard input or bytes already in
// memory. A regular file's length is known before anything is decoded, so a
// reader can check what a header claims against what is there before it
// allocates. A stream (pipe, FIFO, device, socket) tells its length only at
// its end: it is read as its bytes are asked for, never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "SysUtils.h"
#include "Limits.h"

class TInputFile {
 public:
  // Opens a file by name. Raises EReadError when it cannot be opened or is
  // a folder. A FIFO with no writer makes the open wait for one, as cat
  // does, unless Wait is false: then it returns at once.
  static TInputFile Open(const String& FileName, bool Wait = true);
  // Reads from an open descriptor (not closed here) from where it stands;
  // Name is for messages.
  static TInputFile FromDescriptor(int Fd, const String& Name);
  // Reads bytes held by the caller, which must outlive the TInputFile.
  static TInputFile FromMemory(std::span<const std::uint8_t> Bytes,
                               const String& Name);

  TInputFile(TInputFile&&) noexcept;
  TInputFile& operator=(TInputFile&&) = delete;
  ~TInputFile();

  const String& Name() const { return name_; }
  // Bytes from where the input starts to its end, as known when it was
  // opened; none for a stream.
  std::optional<std::uint64_t> Size() const { return size_; }
  // True for a pipe, device or socket: its length is known only at its end.
  bool IsStream() const { return kind_ != nullptr; }
  // What a stream is, for messages: "pipe", "character device", ...; for a
  // regular file or memory, "file".
  const char* Kind() const { return kind_ ? kind_ : "file"; }
  // Bytes consumed so far.
  std::uint64_t Position() const { return position_; }

  // Reads up to Count bytes; fewer only at the end of the file (also when
  // the file turns out shorter than Size()). Raises EReadError on an error,
  // and when a stream gives more than MaxStreamed bytes.
  std::size_t Read(void* Buffer, std::size_t Count);
  // Skips up to Count bytes; returns how many were skipped.
  std::uint64_t Skip(std::uint64_t Count);
  // The first bytes of the file, up to Count (at most 64 KiB), without
  // consuming them (only before anything has been read). Fewer only where
  // the file ends.
  std::span<const std::uint8_t> PeekStart(std::size_t Count);
  // Reads up to Count bytes at Offset from the start, apart from the
  // front-to-back reading; fewer where the file ends. A stream cannot go
  // back or ahead: nothing is read from it.
  std::size_t ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count);
  // The next byte, or -1 at the end.
  int ReadByte() {
    if (next_ == end_ && !Refill()) return -1;
    ++position_;
    return *next_++;
  }

  // No reader needs more than this from a stream; beyond it the stream is
  // refused rather than read on without end.
  static constexpr std::uint64_t MaxStreamed = limit::StreamedBytes;

 private:
  TInputFile(int fd, bool owned, String name);
  void Prepare();  // learns the kind, where the input starts and its size
  bool Refill();
  // One read() of up to Count bytes; 0 at the end.
  std::size_t Fetch(std::uint8_t* Buffer, std::size_t Count);
  [[noreturn]] void Fail(int error) const;

  int fd_ = -1;
  bool owned_ = false;
  String name_;
  const char* kind_ = nullptr;  // what a stream is; null for a file
  std::optional<std::uint64_t> size_;
  std::uint64_t start_offset_ = 0;  // where a file's descriptor stood at first
  std::uint64_t position_ = 0;
  std::uint64_t fetched_ = 0;  // bytes read from the descriptor
  std::unique_ptr<std::uint8_t[]> buffer_;  // the read-ahead; none in memory
  bool in_memory_ = false;            // everything is in [start_, end_)
  const std::uint8_t* start_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};
