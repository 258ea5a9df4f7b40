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

std::unique_ptr<TBitmap> Convert(const TDecodedPicture& picture, const PanelOptions& options,
                                 bool with_preview, PanelText& text) {
  auto preview = with_preview ? std::make_unique<TBitmap>(PreviewWidth, PreviewHeight) : nullptr;
  RunPanelPassText(SourceOf(picture), options, text, preview.get());
  return preview;
}

void WritePreview(const String& file, const TBitmap& preview) {
  Writing(file, [&] {
    if (file != "-") return WritePng(file, preview.ScanLines(), preview.Width, preview.Height);
    try {
      WritePng("/dev/stdout", preview.ScanLines(), preview.Width, preview.Height);
    } catch (const EFileError& e) {
      throw EWriteError("standard output", e.Reason);
    }
  });
}
