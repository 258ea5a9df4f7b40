// What panel data is written as besides its bytes: the options of the
// output forms (--name, --header, --progmem, --align, --static, --compress,
// --frames, --frames-layout). The command line, its C comment and the web
// page spell and refuse them here, so that a command the page shows is one
// the command line takes, giving the page's bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/PanelFormats.h"

/// One form an animation's frames take: its --frames-layout name, whether
/// it is a C source's (else text's and binary's), and a few words on it.
struct PanelFramesLayoutRow {
  std::string_view name;
  bool c;
  std::string_view summary;
};
/// The layouts, each form's default first: arrays, grid; files, one.
extern const std::span<const PanelFramesLayoutRow> PanelFramesLayoutTable;
/// The layouts of FORMAT's files, as --frames-layout's value names them
/// ("arrays or grid").
std::string PanelFramesLayoutAlternatives(PanelFormat format);

/// The output options as chosen; the defaults are the command line's.
struct PanelOutputOptions {
  std::string name;  // --name; empty for the name made from the source's
  bool header = false, progmem = false, is_static = false;
  unsigned align = 0;  // --align N; 0 without
  bool compress = false;  // --compress rle
  bool frames = false;
  PanelFramesLayout c_layout = PanelFramesLayout::Arrays;
  bool frames_one = false;  // --frames-layout one, for text and binary
};

/// The words of those that apply to FORMAT, each spelt one way only and in
/// the order a C source's comment gives them: --name N, --header,
/// --progmem, --align N, --static (C only), --compress rle (C, binary),
/// --frames, --frames-layout L (unless the format's default). Identifiers
/// and numbers, which no shell needs quoted.
std::vector<std::string> PanelOutputWords(const PanelOutputOptions& o, PanelFormat format);

/// Why the command line refuses these options with FORMAT, as its usage
/// error says it, or empty: --compress with text, an option of C alone
/// with another format, --static with --header.
std::string PanelOutputProblem(const PanelOutputOptions& o, PanelFormat format);

/// INFO with the form these options give a C source: its name (when
/// given), frames and their layout, memory placement and compression.
void ApplyOutputOptions(PanelCInfo& info, const PanelOutputOptions& o);
