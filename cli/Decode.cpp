// --decode TEXT: panel data read back into a picture and its preview.
#include <algorithm>
#include <string>

#include "Commands.h"
#include "Converting.h"
#include "Messages.h"
#include "codecs/Formats.h"
#include "conversion/PanelDataFile.h"
#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"
#include "base/SafeSave.h"
#include "base/Refusals.h"
#include "base/Streams.h"

int WriteDecoderSource(const String& dir) {
  RequireName("--decoder-source", dir);
  TSafeSaveBatch both;
  for (const auto& [name, text] : {std::pair{"panelconv_decode.h", PanelDecoderHeader()},
                                   std::pair{"panelconv_decode.c", PanelDecoderSource()}}) {
    const String file = dir + "/" + name;
    // Clang before 16 cannot capture a structured binding: the text by name.
    const auto& source = text;
    Writing(file, [&] { both.Add(file, source.data(), source.size()); });
  }
  const auto failures = both.Commit();
  for (const auto& [file, reason] : failures) Report(file, reason);
  return failures.empty() ? kSuccess : kFailed;
}

int Decode(const Options& o) {
  // It reads what they made; it takes none of them itself.
  if (!o.conversion_given.empty())
    throw UsageError{Sentence<Refusal::NotForDecode>(o.conversion_given.front())};
  if (o.format_given)
    throw UsageError{Sentence<Refusal::FormatNotForDecode>()};
  if (o.name) throw UsageError{Sentence<Refusal::NotForDecode>("--name")};
  if (o.header) throw UsageError{Sentence<Refusal::NotForDecode>("--header")};
  if (o.frames) throw UsageError{Sentence<Refusal::NotForDecode>("--frames")};
  if (o.operands.size() != 1) throw UsageError{Sentence<Refusal::DecodeTakesOne>()};
  if (!o.output && !o.preview) throw UsageError{Sentence<Refusal::DecodeNeedsOutput>()};
  RequireName("TEXT", o.operands[0]);
  if (o.output) RequireName("-o", *o.output);
  if (o.preview) RequireName("--preview", *o.preview);
  std::vector<Named> names{{"TEXT", o.operands[0], false}};
  if (o.output) names.push_back({"-o", *o.output, true});
  if (o.preview) names.push_back({"--preview", *o.preview, true});
  CheckDistinct(names);
  // Standard output and other streams take a PNG, as --preview - does,
  // unless the stream's name says a format.
  const bool to_stdout = o.output == "-";
  const bool to_stream = o.output && (to_stdout || IsStream(*o.output));
  const PictureFormat* format =
      !o.output ? nullptr
      : to_stream && !WritableFormatOf(*o.output) ? WritableFormatOf(".png")
                                                   : WritableFormatOf(*o.output);
  if (o.output && !format)
    throw UsageError{Sentence<Refusal::DecodedPictureFormat>(WritableExtensions(), Shown(*o.output))};
  CheckPreviewName(o.preview);

  PanelBytes bytes;
  {
    TInputFile in = OpenInput(o.operands[0]);
    const DecodedPanel panel = ReadPanelDataFile(in);
    // Of an animation its first frame, as a picture's first frame is taken
    // when no frames are asked for.
    bytes = panel.frames.front();
  }
  // The picture and the preview both start from the bytes: each channel
  // level k as k x 17, and its dot as the pass paints it.
  const std::vector<TColor> colours = UnpackPanelBytes(bytes);
  if (o.output) {
    const String file = to_stdout ? "/dev/stdout" : *o.output;
    Writing(to_stdout ? "standard output" : file, [&] {
      try {
        format->write(file, colours.data(), PanelWidth, PanelHeight);
      } catch (const EFileError& e) {
        if (!to_stdout) throw;
        throw EWriteError("standard output", e.Reason);
      }
    });
  }
  if (o.preview) {
    PreviewDots preview;
    Writing(*o.preview, [&] {
      preview = BlankPreview();
      PaintPreview(colours, preview);
    });
    WritePreview(*o.preview, preview);
  }
  return kSuccess;
}
