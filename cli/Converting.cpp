#include "Converting.h"

#include "Messages.h"
#include "codecs/Formats.h"
#include "codecs/Png.h"
#include "OutputNames.h"
#include "base/Refusals.h"

#include <algorithm>
#include <variant>
#include <cstdio>

TDecodedPicture ReadSource(TInputFile& in, const TPictureProbe& probe,
                           const PanelOptions& options) {
  return ReadPicture(in, probe, DecodeHintsFor(probe.Size, options));
}

TDecodedPicture ReadSource(TInputFile& in, const PanelOptions& options) {
  return ReadSource(in, ProbePicture(in), options);
}

std::unique_ptr<TPictureFrames> OpenFrames(TInputFile& in, const PanelOptions& options) {
  const TPictureProbe probe = ProbePicture(in);
  return OpenPictureFrames(in, probe, DecodeHintsFor(probe.Size, options));
}

PreviewDots BlankPreview() {
  return PreviewDots(std::size_t{PreviewWidth} * PreviewHeight, clBlack);
}

PanelBytes Convert(const TDecodedPicture& picture, const PanelOptions& options,
                   std::span<std::uint32_t> preview) {
  return RunPanelPassBytes(picture, options, preview);
}

namespace {

// A heat map of the visible error, one pixel a position: black where none
// is seen, through red and yellow to white at 6 and more (CIEDE2000; about
// 1 is just noticeable side by side, 6 plainly another colour); outside
// the picture dark blue.
void WriteErrorMap(const String& file, const VisibleError& error,
                   const std::vector<std::uint8_t>& covered) {
  std::vector<std::uint32_t> pixels(PanelArea);
  for (std::size_t p = 0; p < PanelArea; ++p) {
    if (!covered[p]) {
      pixels[p] = 0x402000;  // 0x00BBGGRR
      continue;
    }
    const double t = std::min(1.0, error.at[p] / 6.0) * 3;
    const auto part = [](double v) {
      return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
    };
    pixels[p] = part(t) | part(t - 1) << 8 | part(t - 2) << 16;
  }
  Writing(file, [&] { WritePng(file, pixels.data(), PanelWidth, PanelHeight); });
}

}  // namespace

String FrameErrorMap(const Options& o, std::size_t index) {
  return o.error_map ? FrameFileName(*o.error_map, index) : String();
}

PanelBytes Convert(const TDecodedPicture& picture, const Options& o,
                   std::span<std::uint32_t> preview, const Watch& watch) {
  CheckCropReaches(picture, o.conversion.prepare, watch.name);
  const bool measured = o.report || !watch.error_map.empty() || o.max_error;
  if (!measured && !watch.frames) return Convert(picture, o.conversion, preview);
  // The frame before, as the still positions are counted against it.
  FrameMemory before;
  if (watch.frames && o.report) before = *watch.frames;
  const PanelPass pass = RunPanelPass(picture, o.conversion, preview, watch.frames);
  if (!measured) return pass.bytes;

  const VisibleError error = PassVisibleError(pass, o.report_ppd);
  const String name = watch.frame < 0 ? watch.name : watch.name + "#" + std::to_string(watch.frame);
  if (o.report) {
    char figures[96];
    std::snprintf(figures, sizeof figures, "mean=%.2f p95=%.2f ppd=%s", error.mean, error.p95,
                  FormattedNumber(o.report_ppd).c_str());
    String line = "panelconv: report: " + Shown(name) + ": " + figures;
    if (!before.prepared.empty()) {
      // Still: in the picture in both frames with the same colour.
      std::size_t still = 0, changed = 0;
      for (std::size_t p = 0; p < PanelArea; ++p) {
        const std::uint32_t was = before.prepared[p], is = watch.frames->prepared[p];
        if (was == OutsidePicture || is == OutsidePicture || was != is) continue;
        ++still;
        changed += before.chosen[p] != watch.frames->chosen[p];
      }
      char share[48];
      std::snprintf(share, sizeof share, " still-changed=%.2f%%",
                    still ? 100.0 * static_cast<double>(changed) / static_cast<double>(still) : 0.0);
      line += share;
    }
    if (watch.lines)
      watch.lines->push_back(line);
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (!watch.error_map.empty()) WriteErrorMap(watch.error_map, error, pass.covered);
  if (o.max_error && error.mean > *o.max_error) {
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.2f", error.mean);
    throw EReadError(name, Sentence<Refusal::VisibleErrorAbove>(mean, FormattedNumber(*o.max_error)));
  }
  return pass.bytes;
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
