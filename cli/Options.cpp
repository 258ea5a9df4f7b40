#include "Options.h"

#include "panel/PanelCompress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <string>
#include <string_view>

#include "base/Limits.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"
#include "base/Text.h"
#include "codecs/Formats.h"
#include "panel/VisibleError.h"

namespace {

// Greedy word wrap: the first line after First, the others indented by
// Indent, none longer than Width: the help's widest line, or its option
// column's.
constexpr std::size_t kHelpWidth = 76, kOptionWidth = 74;
String Wrapped(std::string_view text, const String& first, std::size_t indent,
               std::size_t width = kHelpWidth) {
  String wrapped, line = first;
  bool line_empty = true;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!line_empty && line.size() + 1 + word.size() > width) {
      wrapped += line + "\n";
      line = String(indent, ' ');
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += word;
    line_empty = false;
    start = end + 1;
  }
  return wrapped + line + "\n";
}

// The formats as the help names them: a name that does not say its files'
// ending has it beside it ("bitmap (.bmp)").
String ReadFormats() {
  std::vector<String> names;
  for (const PictureFormat* f : FormatsByName()) {
    String name(f->name);
    bool said = false;
    for (const std::string_view ending : f->extensions)
      said = said || SameText(ending.substr(1), f->name);
    if (!said && !f->extensions.empty())
      name += " (" + String(f->extensions.front()) + ")";
    names.push_back(name);
  }
  return JoinedList(names, "or");
}

// The formats whose pictures may be animations, by name: "GIF or WebP".
String AnimatedFormats() {
  std::vector<String> names;
  for (const PictureFormat* f : FormatsByName())
    if (f->open_frames) names.emplace_back(f->name);
  return JoinedList(names, "or");
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The formats as the subject of a sentence, "Bitmaps and PNG": a name in
// lower case is a kind of file, and takes the plural; one in capitals is a
// format's own name.
String FormatsAlike() {
  std::vector<String> names;
  for (const PictureFormat* f : FormatsByName()) {
    String name(f->name);
    if (!name.empty() && IsLower(name[0])) name += 's';
    names.push_back(name);
  }
  String list = JoinedList(names, "and");
  if (!list.empty() && IsLower(list[0])) list[0] = static_cast<char>(list[0] - 'a' + 'A');
  return list;
}

// The help between the generated paragraphs.
constexpr char kUsage[] = R"(Usage: panelconv [OPTION]... SOURCE [TARGET]
       panelconv [OPTION]... -o DIR SOURCE...
       panelconv --decode TEXT -o PICTURE [--preview PREVIEW.png]
       panelconv --decode TEXT --preview PREVIEW.png

)";
constexpr char kOperands[] = R"(
  SOURCE             the picture; - reads standard input
  TARGET             the panel data to write; omitted or - writes standard
                     output; a stream (/dev/stdout, a device, FIFO or
                     socket) is written straight into
  -o, --output DIR   convert every SOURCE into DIR/NAME.txt (.c or .bin as
                     --format says), NAME being the source's name without
                     its extension; a bad source is reported and the others
                     are still converted
  -j, --jobs N       with -o: convert at most N sources at once; by default
                     as many as the CPUs the program may run on
      --preview PREVIEW.png
                     also write the 392 x 335 dot preview, as the window
                     paints it; - writes it to standard output
      --decode TEXT  read panel data back: a text, C source or binary data,
                     told by its content (of an animation, its first
                     frame); - reads standard input:
)";
constexpr char kInformation[] = R"(  -h, --help         show this help and exit
      --version      show the version and exit

)";
// The options that place the picture, choose its levels and pick the
// output's form. The level modes' lines are made from the list of modes.
// The placements' lines are made from their table, the level modes' from
// theirs, the colours and the output formats from theirs.
constexpr char kPlacing[] = "Placing the picture (one of these; the default is --crop 0,0):\n";
constexpr char kPlacingNote[] =
    "--fit and --fill keep the aspect ratio; all three resample in linear light.";
constexpr char kBackground[] =
    "composite the picture's alpha over COLOUR, in linear light; the same colour fills the "
    "bars of --fit and wherever the picture does not reach. Without it alpha is ignored and "
    "those places are written as 0 digits, as the window writes them. COLOUR is #RRGGBB, "
    "RRGGBB or ";
constexpr char kLevels[] = R"(
Choosing each channel's level (the panel shows 16 a channel):
      --levels MODE  one of:
)";
constexpr char kViewing[] = R"(
How the panel is seen, which diffusion and best dither for, and what the
visible error is measured at: pixels per degree of the eye's view, which is
distance x tan(1 degree) / pitch. Without these options best dithers for
15 to 30 pixels per degree as a whole, and the error is measured at the
default of a hand-held device, 0.3 mm pixels seen from 35 cm (20.36).
      --viewing-distance CM
                     the distance the panel is seen from, in cm (decimal)
      --pixel-pitch MM
                     the distance between pixel centres in mm, as the
                     panel's datasheet gives it (its active area's width
                     over 98); either alone keeps the other's default
      --pixels-per-degree N
                     N itself, instead of the two; 10 to 60
      --report       print on standard error one line a picture or frame:
                     "panelconv: report: NAME[#FRAME]: mean=M p95=P ppd=N"
                     with " still-changed=S%" for a frame after the first;
                     M and P the mean and 95th percentile of the visible
                     error (S-CIELAB CIEDE2000 against the picture placed)
      --error-map FILE.png
                     paint where that error is: black none, red, yellow,
                     white 6 and more; with --frames FILE-NNN.png
      --max-error X  a picture, or any frame, whose mean is above X fails
                     as a bad source does: its target is left as it was
)";
constexpr char kOutput[] = R"(
Writing the panel data:
      --format FORMAT
)";
constexpr char kOutputOptions[] = R"(      --name IDENT   with --format c: the array's name; by default the
                     source's name made an identifier ("My Logo.png" gives
                     My_Logo, "2024.png" img_2024, standard input panel)
      --header       with --format c: also write its declarations to
                     STEM.h beside TARGET, STEM being TARGET's name without
                     its extension
      --progmem      with --format c: the data in program memory on AVR and
                     ESP8266 (PROGMEM, read with pgm_read_byte; past 64 KiB
                     of frames on AVR, __memx pointers, in C)
      --align N      with --format c: every array on an N-byte boundary, N a
                     power of two up to 64 (GCC, Clang and MSVC; none on
                     SDCC's 8-bit targets)
      --static       with --format c: static arrays in one file, to be
                     #included by the one file that uses them; no --header
      --compress rle with --format c or binary: each picture compressed
                     in runs of pixel pairs and rows kept from the row above,
                     decoded a row at a time by the decoder that
                     --decoder-source writes (raw where that is no smaller);
                     in C an array a frame, NAME_BYTES (NAME_000_BYTES, ...
                     for frames) its size, with --frames-layout arrays only
      --decoder-source DIR
                     write that decoder, panelconv_decode.c and .h (C89, no
                     allocation), into DIR, and do nothing else
      --frames-layout LAYOUT
                     with --frames: for c, arrays (the default: NAME_000,
                     NAME_001, ... and the table NAME[FRAMES] of pointers) or
                     grid (NAME[FRAMES][9849]); for text and binary, files
                     (the default: a file a frame) or one (every frame into
                     TARGET in order, their delays into STEM.delays, a number
                     of milliseconds a line)
      --remove-stale-frames
                     with --frames in text or binary: remove the frame files
                     an earlier animation left past the new frames
                     (STEM-NNN.EXT numbered from FRAMES on), together with
                     the new frames' writing; without it they are refused
                     before anything is written
)";
constexpr char kClosing[] = R"(
A file with other hard links, or in a folder that may not be written, is
written in place instead, once the room for it is reserved. No output may be
the same file as another output or as a source.

Exit status: 0 success, 1 a source or target failed, 2 bad usage.

Examples:
  panelconv logo.bmp logo.txt --preview logo-preview.png
  panelconv -o build/panel art/*.bmp
  panelconv --decode logo.txt -o check.png
  panelconv --fill --levels diffusion photo.png photo.txt
  panelconv --fit --background black --format c --header logo.png logo.c
  panelconv --frames --fit --format c --header spinner.gif spinner.c
)";

// An option's first line: its name (and value) in the option column, or
// alone on its line when too wide for it.
String OptionLines(const String& option, std::string_view summary) {
  // Appended, not added up: GCC 12 warns falsely of "..." + string.
  String first(6, ' ');
  first += option;
  if (first.size() + 1 > 21) return first + "\n" + Wrapped(summary, String(21, ' '), 21, kOptionWidth);
  first.resize(21, ' ');
  return Wrapped(summary, first, 21, kOptionWidth);
}

String PlacementLines() {
  String lines;
  for (const PlacementRow& row : PlacementTable) {
    String option("--");
    option += row.name;
    if (!row.value.empty()) option.append(" ").append(row.value);
    lines += OptionLines(option, row.summary);
  }
  lines += Wrapped(kPlacingNote, String(21, ' '), 21, kOptionWidth);
  return lines + OptionLines("--background COLOUR", kBackground + NamedColourList("or") + ".");
}

// "text: ...; c: ...; binary: ...".
String FormatLines() {
  String formats;
  for (const PanelFormatRow& row : PanelFormatTable)
    formats.append(formats.empty() ? "" : "; ").append(row.name).append(": ").append(row.summary);
  return Wrapped(formats, String(21, ' '), 21, kOptionWidth);
}

String LevelModeLines() {
  String lines;
  for (const LevelMode mode : AllLevelModes) {
    String first(21, ' ');
    first += LevelModeName(mode);
    first.resize(std::max<std::size_t>(first.size() + 1, 33), ' ');
    lines += Wrapped(LevelModeSummary(mode), first, 33);
  }
  return lines;
}

// "a", "a or b", "a, b or c" of a list of names.
template <class List, class Name>
String Alternatives(const List& list, Name name) {
  std::vector<String> names;
  for (const auto& item : list) names.emplace_back(name(item));
  return JoinedList(names, "or");
}

// A decimal number as the distance options take it: digits with at most
// one point, above 0 (or from 0 where ZERO_ALLOWED); no sign, exponent,
// infinity or NaN, which a length never needs.
double DecimalNumber(const String& option, const String& text, bool zero_allowed = false) {
  std::size_t digits = 0, points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else digits = 0, points = 2;  // not a decimal number
    if (points > 1) break;
  }
  double value = 0;
  if (digits > 0 && points <= 1) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) digits = 0;
  }
  if (digits == 0 || points > 1 || !(value > 0 || (zero_allowed && value == 0)))
    throw UsageError{Sentence<Refusal::OptionTakes>(
        option, zero_allowed ? "a decimal number from 0" : "a decimal number above 0", text)};
  return value;
}

// The viewing the three options give: pixels per degree told, or made
// from the distance and the pitch, either defaulting; none given leaves the
// quantisers their range and the report the default viewing.
void ReadViewing(Options& o, const std::optional<String>& distance,
                 const std::optional<String>& pitch, const std::optional<String>& ppd) {
  if (ppd && (distance || pitch))
    throw UsageError{Sentence<Refusal::OptionsExclude>(
        "--pixels-per-degree", distance ? "--viewing-distance" : "--pixel-pitch")};
  o.report_ppd = DefaultPixelsPerDegree();
  if (!ppd && !distance && !pitch) return;
  double value = 0;
  String given;
  if (ppd) {
    value = DecimalNumber("--pixels-per-degree", *ppd);
    given = "--pixels-per-degree " + *ppd;
  } else {
    const double cm = distance ? DecimalNumber("--viewing-distance", *distance)
                               : DefaultViewingDistanceCm;
    const double mm = pitch ? DecimalNumber("--pixel-pitch", *pitch) : DefaultPixelPitchMm;
    value = PixelsPerDegree(cm, mm);
    given = "a " + FormattedNumber(mm) + " mm pitch seen from " + FormattedNumber(cm) + " cm";
  }
  if (!(value >= MinPixelsPerDegree && value <= MaxPixelsPerDegree))
    throw UsageError{Sentence<Refusal::ViewingOutsideEyeModel>(
        given, FormattedNumber(value), FormattedNumber(MinPixelsPerDegree),
        FormattedNumber(MaxPixelsPerDegree))};
  o.conversion.viewing.pixels_per_degree = value;
  o.report_ppd = value;
}

}  // namespace

String FormattedNumber(double value) {
  // Two decimals at most, without trailing zeros: 20.36, 40, 0.3.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  String out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

Options Parse(int argc, char** argv) {
  Options o;
  bool options_end = false;
  std::optional<String> placement_given;
  std::optional<String> background, levels, format, name, align, frames_layout, jobs, compress;
  std::optional<String> distance, pitch, ppd, max_error;
  String jobs_typed;  // -j or --jobs, as the refusal names it
  for (int i = 1; i < argc; ++i) {
    const String arg = argv[i];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      o.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // --name=value and --name value alike.
    String name_typed = arg, value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != String::npos) {
      name_typed = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
      // -j4, as make takes it.
      name_typed = "-j";
      value = arg.substr(2);
      has_value = true;
    }
    const String& option = name_typed;
    const auto take_value = [&]() -> String {
      if (has_value) return value;
      if (i + 1 >= argc) throw UsageError{Sentence<Refusal::OptionNeedsValue>(option)};
      return argv[++i];
    };
    const auto no_value = [&] {
      if (has_value) throw UsageError{Sentence<Refusal::OptionTakesNoValue>(option)};
    };
    // A second value would silently win over the first.
    const auto take_once = [&](std::optional<String>& given) {
      if (given) throw UsageError{Sentence<Refusal::OptionTwice>(option)};
      given = take_value();
    };
    const auto flag_once = [&](bool& given) {
      no_value();
      if (given) throw UsageError{Sentence<Refusal::OptionTwice>(option)};
      given = true;
    };
    // A placement's value, made a placement as its row says.
    const auto placed = [&](const PlacementRow& row) {
      if (row.value.empty()) return no_value(), row.make({});
      const String text = take_value();
      try {
        return row.make(text);
      } catch (const PrepareOptionError& e) {
        throw UsageError{Sentence<Refusal::OptionValueRefused>(option, e.what())};
      }
    };
    const PlacementRow* placement_row =
        option.starts_with("--") ? PlacementNamed(std::string_view(option).substr(2)) : nullptr;
    // One placement: a second, even the same again, would silently win.
    const auto place = [&](Placement placement) {
      if (placement_given == option)
        throw UsageError{Sentence<Refusal::OptionTwice>(option)};
      if (placement_given)
        throw UsageError{Sentence<Refusal::OptionsExclude>(*placement_given, option)};
      placement_given = option;
      o.conversion.prepare.placement = placement;
      o.conversion_given.push_back(option);
    };
    if (option == "-h" || option == "--help") no_value(), o.help = true;
    else if (option == "--version") no_value(), o.version = true;
    else if (option == "--decode") no_value(), o.decode = true;
    else if (option == "-o" || option == "--output") take_once(o.output);
    else if (option == "--preview") take_once(o.preview);
    else if (placement_row) place(placed(*placement_row));
    else if (option == "--background") take_once(background), o.conversion_given.push_back(option);
    else if (option == "--levels") take_once(levels), o.conversion_given.push_back(option);
    else if (option == "--format") take_once(format);
    else if (option == "--name") take_once(name);
    else if (option == "-j" || option == "--jobs") take_once(jobs), jobs_typed = option;
    else if (option == "--header") flag_once(o.header);
    else if (option == "--frames") flag_once(o.frames);
    else if (option == "--progmem") flag_once(o.progmem);
    else if (option == "--static") flag_once(o.is_static);
    else if (option == "--align") take_once(align);
    else if (option == "--frames-layout") take_once(frames_layout);
    else if (option == "--compress") take_once(compress);
    else if (option == "--decoder-source") take_once(o.decoder_source);
    else if (option == "--remove-stale-frames") flag_once(o.remove_stale_frames);
    else if (option == "--viewing-distance") take_once(distance), o.conversion_given.push_back(option);
    else if (option == "--pixel-pitch") take_once(pitch), o.conversion_given.push_back(option);
    else if (option == "--pixels-per-degree") take_once(ppd), o.conversion_given.push_back(option);
    else if (option == "--report") flag_once(o.report), o.conversion_given.push_back(option);
    else if (option == "--error-map") take_once(o.error_map), o.conversion_given.push_back(option);
    else if (option == "--max-error") take_once(max_error), o.conversion_given.push_back(option);
    else throw UsageError{Sentence<Refusal::UnknownOption>(option)};
  }

  if (background) {
    try {
      o.conversion.prepare.background = ParseColour(*background);
    } catch (const PrepareOptionError& e) {
      throw UsageError{Sentence<Refusal::OptionValueRefused>("--background", e.what())};
    }
  }
  if (levels) {
    const auto mode = ParseLevelMode(*levels);
    if (!mode)
      throw UsageError{Sentence<Refusal::OptionTakes>(
          "--levels", Alternatives(AllLevelModes, LevelModeName), *levels)};
    o.conversion.levels = *mode;
  }
  ReadViewing(o, distance, pitch, ppd);
  if (max_error) o.max_error = DecimalNumber("--max-error", *max_error, true);
  if (format) {
    const auto named = PanelFormatNamed(*format);
    if (!named)
      throw UsageError{Sentence<Refusal::OptionTakes>(
          "--format", Alternatives(PanelFormatTable, [](const PanelFormatRow& row) { return row.name; }),
          *format)};
    o.format = *named;
    o.format_given = true;
  }
  if (jobs) {
    // Digits only: no sign, no spaces, no 0x; from 1 to the limit.
    std::size_t count = 0;
    bool whole = !jobs->empty() && jobs->size() <= 9;
    for (const char c : *jobs) {
      whole = whole && c >= '0' && c <= '9';
      count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!whole || count < 1 || count > limit::BatchJobs)
      throw UsageError{Sentence<Refusal::OptionTakesCount>(jobs_typed, limit::BatchJobs, *jobs)};
    o.jobs = count;
  }
  if (name) {
    if (name->empty()) throw UsageError{Sentence<Refusal::EmptyName>("--name")};
    if (const std::string why = PanelNameProblem(*name); !why.empty())
      throw UsageError{Sentence<Refusal::NameOptionProblem>(*name, why)};
    o.name = name;
  }
  if (align) {
    // Decimal digits only, so that "4" is the one spelling of 4.
    unsigned value = 0;
    bool digits = !align->empty() && align->size() <= 3 && (*align)[0] != '0';
    for (char c : *align) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) value = value * 10 + unsigned(c - '0');
    }
    if (!digits || !PanelAlignProblem(value).empty())
      throw UsageError{Sentence<Refusal::OptionTakes>(
          "--align", "a power of two from 1 to " + std::to_string(PanelMaxAlign), *align)};
    o.align = value;
  }
  if (compress) {
    if (!PanelCompressionNamed(*compress))
      throw UsageError{Sentence<Refusal::OptionTakes>("--compress", "rle", *compress)};
    o.compress = true;
  }
  // --decode names what does not apply to it itself.
  if (!o.decode)
    if (const std::string why = PanelOutputProblem(OutputOptionsOf(o), o.format); !why.empty())
      throw UsageError{why};
  if (frames_layout) {
    if (!o.frames) throw UsageError{Sentence<Refusal::OnlyWithFrames>("--frames-layout")};
    if (o.format == PanelFormat::C) {
      const auto layout = PanelFramesLayoutNamed(*frames_layout);
      if (!layout)
        throw UsageError{Sentence<Refusal::OptionTakes>(
            "--frames-layout with --format c", PanelFramesLayoutAlternatives(PanelFormat::C),
            *frames_layout)};
      o.c_layout = *layout;
      if (o.compress && o.c_layout == PanelFramesLayout::Grid)
        throw UsageError{Sentence<Refusal::CompressWithGrid>()};
    } else if (*frames_layout == "one" || *frames_layout == "files") {
      o.frames_one = *frames_layout == "one";
    } else {
      throw UsageError{Sentence<Refusal::OptionTakes>(
          "--frames-layout with --format " + String(PanelFormatName(o.format)),
          PanelFramesLayoutAlternatives(o.format), *frames_layout)};
    }
  }
  return o;
}

PanelOutputOptions OutputOptionsOf(const Options& o) {
  PanelOutputOptions out;
  out.name = o.name.value_or(String());
  out.header = o.header;
  out.progmem = o.progmem;
  out.align = o.align;
  out.is_static = o.is_static;
  out.compress = o.compress;
  out.frames = o.frames;
  out.c_layout = o.c_layout;
  out.frames_one = o.frames_one;
  return out;
}

String HelpText() {
  // The paragraphs that name the formats and the limits are made from the
  // table, and wrapped as the rest is.
  const String side = std::to_string(MaxPictureSide);
  const String mib = std::to_string(MaxPictureBytes >> 20);
  String help = kUsage;
  help += Wrapped("Converts a " + ReadFormats() +
                      " picture into the panel data of a 98 x 67 panel with 12 "
                      "bits a pixel. By default its top-left 98 x 67 pixels are "
                      "taken, each channel cut to its upper 4 bits, and written as a "
                      "text of \"0xHH,\" byte literals: two pixels in three "
                      "bytes, 15 minus each 4-bit level, CR LF after each of the 67 "
                      "lines; 49,379 bytes in all. The bytes are exactly those the "
                      "window program writes for the same picture.",
                  "", 0);
  help += kOperands;
  help += Wrapped("-o PICTURE writes its 98 x 67 picture as " + WritableExtensions() +
                      ", --preview its dot preview",
                  String(21, ' '), 21);
  help += kInformation;
  help += kPlacing;
  help += PlacementLines();
  help += kLevels;
  help += LevelModeLines();
  help += kViewing;
  help += kOutput;
  help += FormatLines();
  help += kOutputOptions;
  help += Wrapped("every frame of an animated " + AnimatedFormats() +
                      ", composited as the file says and converted on its own: text "
                      "and binary write one file a frame, STEM-000.EXT, STEM-001.EXT, ... "
                      "beside TARGET (DIR/NAME-NNN.EXT with -o); c an array a frame, "
                      "NAME_000, NAME_001, ..., the table NAME[FRAMES] of them and "
                      "NAME_delay_ms[FRAMES]; with --preview an "
                      "animated PNG of the frames. A still picture is one frame. TARGET "
                      "must be a file",
                  "      --frames       ", 21);
  help += "\n";
  help += Wrapped("A source's format is told by its first bytes, not by its name. "
                  "Every file is replaced only once it is complete: a failure leaves "
                  "what was there before. " +
                      FormatsAlike() + " alike may be up to " + side + " pixels a side, " +
                      mib + " MiB decoded; an animation up to " +
                      std::to_string(MaxPictureFrames) + " frames, holding at most " +
                      std::to_string(MaxFramesInFlightBytes >> 20) +
                      " MiB decoded at once and " + std::to_string(MaxAnimationPixels / 1000000) +
                      " megapixels in all its frames (frames x canvas). A JPEG counts as it is "
                      "decoded, shrunk to what --fit, --fill or --stretch use, a progressive one "
                      "with its coefficients; a PNG's text is skipped unread, and all it inflates "
                      "counts. Of an animation only the first frame "
                      "is converted without --frames.",
                  "", 0);
  help += "\n";
  help += Wrapped("A picture whose colours are described as other than sRGB, by an "
                  "embedded ICC profile or a PNG's gAMA and cHRM, is converted to sRGB "
                  "(relative colorimetric); untagged pictures and sRGB's own descriptions "
                  "are taken byte for byte as they are. A bitmap's linked profile (a file "
                  "name inside it) is never opened: the picture is taken as untagged. A "
                  "profile for other colours than the picture holds (CMYK or Lab on an RGB "
                  "picture) is refused, not ignored. A JPEG's EXIF orientation is honoured; "
                  "the EXIF of a PNG (eXIf) or a WebP is not read, and the picture is taken "
                  "as stored.",
                  "", 0);
  help += kClosing;
  return help;
}
