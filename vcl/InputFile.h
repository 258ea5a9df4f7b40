// A file read front to back through a small buffer, whatever it is: a
// regular file, a pipe, standard input or bytes already in memory. Its
// length is known before anything is decoded, so a reader can check what a
// header claims against what is there before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SysUtils.h"

class TInputFile {
 public:
  // Opens a file by name. Raises EReadError when it cannot be opened, is a
  // folder, or is a pipe longer than MaxStreamed.
  static TInputFile Open(const String& FileName);
  // Reads from an open descriptor (not closed here); Name is for messages.
  static TInputFile FromDescriptor(int Fd, const String& Name);
  // Reads bytes held by the caller, which must outlive the TInputFile.
  static TInputFile FromMemory(std::span<const std::uint8_t> Bytes,
                               const String& Name);

  TInputFile(TInputFile&&) noexcept;
  TInputFile& operator=(TInputFile&&) = delete;
  ~TInputFile();

  const String& Name() const { return name_; }
  // Bytes in the whole file, as known when it was opened.
  std::uint64_t Size() const { return size_; }
  // Bytes consumed so far.
  std::uint64_t Position() const { return position_; }

  // Reads up to Count bytes; fewer only at the end of the file (also when
  // the file turns out shorter than Size()). Raises EReadError on an error.
  std::size_t Read(void* Buffer, std::size_t Count);
  // Skips up to Count bytes; returns how many were skipped.
  std::uint64_t Skip(std::uint64_t Count);
  // The first bytes of the file, up to Count, without consuming them
  // (only before anything has been read).
  std::span<const std::uint8_t> PeekStart(std::size_t Count);
  // Reads up to Count bytes at Offset from the start, apart from the
  // front-to-back reading; fewer where the file ends.
  std::size_t ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count);
  // The next byte, or -1 at the end.
  int ReadByte() {
    if (next_ == end_ && !Refill()) return -1;
    ++position_;
    return *next_++;
  }

  // A pipe or terminal is read whole into memory before decoding; beyond
  // this it is refused rather than held.
  static constexpr std::uint64_t MaxStreamed = std::uint64_t{1} << 30;

 private:
  TInputFile(int fd, bool owned, String name);
  void Prepare();  // learns the size; reads a pipe whole
  bool Refill();
  [[noreturn]] void Fail(int error) const;

  int fd_ = -1;
  bool owned_ = false;
  String name_;
  std::uint64_t size_ = 0, position_ = 0;
  std::vector<std::uint8_t> buffer_;  // the read-ahead, or a whole pipe
  bool in_memory_ = false;            // everything is in [start_, end_)
  const std::uint8_t* start_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};
