#include "PanelPass.h"

#include <algorithm>
#include <stdexcept>
#include <charconv>
#include <cstdio>
#include <limits>
#include <variant>

#include "Preview.h"
#include "base/Refusals.h"
#include "base/ShellWords.h"
#include "base/SysUtils.h"
#include "panel/PanelCompress.h"

namespace {

int Side(std::int64_t side) {
  // A side this long is refused by its reader; the hint need only not wrap.
  return static_cast<int>(
      std::min<std::int64_t>(side, std::numeric_limits<int>::max()));
}

// The quantisers take the positions outside the picture marked by their
// own OutsidePicture, which only they see: the prepared colours have bits
// 24-31 clear, so no colour of a picture can be taken for it.
std::vector<std::uint32_t> Marked(const std::vector<std::uint32_t>& area,
                                  const std::vector<std::uint8_t>& covered) {
  std::vector<std::uint32_t> marked(area.size());
  for (std::size_t p = 0; p < area.size(); ++p)
    marked[p] = covered[p] ? area[p] & 0xFFFFFF : OutsidePicture;
  return marked;
}

void ChooseCoveredLevels(std::vector<std::uint32_t>& area,
                         const std::vector<std::uint8_t>& covered,
                         const PanelOptions& options,
                         FrameMemory* frames = nullptr) {
  for (std::size_t p = 0; p < area.size(); ++p)
    area[p] = covered[p] ? area[p] & 0xFFFFFF : OutsidePicture;
  LevelContext context;
  context.viewing = options.viewing;
  std::vector<std::uint32_t> marked;
  if (frames) {
    marked = area;
    context.previous = {frames->prepared, frames->chosen};
  }
  ChooseLevels(area, options.levels, context);
  if (frames) {
    frames->prepared = std::move(marked);
    frames->chosen = area;
  }
}

}  // namespace

void CheckCropReaches(const TDecodedPicture& picture, const PrepareOptions& options,
                      const std::string& name) {
  const auto* crop = std::get_if<Crop>(&options.placement);
  if (!crop) return;
  const std::int64_t width = picture.Scale > 1 ? picture.Full.Width : picture.Width;
  const std::int64_t height = picture.Scale > 1 ? picture.Full.Height : picture.Height;
  if (crop->x >= width || crop->y >= height)
    throw EReadError(name, Sentence<Refusal::CropOutside>(crop->x, crop->y, width, height));
}

TDecodeHints DecodeHintsFor(std::optional<TPictureSize> size,
                            const PanelOptions& options) {
  CheckPrepareOptions(options.prepare);
  TDecodeHints hints;
  // Without a background alpha is ignored, as it always was: reading it
  // would only cost memory.
  hints.KeepAlpha = options.prepare.background.has_value();
  // A crop reads the panel's area and nothing else.
  if (const Crop* crop = std::get_if<Crop>(&options.prepare.placement)) {
    hints.UsedLeft = crop->x;
    hints.UsedTop = crop->y;
    hints.UsedWidth = PanelWidth;
    hints.UsedHeight = PanelHeight;
  }
  if (size && !std::holds_alternative<Crop>(options.prepare.placement)) {
    const TPictureSize need = SmallestUsefulSize(
        {Side(size->Width), Side(size->Height)}, options.prepare);
    hints.MinWidth = static_cast<int>(need.Width);
    hints.MinHeight = static_cast<int>(need.Height);
  }
  return hints;
}

int ShrinkDenominator(TPictureSize size, const PrepareOptions& options,
                      int max_denominator) {
  const TPictureSize stated{std::max<std::int64_t>(size.Width, 0),
                            std::max<std::int64_t>(size.Height, 0)};
  PanelOptions panel;
  panel.prepare = options;
  return ShrinkDenominator(stated, DecodeHintsFor(stated, panel), max_denominator);
}

void PaintPreview(std::span<const std::uint32_t> levels,
                  std::span<std::uint32_t> preview) {
  if (levels.size() != PanelArea ||
      preview.size() != std::size_t{PreviewWidth} * PreviewHeight)
    throw std::invalid_argument("PaintPreview: spans of the wrong size");
  for (int y = 0; y < PanelHeight; ++y)
    for (int x = 0; x < PanelWidth; ++x) {
      const std::uint32_t dot =
          levels[std::size_t(y) * PanelWidth + x] & QuantiseMask;
      std::uint32_t* cell = preview.data() +
                            std::size_t(PreviewCellHeight * y) * PreviewWidth +
                            PreviewCellWidth * x;
      for (int k = 0; k < PreviewDotHeight; ++k)
        std::fill_n(cell + std::size_t(k) * PreviewWidth, PreviewDotWidth, dot);
    }
}

PanelPass RunPanelPass(const TDecodedPicture& source, const PanelOptions& options,
                       std::span<std::uint32_t> preview, FrameMemory* frames) {
  PanelPass pass;
  if (frames && frames->areas) {
    const PreparedArea& area = frames->areas->Prepare(source, frames->changed);
    pass.prepared = area.colours;
    pass.covered = area.covered;
  } else {
    PreparedArea area = PreparePanelArea(source, options.prepare);
    pass.prepared = std::move(area.colours);
    pass.covered = std::move(area.covered);
  }
  pass.chosen = pass.prepared;
  ChooseCoveredLevels(pass.chosen, pass.covered, options, frames);
  pass.bytes = PackPanelBytes(pass.chosen);
  if (!preview.empty()) PaintPreview(pass.chosen, preview);
  return pass;
}

VisibleError PassVisibleError(const PanelPass& pass, double pixels_per_degree) {
  return MeasureVisibleError(Marked(pass.prepared, pass.covered), pass.chosen,
                             pixels_per_degree);
}

PanelBytes RunPanelPassBytes(const TDecodedPicture& source,
                             const PanelOptions& options,
                             std::span<std::uint32_t> preview) {
  PreparedArea area = PreparePanelArea(source, options.prepare);
  ChooseCoveredLevels(area.colours, area.covered, options);
  if (!preview.empty()) PaintPreview(area.colours, preview);
  return PackPanelBytes(area.colours);
}

std::string PanelOptionsSpelling(const PanelOptions& options,
                                 PanelFormat format) {
  return ShellCommand(PanelOptionsWords(options, format), Shell::Posix);
}

std::vector<std::string> PanelOptionsWords(const PanelOptions& options,
                                           PanelFormat format) {
  std::vector<std::string> out;
  const auto add = [&](std::string_view word) { out.emplace_back(word); };
  if (format != PanelFormat::Text) {
    add("--format");
    add(PanelFormatName(format));
  }
  if (const Crop* crop = std::get_if<Crop>(&options.prepare.placement)) {
    // 0,0 is where every picture starts without the option.
    if (crop->x != 0 || crop->y != 0) {
      add("--crop");
      add(std::to_string(crop->x) + "," + std::to_string(crop->y));
    }
  } else {
    add(std::string("--") +
        std::string(PlacementName(options.prepare.placement)));
  }
  if (options.prepare.background) {
    // Written as #RRGGBB whatever way it was given: one colour, one spelling.
    const std::uint32_t c = *options.prepare.background;
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, c >> 8 & 0xFF,
                  c >> 16 & 0xFF);
    add("--background");
    add(text);
  }
  if (options.levels != LevelMode::Cut) {
    add("--levels");
    add(LevelModeName(options.levels));
  }
  return out;
}

PanelCInfo PanelCInfoOf(std::string_view source_name, std::string spelling) {
  PanelCInfo info;
  info.name = PanelNameFrom(source_name);
  info.source = std::string(
      source_name.substr(source_name.find_last_of('/') + 1));  // npos + 1 == 0
  info.options = std::move(spelling);
  return info;
}

std::string PanelOutput(const PanelPass& pass, const PanelOptions& options,
                        PanelFormat format, std::string_view source_name) {
  // Every form but C is its bytes alone, as the table writes them.
  if (const auto file_of = PanelFormatRowOf(format).file_of) return file_of(pass.bytes);
  return PanelCSourceOf(PanelCInfoOf(source_name, PanelOptionsSpelling(options, format)),
                        {pass.bytes});
}

PanelCInfo PanelCInfoOf(std::string_view source_name, const PanelOptions& options,
                        const PanelOutputOptions& out) {
  std::string spelling = PanelOptionsSpelling(options, PanelFormat::C);
  for (const std::string& word : PanelOutputWords(out, PanelFormat::C)) spelling += " " + word;
  PanelCInfo info = PanelCInfoOf(source_name, std::move(spelling));
  ApplyOutputOptions(info, out);
  return info;
}

std::string PanelOutput(const PanelPass& pass, const PanelOptions& options,
                        const PanelOutputOptions& out, PanelFormat format,
                        std::string_view source_name) {
  if (const std::string why = PanelOutputProblem(out, format); !why.empty())
    throw std::invalid_argument(why);
  if (format == PanelFormat::C)
    return PanelCSourceOf(PanelCInfoOf(source_name, options, out), {pass.bytes});
  if (out.compress) {
    const std::vector<std::uint8_t> data = PanelRleOf(pass.bytes);
    return std::string(data.begin(), data.end());
  }
  return PanelFormatRowOf(format).file_of(pass.bytes);
}

TFrameSteps::TFrameSteps(TPictureFrames& frames, const PrepareOptions& prepare)
    : frames_(frames), count_(frames.Count()) {
  before_.areas = std::make_shared<FramePreparer>(prepare);
}

TFrameSteps::Step TFrameSteps::Next() {
  std::uint32_t delay_ms = 0;
  const TDecodedPicture& frame = frames_.Next(delay_ms);
  const std::size_t index = next_++;
  before_.changed = frames_.Changed();
  return {frame, delay_ms, index, index > 0 && frames_.Unchanged()};
}
