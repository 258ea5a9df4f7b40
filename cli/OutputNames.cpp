#include "OutputNames.h"

#include <algorithm>
#include <string>

#include "Messages.h"
#include "base/Refusals.h"
#include "base/Streams.h"

namespace {

String BaseNameOf(const String& path) { return path.substr(path.find_last_of('/') + 1); }

String FolderOf(const String& path) { return path.substr(0, path.find_last_of('/') + 1); }

}  // namespace

String StemOf(const String& path) { return String(FileStem(path)); }

String HeaderBeside(const String& target) { return FolderOf(target) + StemOf(target) + ".h"; }

String DelaysBeside(const String& target) {
  return FolderOf(target) + StemOf(target) + ".delays";
}

String FrameFileName(const String& target, std::size_t index) {
  const String stem = StemOf(target);
  String number = std::to_string(index);  // below 1,000: at most 3 digits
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
