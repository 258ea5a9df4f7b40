/*
 * Derives the names of output files from the target path and refuses targets that cannot serve a
 * frames or header run, by throwing UsageError or EWriteError. The path is cut into folder, stem
 * and ending, and the other names are put together from these pieces. FrameFileName and
 * StaleFrameNumbers must agree on one pattern, stem, hyphen, three digits, ending, or leftover
 * frames would go unnoticed. Nothing here writes or removes a file.
 */
#include "OutputNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <string>
#include <string_view>

#include "Messages.h"
#include "base/Refusals.h"
#include "base/Streams.h"
#include "base/Text.h"

namespace {

// Without a slash, find_last_of gives npos and adding 1 wraps to 0, so the whole path is the base
// name and FolderOf is empty.
String BaseNameOf(const String& path) { return path.substr(path.find_last_of('/') + 1); }

String FolderOf(const String& path) { return path.substr(0, path.find_last_of('/') + 1); }

}  // namespace

String StemOf(const String& path) { return String(FileStem(path)); }

String HeaderBeside(const String& target) { return FolderOf(target) + StemOf(target) + ".h"; }

String DelaysBeside(const String& target) {
  return FolderOf(target) + StemOf(target) + ".delays";
}

void CheckFrameFolder(const String& target) {
  String folder = FolderOf(target);
  // An empty folder means the current directory, which needs no check.
  if (folder.empty()) return;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) throw EWriteError(folder, SysErrorMessage(errno));
  if (!S_ISDIR(st.st_mode)) throw EWriteError(folder, SysErrorMessage(ENOTDIR));
}

void CheckFramesTargetEnding(const Options& o, const String& target) {
  if (!o.frames || o.format == PanelFormat::C || o.frames_one) return;
  const String ending = BaseNameOf(target).substr(StemOf(target).size());
  const std::string_view own = PanelFormatExtension(o.format);
  for (const PanelFormatRow& row : PanelFormatTable) {
    // An ending that no row of the table claims passes; only one belonging to another format is
    // refused.
    if (row.format == o.format || CompareText(ending, row.extension) != 0) continue;
    throw UsageError{Sentence<Refusal::FramesOfOtherFormat>(
        PanelFormatName(o.format), own, Shown(target), row.what,
        Shown(FolderOf(target) + StemOf(target) + String(own)))};
  }
}

std::vector<std::size_t> StaleFrameNumbers(const String& target, std::size_t count) {
  const String folder = FolderOf(target), stem = StemOf(target);
  const String extension = BaseNameOf(target).substr(stem.size());
  std::vector<std::size_t> numbers;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};  // writing there fails and says why
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The 4 is the hyphen plus three digits. Testing the length first also keeps the index and
    // substr below within the name.
    if (name.size() != stem.size() + 4 + extension.size() || !name.starts_with(stem) ||
        !name.ends_with(extension) || name[stem.size()] != '-')
      continue;
    const std::string_view digits = name.substr(stem.size() + 1, 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // Only digits reach stoul, so it cannot throw; it reads base 10, so "012" is 12. With a count
    // of 12, that frame is stale and 011 is not.
    const auto number = static_cast<std::size_t>(std::stoul(String(digits)));
    if (number >= count) numbers.push_back(number);
  }
  closedir(dir);
  // readdir promises no order, and NamedFrameRuns finds runs only in ascending numbers.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Numbers 3, 4, 5, 8, 9 become "003 to 005, 008, 009", each as a full file name: a run of two is
// listed, a longer one shortened.
String NamedFrameRuns(const String& target, const std::vector<std::size_t>& numbers) {
  String named;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!named.empty()) named += ", ";
    named += FrameFileName(target, numbers[i]);
    if (j > i) named += (j == i + 1 ? ", " : " to ") + FrameFileName(target, numbers[j]);
    i = j + 1;
  }
  return named;
}

String FrameFileName(const String& target, std::size_t index) {
  const String stem = StemOf(target);
  String number = std::to_string(index);  // below 1,000: at most 3 digits
  // Pads 7 to "007"; the min keeps the unsigned subtraction from wrapping on longer numbers.
  number.insert(0, 3 - std::min<std::size_t>(number.size(), 3), '0');
  return FolderOf(target) + stem + "-" + number + BaseNameOf(target).substr(stem.size());
}

void CheckHeaderTarget(const Options& o, const String& target) {
  if (!o.header) return;
  if (target == "-")
    throw UsageError{Sentence<Refusal::HeaderToStandardOutput>()};
  if (IsStream(target))
    throw UsageError{Sentence<Refusal::HeaderToStream>(Shown(target))};
}

void CheckFramesTarget(const Options& o, const String& target) {
  if (!o.frames || (target != "-" && !IsStream(target))) return;
  const String stream = target == "-" ? "standard output" : "the stream " + Shown(target);
  if (o.format == PanelFormat::C)
    throw UsageError{Sentence<Refusal::FramesCToStream>(stream)};
  throw UsageError{Sentence<Refusal::FramesFilesToStream>(PanelFormatExtension(o.format), stream)};
}
