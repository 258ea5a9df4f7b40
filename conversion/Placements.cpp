#include "Placements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

#include "base/Refusals.h"
#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

template <class Kind>
Placement Plain(std::string_view) {
  return Kind{};
}

Placement CropAt(std::string_view value) { return ParseCrop(value); }

constexpr PlacementRow kPlacements[] = {
    {"crop", "X,Y", "the panel shows the source from its pixel X,Y on, as it is", CropAt},
    {"fit", "",
     "the whole picture, scaled to fit, centred, with bars of background beside it or above "
     "and below",
     Plain<Fit>},
    {"fill", "",
     "the whole panel covered, the picture scaled, centred and cut at the sides or at top and "
     "bottom",
     Plain<Fill>},
    {"stretch", "", "the picture scaled to exactly 98 x 67", Plain<Stretch>},
};
static_assert(std::size(kPlacements) == std::variant_size_v<Placement>,
              "a row for each placement");

constexpr NamedColourRow kNamedColours[] = {
    {"black", 0x000000},  {"silver", 0xC0C0C0}, {"gray", 0x808080},   {"white", 0xFFFFFF},
    {"maroon", 0x800000}, {"red", 0xFF0000},    {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
    {"green", 0x008000},  {"lime", 0x00FF00},   {"olive", 0x808000},  {"yellow", 0xFFFF00},
    {"navy", 0x000080},   {"blue", 0x0000FF},   {"teal", 0x008080},   {"aqua", 0x00FFFF},
    {"grey", 0x808080, true},
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t FromRgb(std::uint32_t rgb) {
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

}  // namespace

const std::span<const PlacementRow> PlacementTable = kPlacements;
const std::span<const NamedColourRow> NamedColourTable = kNamedColours;

const PlacementRow* PlacementNamed(std::string_view name) {
  for (const PlacementRow& row : kPlacements)
    if (row.name == name) return &row;
  return nullptr;
}

std::string_view PlacementName(const Placement& placement) {
  return kPlacements[placement.index()].name;
}

Crop ParseCrop(std::string_view text) {
  const auto bad = [&] { return PrepareOptionError(Sentence<Refusal::NotACropOffset>(text)); };
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) throw bad();
  const auto number = [&](std::string_view digits) {
    int value = 0;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') throw bad();
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) throw bad();
    return value;
  };
  return {number(text.substr(0, comma)), number(text.substr(comma + 1))};
}

std::string NamedColourList(std::string_view last) {
  std::vector<std::string_view> names;
  for (const NamedColourRow& row : kNamedColours)
    if (!row.alias) names.push_back(row.name);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (i + 1 == names.size() && !last.empty())
        list.append(" ").append(last).append(" ");
      else
        list.append(", ");
    }
    list.append(names[i]);
  }
  return list;
}

std::uint32_t ParseColour(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() == 6) {
    std::uint32_t rgb = 0;
    bool hex = true;
    for (char c : digits) {
      const int v = HexValue(c);
      hex = hex && v >= 0;
      rgb = rgb << 4 | static_cast<std::uint32_t>(std::max(v, 0));
    }
    if (hex) return FromRgb(rgb);
  }
  for (const NamedColourRow& named : kNamedColours)
    if (SameText(text, named.name)) return FromRgb(named.rgb);
  throw PrepareOptionError(Sentence<Refusal::NotAColour>(text, NamedColourList()));
}
