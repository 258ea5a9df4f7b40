#include "Choices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/Refusals.h"
#include "panel/PanelOutputOptions.h"
#include "panel/VisibleError.h"

namespace {

// Two decimals at most, without trailing zeros, as the command line's
// messages give numbers: 20.36, 40, 0.3.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

bool TWindowChoices::Designed() const {
  const Crop* crop = std::get_if<Crop>(&Panel.prepare.placement);
  return crop && crop->x == 0 && crop->y == 0 && !Panel.prepare.background &&
         Panel.levels == LevelMode::Cut && Format == PanelFormat::Text && !DistanceCm &&
         !PitchMm;
}

void TWindowChoices::SetViewing(std::optional<double> Cm, std::optional<double> Mm) {
  if (!Cm && !Mm) {
    DistanceCm = PitchMm = std::nullopt;
    Panel.viewing = {};
    return;
  }
  const double cm = Cm.value_or(DefaultViewingDistanceCm), mm = Mm.value_or(DefaultPixelPitchMm);
  const double ppd = PixelsPerDegree(cm, mm);
  if (!(ppd >= MinPixelsPerDegree && ppd <= MaxPixelsPerDegree))
    throw PrepareOptionError(Sentence<Refusal::ViewingOutsideEyeModel>(
        "a " + Number(mm) + " mm pitch seen from " + Number(cm) + " cm", Number(ppd),
        Number(MinPixelsPerDegree), Number(MaxPixelsPerDegree)));
  DistanceCm = Cm;
  PitchMm = Mm;
  Panel.viewing.pixels_per_degree = ppd;
}

std::string TWindowChoices::Spelling() const {
  // The command line's own spelling first (quoted for a shell already),
  // then what only a C source has, in the order the command line's C
  // comment gives them: an identifier and numbers, which need no quotes.
  std::string out = PanelOptionsSpelling(Panel, Format);
  const std::string only_c = CSpelling();
  if (!out.empty() && !only_c.empty()) out += ' ';
  return out + only_c;
}

std::string TWindowChoices::CSpelling() const {
  PanelOutputOptions o;
  o.name = Name;
  o.header = Header;
  o.progmem = Progmem;
  o.align = Align;
  o.is_static = Static;
  std::string out;
  for (const std::string& word : PanelOutputWords(o, Format)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string TWindowChoices::CommandLine(const std::string& Source,
                                        const std::string& Target) const {
  // Each word quoted as a shell needs it: "#RRGGBB" would start a comment.
  // Appended, not added up: GCC 12 warns falsely of " " + string.
  std::string out = "panelconv";
  const auto add = [&](const std::string& word) { out.append(1, ' ').append(word); };
  for (const std::string& word : PanelOptionsWords(Panel, Format)) add(ShellWord(word));
  if (const std::string only_c = CSpelling(); !only_c.empty()) add(only_c);
  if (DistanceCm) add("--viewing-distance " + Number(*DistanceCm));
  if (PitchMm) add("--pixel-pitch " + Number(*PitchMm));
  // A name that starts with - would be taken for an option.
  if (Source.starts_with('-') || Target.starts_with('-')) add("--");
  add(Source.empty() ? std::string("SOURCE") : ShellWord(Source));
  add(Target.empty() ? std::string("TARGET") : ShellWord(Target));
  return out;
}

std::string TWindowChoices::HeaderFor(const std::string& Target) const {
  if (Format != PanelFormat::C || !Header || Target.empty()) return {};
  const std::filesystem::path path(Target);
  return (path.parent_path() / std::string(FileStem(Target))).string() + ".h";
}

PanelCInfo TWindowChoices::CInfo(const std::string& Source) const {
  PanelCInfo info = PanelCInfoOf(Source, Spelling());
  if (!Name.empty()) info.name = Name;
  info.progmem = Progmem;
  info.align = Align;
  info.is_static = Static;
  return info;
}

std::string ShellWord(const std::string& Word) {
  const bool plain =
      !Word.empty() && Word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-+=.,/:@%#") == std::string::npos &&
      Word.front() != '#';
  if (plain) return Word;
  std::string out = "'";
  for (const char c : Word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
