// What the safe save does the same way on every system: a whole file
// saved at once, and a batch of files replaced together. The system's own
// part (SafeSave.cpp, SafeSaveWindows.cpp) makes, moves and removes them.
#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "Paths.h"
#include "SafeSave.h"
#include "SafeSaveSystem.h"
#include "SysUtils.h"

namespace {

[[noreturn]] void Refuse(const String& name, int error) {
  throw EWriteError(name, SysErrorMessage(error));
}

}  // namespace

// The source is left with no descriptor and no temporary name, so its destructor does nothing.
TNewFile::TNewFile(TNewFile&& Other) noexcept
    : name_(std::move(Other.name_)),
      target_(std::move(Other.target_)),
      temporary_(std::move(Other.temporary_)),
      way_(Other.way_),
      fd_(std::exchange(Other.fd_, -1)),
      bytes_(std::move(Other.bytes_)) {
  // A moved-from string may still hold text, and way_ is not reset: a name left here would let the
  // source's Discard remove the file that now belongs to this object.
  Other.temporary_.clear();
}

TNewFile::~TNewFile() { Discard(); }

// Safe to repeat: the first call leaves fd_ at -1 and temporary_ empty. Uncommitted InPlace bytes
// are simply dropped, so the target keeps its content.
void TNewFile::Discard() {
  if (fd_ >= 0) safesave::Close(std::exchange(fd_, -1));
  if (way_ == Way::Replace && !temporary_.empty()) safesave::RemoveTemporary(temporary_);
  temporary_.clear();
}

void TNewFile::Write(std::string_view Bytes) {
  if (fd_ < 0) throw std::logic_error("a new file written after it was finished");
  // Held in memory, since the target's own bytes may not change before Finish.
  if (way_ == Way::InPlace) {
    try {
      bytes_.append(Bytes);
    } catch (const std::bad_alloc&) {
      Refuse(name_, ENOMEM);
    }
    return;
  }
  if (const int error = safesave::WriteAll(fd_, Bytes)) Refuse(name_, error);
}

TNewFile::Finished TNewFile::Finish() {
  if (fd_ < 0) throw std::logic_error("a new file finished twice");
  int error = 0;
  if (way_ == Way::InPlace)
    error = safesave::WriteInPlace(fd_, bytes_);
  else if (way_ == Way::Replace)
    // Flushed before the move: a crash after it must not leave an empty
    // file where the old one was.
    error = safesave::Flush(fd_);
  // Closed whatever happened before, and the first error is the one reported; a failed close
  // counts too, as it can be the first sign of a lost write.
  const int closed = safesave::Close(std::exchange(fd_, -1));
  if (closed != 0 && error == 0) error = closed;
  bytes_ = {};
  if (error != 0) {
    Discard();
    Refuse(name_, error);
  }
  // An empty temporary tells the caller that nothing is left to move. The name and target are
  // copied first, so if a copy throws, temporary_ still names the file and the destructor removes
  // it.
  Finished finished{name_, target_, way_ == Way::Replace ? std::move(temporary_) : String()};
  // From here the holder of the Finished must move or remove the new file; this object's
  // destructor no longer will.
  temporary_.clear();
  return finished;
}

void TNewFile::Commit() {
  const Finished finished = Finish();
  if (finished.temporary.empty()) return;  // written already
  if (const int error = safesave::MoveIntoPlace(finished.temporary, finished.target))
    Refuse(name_, error);
  safesave::SyncDirectory(paths::DirectoryOf(finished.target));
}

void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count) {
  TNewFile file(FileName);
  file.Write({static_cast<const char*>(Bytes), Count});
  file.Commit();
}

// Commit and Merge empty the lists they handle, so only files still waiting are removed here.
TSafeSaveBatch::~TSafeSaveBatch() {
  for (const TNewFile::Finished& e : entries_)
    if (!e.temporary.empty()) safesave::RemoveTemporary(e.temporary);
}

void TSafeSaveBatch::Add(const String& FileName, const void* Bytes, std::size_t Count) {
  TNewFile file(FileName);
  file.Write({static_cast<const char*>(Bytes), Count});
  Add(std::move(file));
}

void TSafeSaveBatch::Add(TNewFile&& File) {
  TNewFile file(std::move(File));
  // Flushed here, on the thread that wrote it, before any of the batch
  // replaces its target: our own files only, whatever else is writing.
  TNewFile::Finished finished = file.Finish();
  try {
    std::lock_guard lock(entries_mutex_);
    entries_.push_back(std::move(finished));
  } catch (const std::bad_alloc&) {
    // The list failed to grow before finished was moved from, so its temporary name is still there
    // to remove.
    if (!finished.temporary.empty()) safesave::RemoveTemporary(finished.temporary);
    throw;
  }
}

void TSafeSaveBatch::Remove(const String& FileName) {
  std::lock_guard lock(entries_mutex_);
  removals_.push_back(FileName);
}

void TSafeSaveBatch::Merge(TSafeSaveBatch& Other) {
  // Locks both without deadlock, even when two threads merge a pair of batches in opposite
  // directions.
  std::scoped_lock lock(entries_mutex_, Other.entries_mutex_);
  // With 3 entries here and 2 in Other, room for 5 is made first: a failed allocation then leaves
  // both lists whole, and the loop cannot throw halfway.
  entries_.reserve(entries_.size() + Other.entries_.size());
  for (TNewFile::Finished& e : Other.entries_) entries_.push_back(std::move(e));
  Other.entries_.clear();
  removals_.insert(removals_.end(), Other.removals_.begin(), Other.removals_.end());
  Other.removals_.clear();
}

std::vector<std::pair<String, String>> TSafeSaveBatch::Commit() {
  std::lock_guard lock(entries_mutex_);
  std::vector<String> dirs;
  std::vector<std::pair<String, String>> failures;
  for (TNewFile::Finished& e : entries_) {
    if (e.temporary.empty()) continue;  // written already
    // A failed move is noted and the loop goes on; MoveIntoPlace has already removed that new
    // file.
    if (const int error = safesave::MoveIntoPlace(e.temporary, e.target))
      failures.emplace_back(e.name, SysErrorMessage(error));
    e.temporary.clear();
    const String dir = paths::DirectoryOf(e.target);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const String& file : removals_) {
    if (const int error = safesave::RemoveStale(file)) failures.emplace_back(file, SysErrorMessage(error));
    const String dir = paths::DirectoryOf(file);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  // Last, so that one flush per folder covers all its moves and removals.
  for (const String& dir : dirs) safesave::SyncDirectory(dir);
  entries_.clear();
  removals_.clear();
  return failures;
}
