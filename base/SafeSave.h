// The safe save: a file is replaced only once its new content is complete
// and on disk, so that a failure, a full disk or a signal leaves what was
// there before, and never a file cut short passed off as good.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "System.h"

// A new file that is to take FileName's place, owned by this object: it
// is written, then committed, or else discarded when the object goes.
//
// A regular file is written as a new file beside the target, which Commit
// moves over the target only once every byte is written and flushed, so a
// failed or short write never leaves a truncated file or destroys what was
// there before. An existing target keeps its permission bits; one that may
// not be written, or that is a folder, is refused as opening it for writing
// would be refused. Where a new file cannot take the target's place without
// losing something (the target has other hard links, its folder may not be
// written, or the new file could not keep its owner) the target is written
// in place on Commit instead: its room is reserved first, so a full disk is
// reported before a byte of it changes.
// Targets that are streams are written straight into: a name of one of the
// program's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) at
// the descriptor's position, a device or a FIFO as it is, a socket through
// a connection to it.
class TNewFile {
 public:
  // Raises EWriteError naming FileName and the system's reason.
  explicit TNewFile(const String& FileName);
  TNewFile(TNewFile&& Other) noexcept;
  TNewFile& operator=(TNewFile&&) = delete;
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  // Discards a file not committed: the target stays as it was.
  ~TNewFile();

  // The name it was opened under, as messages name it.
  const String& Name() const { return name_; }

  // Appends Bytes; raises EWriteError naming the file, after which it can
  // only be discarded.
  void Write(std::string_view Bytes);

  // Completes the file, flushes it to disk and puts it in its target's
  // place. Raises EWriteError naming the file; the target is then left as
  // it was.
  void Commit();

 private:
  friend class TSafeSaveBatch;
  enum class Way {
    Replace,  // a new file beside the target, moved over it on commit
    InPlace,  // kept until commit, then written over the target's bytes
    Stream,   // written straight into a device, pipe, socket or descriptor
  };
  // What is left once the file is complete and on disk: moving the new
  // file (unless TEMPORARY is empty) over TARGET.
  struct Finished {
    String name, target, temporary;
  };
  // Completes and flushes the file, all but its move into place; raises
  // EWriteError, having removed the new file.
  Finished Finish();
  void Discard();

  String name_, target_, temporary_;
  Way way_ = Way::Stream;
  int fd_ = -1;
  std::string bytes_;  // InPlace: the whole new content
};

// Writes Bytes as the whole content of FileName through a TNewFile: the
// target is replaced only once every byte is written. Raises EWriteError
// naming the file and the system's reason.
void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count);

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE, removes every new file not yet
// moved into place, then ends the program as the signal would have. A
// signal the program was started to ignore stays ignored.
void RemoveTemporaryFilesOnSignals();

// Many files replaced together, or none: every new file is written beside
// its target and flushed to disk first (each by itself, so that what
// others write to the disk meanwhile costs us nothing), then each replaces
// its target, then each folder is flushed once.
class TSafeSaveBatch {
 public:
  TSafeSaveBatch() = default;
  TSafeSaveBatch(const TSafeSaveBatch&) = delete;
  TSafeSaveBatch& operator=(const TSafeSaveBatch&) = delete;
  // Removes the new files of a batch that was not committed.
  ~TSafeSaveBatch();

  // Writes Bytes as a new file beside FileName; raises EWriteError, after
  // which the batch goes on without that file. Threads may add at once.
  void Add(const String& FileName, const void* Bytes, std::size_t Count);

  // Completes File, written piece by piece for content too long to hold
  // whole, and adds it; raises EWriteError naming it, after which the batch
  // goes on without it. Threads may add at once.
  void Add(TNewFile&& File);

  // Removes FileName on commit, once every new file is in place: a file the
  // new ones make stale goes with their coming, not before.
  void Remove(const String& FileName);

  // Takes Other's files into this batch, to be committed with its own.
  // Threads may merge at once.
  void Merge(TSafeSaveBatch& Other);

  // Moves each new file over its target. Returns the files that could not
  // be moved, with the system's reason.
  std::vector<std::pair<String, String>> Commit();

 private:
  std::mutex entries_mutex_;
  std::vector<TNewFile::Finished> entries_;
  std::vector<String> removals_;
};
