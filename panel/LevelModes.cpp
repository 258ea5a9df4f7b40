// The table of level modes: each row a name, a few words and the function
// that chooses. The command line's --levels and its help, and the page's
// list, are made from these rows.
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "panel/Quantise.h"
#include "panel/levels/EyeModel.h"
#include "panel/levels/Levels.h"

namespace levels {
// Each mode's function, in its own file of panel/levels/.
void CutLevels(std::span<std::uint32_t>, const LevelContext&);
void RoundLevels(std::span<std::uint32_t>, const LevelContext&);
void DiffuseLevels(std::span<std::uint32_t>, const LevelContext&);
void OrderedLevels(std::span<std::uint32_t>, const LevelContext&);
void BlueNoiseLevels(std::span<std::uint32_t>, const LevelContext&);
void BestLevels(std::span<std::uint32_t>, const LevelContext&);
}  // namespace levels

namespace {

constexpr LevelModeRow kRows[] = {
    {"cut", "the upper 4 bits, as the window (default)", levels::CutLevels},
    {"round", "the nearest level, without dithering", levels::RoundLevels},
    {"diffusion",
     "serpentine error diffusion in linear light, carrying as much error as "
     "the viewing distance makes worth it",
     levels::DiffuseLevels},
    {"ordered", "an 8 x 8 Bayer threshold matrix", levels::OrderedLevels},
    {"blue-noise",
     "a blue-noise threshold mask: no worms, and still parts stay put from "
     "frame to frame",
     levels::BlueNoiseLevels},
    {"best",
     "the least error the eye sees from the viewing distance, refining "
     "diffusion; slower, for a picture converted once",
     levels::BestLevels},
};

constexpr std::size_t kModes = std::size(kRows);

// The modes that code names stand where their names say.
constexpr bool Named(LevelMode mode, std::string_view name) {
  return mode.Index() < kModes && kRows[mode.Index()].name == name;
}
static_assert(Named(LevelMode::Cut, "cut") &&
              Named(LevelMode::Round, "round") &&
              Named(LevelMode::Diffusion, "diffusion") &&
              Named(LevelMode::Ordered, "ordered") &&
              Named(LevelMode::BlueNoise, "blue-noise") &&
              Named(LevelMode::Best, "best"));

template <std::size_t... I>
constexpr std::array<LevelMode, kModes> Modes(std::index_sequence<I...>) {
  return {LevelMode(I)...};
}
constexpr std::array<LevelMode, kModes> kAll =
    Modes(std::make_index_sequence<kModes>());

void CheckSize(std::size_t size, const char* what) {
  if (size != PanelArea)
    throw std::invalid_argument(std::string(what) + ": an area of " +
                                std::to_string(size) + " colours, not " +
                                std::to_string(PanelArea));
}

const LevelModeRow& RowOf(LevelMode mode) {
  if (mode.Index() >= kModes)
    throw std::invalid_argument("not a level mode: " +
                                std::to_string(mode.Index()));
  return kRows[mode.Index()];
}

}  // namespace

const std::span<const LevelModeRow> LevelModeTable = kRows;
const std::span<const LevelMode> AllLevelModes = kAll;

std::string_view LevelModeName(LevelMode mode) { return RowOf(mode).name; }

std::string_view LevelModeSummary(LevelMode mode) {
  return RowOf(mode).summary;
}

std::optional<LevelMode> ParseLevelMode(std::string_view name) {
  for (LevelMode mode : kAll)
    if (LevelModeName(mode) == name) return mode;
  return std::nullopt;
}

std::string LevelModeNames(std::string_view separator) {
  std::string names;
  for (LevelMode mode : kAll) {
    if (!names.empty()) names += separator;
    names += LevelModeName(mode);
  }
  return names;
}

void ChooseLevels(std::span<std::uint32_t> area, LevelMode mode,
                  const LevelContext& context) {
  CheckSize(area.size(), "ChooseLevels");
  const PreviousFrame& previous = context.previous;
  if (!previous.prepared.empty() || !previous.chosen.empty()) {
    CheckSize(previous.prepared.size(), "ChooseLevels' previous frame");
    CheckSize(previous.chosen.size(), "ChooseLevels' previous frame");
  }
  if (const auto& ppd = context.viewing.pixels_per_degree;
      ppd && !(*ppd >= MinPixelsPerDegree && *ppd <= MaxPixelsPerDegree))
    throw std::invalid_argument("ChooseLevels: " + std::to_string(*ppd) +
                                " pixels per degree, outside 10 to 60");
  RowOf(mode).choose(area, context);
}

double PerceivedError(std::span<const std::uint32_t> original,
                      std::span<const std::uint32_t> chosen,
                      const Viewing& viewing) {
  CheckSize(original.size(), "PerceivedError");
  CheckSize(chosen.size(), "PerceivedError");
  return levels::SearchedError(viewing, original, chosen);
}
