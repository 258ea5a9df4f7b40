// --decode TEXT: panel data read back into a picture and its preview.
#include <algorithm>
#include <string>

#include "Commands.h"
#include "Converting.h"
#include "Messages.h"
#include "codecs/Formats.h"
#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"
#include "base/SafeSave.h"
#include "base/Refusals.h"
#include "base/Streams.h"

namespace {

// Panel data as long as a writer makes it, and one byte more to tell a
// longer file, without reading on through an endless stream: binary data
// is 9,849 bytes, a text (starting "0x") 49,379, and only a C source
// (starting "/*", or '#' to be told why it is refused) may hold up to
// 1,000 frames.
std::string ReadPanelData(TInputFile& in) {
  std::string bytes(PanelBytesSize + 1, '\0');
  bytes.resize(in.Read(bytes.data(), bytes.size()));
  if (bytes.size() <= PanelBytesSize) return bytes;
  // Compressed data kept raw is its method byte and the 9,849 bytes.
  if (bytes[0] == '\0') {
    char more;
    if (in.Read(&more, 1) == 0) return bytes;
  }
  const bool text = bytes.starts_with("0x");
  if (!text && !bytes.starts_with("/*") && !bytes.starts_with("#"))
    throw EReadError(in.Name(),
                     Sentence<Refusal::DataAtOffset>(
                         PanelBytesSize, Sentence<Refusal::NotPanelDataLonger>(PanelBytesSize)));
  const std::size_t most = (text ? PanelTextSize : PanelDataMaxFileSize) + 1;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (bytes.size() < most) {
    const std::size_t had = bytes.size();
    bytes.resize(std::min(had + kChunk, most));
    const std::size_t got = in.Read(bytes.data() + had, bytes.size() - had);
    bytes.resize(had + got);
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace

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
    DecodedPanel panel;
    try {
      panel = DecodePanelData(ReadPanelData(in));
    } catch (const PanelDataError& e) {
      throw EReadError(in.Name(), e.what());
    }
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
