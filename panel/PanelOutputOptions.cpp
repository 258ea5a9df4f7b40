#include "PanelOutputOptions.h"

#include <utility>

#include "PanelCompress.h"
#include "base/Refusals.h"

namespace {

constexpr PanelFramesLayoutRow kLayoutRows[] = {
    {"arrays", true, "an array a frame, NAME_000, NAME_001, ..., and the table NAME[FRAMES] of pointers"},
    {"grid", true, "one array NAME[FRAMES][9849], too large an object for 8- and 16-bit targets"},
    {"files", false, "a file a frame, STEM-000, STEM-001, ..."},
    {"one", false, "every frame into the one file in order, their delays into STEM.delays"},
};

}  // namespace

const std::span<const PanelFramesLayoutRow> PanelFramesLayoutTable = kLayoutRows;

std::string PanelFramesLayoutAlternatives(PanelFormat format) {
  std::vector<std::string_view> names;
  for (const PanelFramesLayoutRow& row : PanelFramesLayoutTable)
    if (row.c == (format == PanelFormat::C)) names.push_back(row.name);
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(names[i]);
  return out;
}

std::vector<std::string> PanelOutputWords(const PanelOutputOptions& o, PanelFormat format) {
  std::vector<std::string> words;
  const bool c = format == PanelFormat::C;
  if (c) {
    if (!o.name.empty()) words.insert(words.end(), {"--name", o.name});
    if (o.header) words.emplace_back("--header");
    if (o.progmem) words.emplace_back("--progmem");
    if (o.align) words.insert(words.end(), {"--align", std::to_string(o.align)});
    if (o.is_static) words.emplace_back("--static");
  }
  if (o.compress && format != PanelFormat::Text) words.insert(words.end(), {"--compress", "rle"});
  if (o.frames) {
    words.emplace_back("--frames");
    if (c && o.c_layout != PanelFramesLayout::Arrays)
      words.insert(words.end(), {"--frames-layout", std::string(PanelFramesLayoutName(o.c_layout))});
    if (!c && o.frames_one) words.insert(words.end(), {"--frames-layout", "one"});
  }
  return words;
}

std::string PanelOutputProblem(const PanelOutputOptions& o, PanelFormat format) {
  if (o.compress && format == PanelFormat::Text) return Sentence<Refusal::CompressNotText>();
  const std::pair<bool, const char*> c_only[] = {
      {!o.name.empty(), "--name"}, {o.header, "--header"}, {o.progmem, "--progmem"},
      {o.align != 0, "--align"},   {o.is_static, "--static"},
  };
  for (const auto& [given, option] : c_only)
    if (given && format != PanelFormat::C) return Sentence<Refusal::OnlyWithFormatC>(option);
  if (o.is_static && o.header) return Sentence<Refusal::StaticWithHeader>();
  return {};
}

void ApplyOutputOptions(PanelCInfo& info, const PanelOutputOptions& o) {
  if (!o.name.empty()) info.name = o.name;
  info.animated = o.frames;
  info.layout = o.c_layout;
  info.progmem = o.progmem;
  info.align = o.align;
  info.is_static = o.is_static;
  info.compressed = o.compress;
}
