// What the safe save does the same way on every system: a whole file
// saved at once, and a batch of files replaced together. The system's own
// part (SafeSave.cpp, SafeSaveWindows.cpp) makes, moves and removes them.
#include <algorithm>

#include "Paths.h"
#include "SafeSave.h"
#include "SafeSaveSystem.h"
#include "SysUtils.h"

void SaveToFileSafely(const String& FileName, const void* Bytes, std::size_t Count) {
  TNewFile file(FileName);
  file.Write({static_cast<const char*>(Bytes), Count});
  file.Commit();
}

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
    if (!finished.temporary.empty()) safesave::RemoveTemporary(finished.temporary);
    throw;
  }
}

void TSafeSaveBatch::Remove(const String& FileName) {
  std::lock_guard lock(entries_mutex_);
  removals_.push_back(FileName);
}

void TSafeSaveBatch::Merge(TSafeSaveBatch& Other) {
  std::scoped_lock lock(entries_mutex_, Other.entries_mutex_);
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
  for (const String& dir : dirs) safesave::SyncDirectory(dir);
  entries_.clear();
  removals_.clear();
  return failures;
}
