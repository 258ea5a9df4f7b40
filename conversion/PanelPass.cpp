#include "PanelPass.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "Conversion.h"

namespace {

int Side(std::uint32_t side) {
  // A side this long is refused by its reader; the hint need only not wrap.
  return static_cast<int>(
      std::min<std::uint32_t>(side, std::numeric_limits<int>::max()));
}

// The window's Convert pass over CHOSEN levels as a bitmap of the panel's
// size: the pass reads it as it reads the window's source, and its mask
// keeps every level as it is.
void ConvertChosen(std::vector<std::uint32_t> chosen, PanelText& text, TBitmap* preview) {
  TBitmap area;
  area.Assign(PanelWidth, PanelHeight, std::move(chosen));
  ConvertPicture(area.Canvas, preview ? preview->GetCanvas() : nullptr, text);
}

}  // namespace

SourcePicture SourceOf(const TDecodedPicture& picture) {
  return {picture.Width, picture.Height, picture.Pixels, picture.HasAlpha};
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
    const PictureSize need = SmallestUsefulSize(
        {Side(size->Width), Side(size->Height)}, options.prepare);
    hints.MinWidth = need.width;
    hints.MinHeight = need.height;
  }
  return hints;
}

PanelPass RunPanelPass(const SourcePicture& source, const PanelOptions& options,
                       PanelText& text, TBitmap* preview) {
  PanelPass pass;
  pass.prepared = PreparePanelArea(source, options.prepare);
  pass.chosen = pass.prepared;
  ChooseLevels(pass.chosen, options.levels);
  ConvertChosen(pass.chosen, text, preview);
  pass.bytes = PanelBytesOf(text);
  return pass;
}

void RunPanelPassText(const SourcePicture& source, const PanelOptions& options,
                      PanelText& text, TBitmap* preview) {
  std::vector<std::uint32_t> area = PreparePanelArea(source, options.prepare);
  ChooseLevels(area, options.levels);
  ConvertChosen(std::move(area), text, preview);
}

PanelPass RunPanelPass(const SourcePicture& source,
                       const PanelOptions& options) {
  PanelText text;
  return RunPanelPass(source, options, text);
}

std::string PanelOptionsSpelling(const PanelOptions& options,
                                 PanelFormat format) {
  std::string out;
  const auto add = [&](std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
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
  switch (format) {
    case PanelFormat::Text:
      return PanelTextOf(pass.bytes);
    case PanelFormat::Binary:
      return std::string(PanelBinaryOf(pass.bytes));
    case PanelFormat::C:
      return PanelCSourceOf(
          PanelCInfoOf(source_name, PanelOptionsSpelling(options, format)),
          {pass.bytes});
  }
  throw std::invalid_argument("panel output: unknown format");
}

Crop ParseCrop(std::string_view text) {
  const auto bad = [&] {
    // Appended, not added up: GCC 12 warns falsely of "\"" + string.
    std::string message = "\"";
    message.append(text).append(
        "\" is not a crop offset: give X,Y, two whole numbers from 0");
    return PrepareOptionError(message);
  };
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) throw bad();
  const auto number = [&](std::string_view digits) {
    int value = 0;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
      throw bad();
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
      throw bad();
    return value;
  };
  return {number(text.substr(0, comma)), number(text.substr(comma + 1))};
}

std::string_view PlacementName(const Placement& placement) {
  static constexpr std::string_view kNames[] = {"crop", "fit", "fill",
                                                "stretch"};
  return kNames[placement.index()];
}
