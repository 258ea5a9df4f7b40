// SOURCE [TARGET]: one picture.
#include "Commands.h"
#include "Converting.h"
#include "Messages.h"
#include "OutputNames.h"
#include "base/Refusals.h"
#include "base/SafeSave.h"
#include "base/Text.h"

int ConvertOne(const Options& o) {
  if (o.operands.size() > 2) throw UsageError{Sentence<Refusal::MoreThanOneTarget>()};
  const String& source = o.operands[0];
  const String target = o.operands.size() == 2 ? o.operands[1] : "-";
  RequireName("SOURCE", source);
  RequireName("TARGET", target);
  if (o.preview) RequireName("--preview", *o.preview);
  if (target == "-" && o.preview == "-")
    throw UsageError{Sentence<Refusal::BothToStandardOutput>(WhatIsWritten(o.format))};
  CheckFramesTarget(o, target);
  CheckFramesTargetEnding(o, target);
  CheckHeaderTarget(o, target);
  const String header = o.header ? HeaderBeside(target) : String();
  std::vector<Named> names{{"SOURCE", source, false}};
  // With --frames in text or binary, TARGET only names the frames' files.
  if (!o.frames || o.format == PanelFormat::C) names.push_back({"TARGET", target, true});
  if (o.header) names.push_back({"--header", header, true});
  if (o.preview) names.push_back({"--preview", *o.preview, true});
  if (o.error_map) {
    RequireName("--error-map", *o.error_map);
    if (!EndsText(".png", *o.error_map))
      throw UsageError{Sentence<Refusal::ErrorMapNotPng>(Shown(*o.error_map))};
    if (!o.frames) names.push_back({"--error-map", *o.error_map, true});
  }
  CheckDistinct(names);
  CheckPreviewName(o.preview);
  if (o.frames) return ConvertFramesOne(o, source, target, header, names);

  PanelBytes bytes;
  PreviewDots preview = o.preview ? BlankPreview() : PreviewDots();
  try {
    TInputFile in = OpenInput(source);
    bytes = Convert(ReadSource(in, o.conversion), o, preview,
                    Watch{source == "-" ? kStdinName : source, -1, o.error_map.value_or(""),
                          nullptr, nullptr});
  } catch (const std::bad_alloc&) {
    throw EReadError(source == "-" ? kStdinName : source, Sentence<Refusal::OutOfMemory>());
  }
  TargetOutput out;
  Writing(target == "-" ? "standard output" : target,
          [&] { out = OutputWriterFor(o, source, target, header)->Picture(bytes); });
  if (target == "-") {
    WriteStandardOutput(out.data);
  } else if (o.header) {
    // Neither replaces its file before both are written: a source and a
    // header of different runs might not agree.
    TSafeSaveBatch both;
    Writing(target, [&] { both.Add(target, out.data.data(), out.data.size()); });
    Writing(header, [&] { both.Add(header, out.header.data(), out.header.size()); });
    const auto failures = both.Commit();
    for (const auto& [file, reason] : failures) Report(file, reason);
    if (!failures.empty()) return kFailed;
  } else {
    Writing(target, [&] { SaveToFileSafely(target, out.data.data(), out.data.size()); });
  }
  if (o.preview) WritePreview(*o.preview, preview);
  return kSuccess;
}
