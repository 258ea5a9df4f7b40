#include "Converting.h"

#include "Messages.h"
#include "codecs/Formats.h"
#include "codecs/Png.h"

TDecodedPicture ReadSource(TInputFile& in, const PanelOptions& options) {
  return ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), options));
}

std::unique_ptr<TPictureFrames> OpenFrames(TInputFile& in, const PanelOptions& options) {
  return OpenPictureFrames(in, DecodeHintsFor(PeekPictureSize(in), options));
}

PreviewDots BlankPreview() {
  return PreviewDots(std::size_t{PreviewWidth} * PreviewHeight, clBlack);
}

PanelBytes Convert(const TDecodedPicture& picture, const PanelOptions& options,
                   std::span<std::uint32_t> preview) {
  return RunPanelPassBytes(SourceOf(picture), options, preview);
}

void WritePreview(const String& file, const PreviewDots& preview) {
  Writing(file, [&] {
    if (file != "-") return WritePng(file, preview.data(), PreviewWidth, PreviewHeight);
    try {
      WritePng("/dev/stdout", preview.data(), PreviewWidth, PreviewHeight);
    } catch (const EFileError& e) {
      throw EWriteError("standard output", e.Reason);
    }
  });
}
