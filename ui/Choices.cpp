#include "Choices.h"

#include <algorithm>
#include <filesystem>

bool TWindowChoices::Designed() const {
  const Crop* crop = std::get_if<Crop>(&Panel.prepare.placement);
  return crop && crop->x == 0 && crop->y == 0 && !Panel.prepare.background &&
         Panel.levels == LevelMode::Cut && Format == PanelFormat::Text;
}

std::string TWindowChoices::Spelling() const {
  // The command line's own spelling first, then what only a C source has,
  // in the order the command line's C comment gives them.
  std::string out = PanelOptionsSpelling(Panel, Format);
  const auto add = [&](const std::string& word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  if (Format == PanelFormat::C) {
    if (!Name.empty()) add("--name " + Name);
    if (Header) add("--header");
  }
  return out;
}

std::string TWindowChoices::CommandLine(const std::string& Source,
                                        const std::string& Target) const {
  // Each word quoted as a shell needs it: "#RRGGBB" would start a comment.
  // Appended, not added up: GCC 12 warns falsely of " " + string.
  std::string out = "panelconv";
  const auto add = [&](const std::string& word) { out.append(1, ' ').append(word); };
  const std::string options = Spelling();
  for (std::size_t at = 0; at < options.size();) {
    const std::size_t end = std::min(options.find(' ', at), options.size());
    add(ShellWord(options.substr(at, end - at)));
    at = end + 1;
  }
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
