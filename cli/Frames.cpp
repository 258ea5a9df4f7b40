// --frames: every frame of an animation converted on its own.
#include <memory>
#include <optional>

#include "Commands.h"
#include "Converting.h"
#include "Messages.h"
#include "OutputNames.h"
#include "base/SafeSave.h"
#include "codecs/Png.h"
#include "base/Refusals.h"

void WriteFrames(const Options& o, const String& source, TPictureFrames& frames,
                 TOutputWriter& writer, const String& preview, TSafeSaveBatch& outputs,
                 std::vector<String>* report_lines) {
  const std::size_t count = frames.Count();
  writer.BeginFrames(count, outputs);
  std::optional<TApngWriter> animation;
  PreviewDots dots;
  std::optional<TNewFile> preview_file;
  if (!preview.empty())
    Writing(preview, [&] {
      animation.emplace(preview, PreviewWidth, PreviewHeight, count);
      dots = BlankPreview();
      preview_file.emplace(preview);
    });

  TFrameSteps steps(frames, o.conversion.prepare);
  // A canvas the frame left as it was gives the bytes and dots the frame
  // before gave (its still parts are all of it), unless each frame is to
  // be told, painted or checked on its own.
  const bool measured = o.report || o.error_map || o.max_error;
  PanelBytes bytes;
  while (!steps.Done()) {
    const TFrameSteps::Step step = steps.Next();
    const std::size_t i = step.index;
    const std::uint32_t delay_ms = step.delay_ms;
    // The dots of every cell are painted anew; the gaps stay black.
    if (!step.same || measured)
      bytes = Convert(step.frame, o, dots,
                      Watch{source == "-" ? kStdinName : source, static_cast<long>(i),
                            FrameErrorMap(o, i), &steps.Before(), report_lines});
    writer.Frame(i, bytes, delay_ms);
    if (!dots.empty())
      Writing(preview, [&] {
        preview_file->Write(animation->Frame(dots.data(), delay_ms));
      });
  }
  writer.EndFrames();
  if (animation)
    Writing(preview, [&] {
      preview_file->Write(animation->Tail());
      outputs.Add(std::move(*preview_file));
    });
}

void CheckStaleFrames(const Options& o, const String& target, std::size_t count,
                      TSafeSaveBatch& outputs) {
  if (!o.frames || o.format == PanelFormat::C || o.frames_one) return;
  // The folder the frames go into, as the user gave it, rather than a
  // frame's file they never typed.
  CheckFrameFolder(target);
  const std::vector<std::size_t> stale = StaleFrameNumbers(target, count);
  if (stale.empty()) return;
  if (!o.remove_stale_frames)
    throw EWriteError(NamedFrameRuns(target, stale), Sentence<Refusal::StaleFrameFiles>(count));
  for (const std::size_t n : stale) outputs.Remove(FrameFileName(target, n));
}

int ConvertFramesOne(const Options& o, const String& source, const String& target,
                     const String& header, std::vector<Named> names) {
  // The preview's stream, as WritePreview writes it.
  const String preview = !o.preview ? "" : *o.preview == "-" ? "/dev/stdout" : *o.preview;
  TSafeSaveBatch outputs;
  try {
    TInputFile in = OpenInput(source);
    const std::unique_ptr<TPictureFrames> frames = OpenFrames(in, o.conversion);
    const std::unique_ptr<TOutputWriter> writer = OutputWriterFor(o, source, target, header);
    for (const String& file : writer->FrameFiles(frames->Count()))
      names.push_back({"frame file", file, true});
    for (std::size_t i = 0; o.error_map && i < frames->Count(); ++i)
      names.push_back({"--error-map", FrameErrorMap(o, i), true});
    CheckDistinct(names);
    CheckStaleFrames(o, target, frames->Count(), outputs);
    WriteFrames(o, source, *frames, *writer, preview, outputs, nullptr);
  } catch (const EWriteError& e) {
    if (o.preview == "-" && e.FileName == preview) throw EWriteError("standard output", e.Reason);
    throw;
  } catch (const std::bad_alloc&) {
    // The writes name their files themselves; this was the reading.
    throw EReadError(source == "-" ? kStdinName : source, Sentence<Refusal::OutOfMemory>());
  }
  const auto failures = outputs.Commit();
  for (const auto& [file, reason] : failures) Report(file, reason);
  return failures.empty() ? kSuccess : kFailed;
}
