// The page's way into the converter: one picture at a time, its file's
// bytes held here between calls, and decoded by the command line's own
// readers (codecs/) as each choice of options wants it: the same sniffing,
// refusals, EXIF, colour profiles, JPEG shrink and GIF/WebP compositing.
// Every failure comes back as the message the command line prints after
// "panelconv: ", never as an exception.
#include <emscripten/bind.h>
#include <emscripten/em_macros.h>
#include <emscripten/val.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/ShellWords.h"
#include "base/InputFile.h"
#include "base/Limits.h"
#include "base/Refusals.h"
#include "codecs/Formats.h"
#include "codecs/Picture.h"
#include "conversion/PanelDataFile.h"
#include "conversion/PanelPass.h"
#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"
#include "panel/PanelOutputOptions.h"
#include "conversion/Placements.h"

using emscripten::val;

// The formats' table names its writers, which save through base/'s safe
// save; the page writes no file, and Emscripten's C library has no
// fallocate for it to reserve room with.
extern "C" int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

namespace {

// The picture last chosen: its file, and its pixels as last decoded, with
// the hints they were decoded for.
struct Chosen {
  std::string name;
  std::vector<std::uint8_t> file;
  std::optional<TDecodedPicture> decoded;
  TDecodeHints hints;
  std::size_t frames = 0;  // how many the file holds; 0 until counted
  bool animated = false;   // more than one frame, as the header tells
};
Chosen chosen_picture;
PanelOptions options;
std::optional<PanelPass> pass;
PanelOutputOptions output_options;  // the page's output options, as last set
std::string output;  // the last output asked for, for the page to copy

// A call into a library the page has not loaded yet: web/dylink.py's stub
// for the function raises it through panelconv_library_needed, with the
// library's name in Module.panelconvNeeded, and the conversion unwinds to
// Convert, which asks the page to load the library and convert again.
struct LibraryNeeded {};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void panelconv_library_needed() { throw LibraryNeeded{}; }

namespace {

// How the command line words a file's refusal, after "panelconv: ".
std::string Refusal(const EFileError& e) { return e.FileName + ": " + e.Reason; }

val Failure(const std::string& message) {
  val result = val::object();
  result.set("error", message);
  return result;
}

// Lets go of the picture and its memory.
struct Animation;
void ForgetFrames();
bool FramesReady();
void Forget() {
  chosen_picture = Chosen();
  pass.reset();
  ForgetFrames();
}

// Whether pixels decoded for the hints HAD serve the hints WANTED: the same
// alpha and shrink, and every pixel WANTED uses decoded. A reader may leave
// the pixels outside the part used black (a crop's rows and columns), so a
// crop moved beyond the part decoded before reads the file again.
bool Whole(const TDecodeHints& h) { return h.UsedWidth <= 0 || h.UsedHeight <= 0; }

bool Serves(const TDecodeHints& had, const TDecodeHints& wanted) {
  if (had.KeepAlpha != wanted.KeepAlpha || had.MinWidth != wanted.MinWidth ||
      had.MinHeight != wanted.MinHeight)
    return false;
  if (Whole(had)) return true;
  if (Whole(wanted)) return false;
  return wanted.UsedLeft >= had.UsedLeft && wanted.UsedTop >= had.UsedTop &&
         std::int64_t{wanted.UsedLeft} + wanted.UsedWidth <=
             std::int64_t{had.UsedLeft} + had.UsedWidth &&
         std::int64_t{wanted.UsedTop} + wanted.UsedHeight <=
             std::int64_t{had.UsedTop} + had.UsedHeight;
}

// The hints of A with the part used grown to hold B's part too.
TDecodeHints Widened(TDecodeHints a, const TDecodeHints& b) {
  const std::int64_t right = std::max(std::int64_t{a.UsedLeft} + a.UsedWidth,
                                      std::int64_t{b.UsedLeft} + b.UsedWidth);
  const std::int64_t bottom = std::max(std::int64_t{a.UsedTop} + a.UsedHeight,
                                       std::int64_t{b.UsedTop} + b.UsedHeight);
  a.UsedLeft = std::min(a.UsedLeft, b.UsedLeft);
  a.UsedTop = std::min(a.UsedTop, b.UsedTop);
  a.UsedWidth = static_cast<int>(std::min<std::int64_t>(right - a.UsedLeft, INT32_MAX));
  a.UsedHeight = static_cast<int>(std::min<std::int64_t>(bottom - a.UsedTop, INT32_MAX));
  return a;
}

// The chosen file as the command line reads it.
TInputFile ChosenFile() {
  return TInputFile::FromMemory(chosen_picture.file, chosen_picture.name);
}

// Takes the SIZE bytes at ADDRESS in the module's memory (the page's copy
// of the file, which it frees afterwards) as the file NAME.
val Choose(const std::string& name, std::uintptr_t address, std::size_t size) {
  Forget();
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    chosen_picture.file.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    Forget();
    return Failure(name + ": " + Sentence<Refusal::OutOfMemory>());
  }
  chosen_picture.name = name;
  return val::object();
}

// The chosen picture decoded for the options O, as the command line reads a
// source for them; kept while it holds every pixel these options use.
const TDecodedPicture& Decoded(const PanelOptions& o) {
  TInputFile in = ChosenFile();
  TDecodeHints hints = DecodeHintsFor(PeekPictureSize(in), o);
  if (!chosen_picture.decoded || !Serves(chosen_picture.hints, hints)) {
    // A crop moved on decodes the parts used so far and the new one, so
    // that moving it to and fro reads the file once for each new reach.
    if (chosen_picture.decoded && !Whole(chosen_picture.hints) && !Whole(hints) &&
        Serves(Widened(chosen_picture.hints, hints), hints))
      hints = Widened(chosen_picture.hints, hints);
    chosen_picture.decoded.reset();
    chosen_picture.decoded = ReadPicture(in, hints);
    chosen_picture.hints = hints;
  }
  return *chosen_picture.decoded;
}

// How many frames the chosen file holds, counted once (an animation's
// first frame is what a still conversion takes); 1 where it cannot tell.
// An animation whose frames are refused (too many, too long) is still told
// as one, for the page to offer its frames and say why they are refused.
std::size_t FrameCount() {
  if (chosen_picture.frames == 0) {
    chosen_picture.frames = 1;
    try {
      TInputFile in = ChosenFile();
      const TPictureProbe probe = ProbePicture(in);
      chosen_picture.animated = probe.Animated;
      // A format without frames has one: it is not decoded again to say so.
      if (probe.Format && probe.Format->open_frames)
        chosen_picture.frames = OpenPictureFrames(in, probe, chosen_picture.hints)->Count();
      chosen_picture.animated = chosen_picture.animated || chosen_picture.frames > 1;
    } catch (const EFileError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  return chosen_picture.frames;
}

PanelOptions OptionsFrom(const val& chosen) {
  PanelOptions o;
  const std::string placement = chosen["placement"].as<std::string>();
  const PlacementRow* row = PlacementNamed(placement);
  if (!row) throw PrepareOptionError(Sentence<Refusal::NotAPlacement>(placement));
  // A placement that takes a value finds it under its own name ("crop").
  const std::string value =
      row->value.empty() ? std::string() : chosen[std::string(row->name)].as<std::string>();
  o.prepare.placement = row->make(value);
  const std::string background = chosen["background"].as<std::string>();
  if (!background.empty()) o.prepare.background = ParseColour(background);
  const std::string levels = chosen["levels"].as<std::string>();
  const auto mode = ParseLevelMode(levels);
  if (!mode)
    throw PrepareOptionError(Sentence<Refusal::NotALevelMode>(levels, LevelModeNames()));
  o.levels = *mode;
  // The viewing, as --pixels-per-degree spells it ("" or absent for none):
  // text, since this embind's val::as<double>() drops a number's fraction,
  // and so that it reads as the command line reads it.
  const val ppd = chosen["pixelsPerDegree"];
  const std::string ppd_text = ppd.isUndefined() ? std::string() : ppd.as<std::string>();
  if (!ppd_text.empty()) {
    // musl's strtod rounds correctly, as the command line's from_chars does
    // (which this libc++ has not for doubles).
    char* end = nullptr;
    const double told = std::strtod(ppd_text.c_str(), &end);
    if (end != ppd_text.c_str() + ppd_text.size() ||
        !(told >= MinPixelsPerDegree && told <= MaxPixelsPerDegree))
      throw PrepareOptionError(Sentence<Refusal::ViewingOutsideEyeModel>(
          "the viewing asked", ppd_text, "10", "60"));
    o.viewing.pixels_per_degree = told;
  }
  CheckPrepareOptions(o.prepare);
  return o;
}

// The output options last set as they apply to the page's FORMAT output:
// the C source's own (--name, --header, --progmem, --align, --static) are
// chosen for it alone.
PanelOutputOptions OutputOptionsFor(PanelFormat format) {
  PanelOutputOptions o = output_options;
  // The frames are the outputs' once all are converted (the page asks for
  // them then); until then the first frame's, as without --frames.
  if (!FramesReady()) o.frames = o.frames_one = false;
  if (format != PanelFormat::C) {
    o.name.clear();
    o.header = o.progmem = o.is_static = false;
    o.align = 0;
  }
  return o;
}

// The command that makes the page's FORMAT output (text, c, binary) of the
// picture NAME, with the options of the last conversion and the output
// options last set: each word quoted for SHELL ("posix" or "powershell")
// as it would take it back, and -- before a name that would pass for an
// option. Its target is the name panelconv -o DIR would give it.
std::string OutputName(const std::string& format);
std::string CommandLine(const std::string& name, const std::string& format,
                        const std::string& shell) {
  const auto f = PanelFormatNamed(format);
  if (!f) return {};
  const std::string target = OutputName(format);
  std::vector<std::string> words{"panelconv"};
  for (std::string& word : PanelOptionsWords(options, *f)) words.push_back(std::move(word));
  for (std::string& word : PanelOutputWords(OutputOptionsFor(*f), *f))
    words.push_back(std::move(word));
  if (options.viewing.pixels_per_degree) {
    // As few digits as read back the same: the page's two decimals.
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.15g", *options.viewing.pixels_per_degree);
    words.emplace_back("--pixels-per-degree");
    words.emplace_back(figure);
  }
  if (name.starts_with('-') || target.starts_with('-')) words.emplace_back("--");
  words.push_back(name);
  words.push_back(target);
  return ShellCommand(words, shell == "powershell" ? Shell::PowerShell : Shell::Posix);
}

// What panelconv refuses of the output options last set with FORMAT, in
// its words, or empty.
std::string OutputProblem(PanelFormat format) {
  const PanelOutputOptions o = OutputOptionsFor(format);
  if (!o.name.empty())
    if (const std::string why = PanelNameProblem(o.name); !why.empty())
      return Sentence<Refusal::NameOptionProblem>(o.name, why);
  if (o.align)
    if (std::string why = PanelAlignProblem(o.align); !why.empty()) return why;
  if (std::string why = PanelOutputProblem(o, format); !why.empty()) return why;
  if (format != PanelFormat::C) return {};
  // What the C writer refuses (--compress with the grid of frames), as the
  // command line refuses it before writing.
  PanelCInfo info = PanelCInfoOf(chosen_picture.name, options, o);
  const std::size_t frames = o.frames ? FrameCount() : 1;
  if (info.compressed) info.compressed_sizes.assign(frames, 1);
  try {
    PanelCWriter{info, frames};
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return {};
}

// Sets the output options {name, header, progmem, align, static, compress,
// frames, cLayout, filesLayout}, each as the command line spells its value
// ("" for no --name, no --compress, no --align or the default layout), and
// gives what panelconv would refuse of them with each format: {text, c,
// binary}, each its sentence or null, and {name} the name's alone.
val SetOutputOptions(const val& chosen) {
  PanelOutputOptions o;
  const auto text = [&](const char* key) {
    const val v = chosen[key];
    return v.isUndefined() || v.isNull() ? std::string() : v.as<std::string>();
  };
  const auto flag = [&](const char* key) { return chosen[key].isTrue(); };
  o.name = text("name");
  o.header = flag("header");
  o.progmem = flag("progmem");
  o.is_static = flag("static");
  // A number, as the page's list of the core's alignments gives it.
  const std::string align = text("align");
  o.align = static_cast<unsigned>(std::min(std::strtoul(align.c_str(), nullptr, 10), 1000ul));
  o.compress = PanelCompressionNamed(text("compress")).has_value();
  o.frames = flag("frames");
  if (const auto layout = PanelFramesLayoutNamed(text("cLayout"))) o.c_layout = *layout;
  o.frames_one = text("filesLayout") == "one";
  output_options = o;
  val problems = val::object();
  for (const PanelFormatRow& row : PanelFormatTable) {
    const std::string why = OutputProblem(row.format);
    problems.set(std::string(row.name), why.empty() ? val::null() : val(why));
  }
  // The name's own, for the page to say beside it.
  const std::string name_problem = o.name.empty() ? std::string() : PanelNameProblem(o.name);
  problems.set("name", name_problem.empty()
                           ? val::null()
                           : val(Sentence<Refusal::NameOptionProblem>(o.name, name_problem)));
  return problems;
}

// Converts the picture with the options {placement, crop, background,
// levels}, each as the command line spells its value ("" for no
// background), decoding it first where these options read it otherwise.
val Convert(const val& chosen) {
  if (chosen_picture.name.empty()) return Failure("no picture");
  // A refused choice keeps the last good pass and its options, so that the
  // page can go on showing and saving them while a field is retyped.
  try {
    PanelOptions o = OptionsFrom(chosen);
    const TDecodedPicture& picture = Decoded(o);
    CheckCropReaches(picture, o.prepare, chosen_picture.name);
    PanelPass next = RunPanelPass(picture, o);
    pass.reset();
    pass.emplace(std::move(next));
    // Frames converted with other options are not these options'.
    ForgetFrames();
    options = std::move(o);
    val result = val::object();
    result.set("options", PanelOptionsSpelling(options, PanelFormat::Text));
    result.set("width", picture.Width);
    result.set("height", picture.Height);
    result.set("frames", static_cast<double>(FrameCount()));
    result.set("animated", chosen_picture.animated);
    return result;
  } catch (const LibraryNeeded&) {
    chosen_picture.decoded.reset();
    val result = val::object();
    result.set("needs", val::module_property("panelconvNeeded"));
    return result;
  } catch (const PrepareOptionError& e) {
    return Failure(e.what());
  } catch (const EFileError& e) {
    chosen_picture.decoded.reset();
    return Failure(Refusal(e));
  } catch (const std::bad_alloc&) {
    chosen_picture.decoded.reset();
    return Failure(chosen_picture.name + ": " + Sentence<Refusal::OutOfMemory>());
  }
}

// ---- An animation's frames, as panelconv --frames converts them ----

// The chosen animation converted frame by frame, as the command line's
// --frames does: the same reader and its limits, and the same loop
// (TFrameSteps), each frame's pass keeping what stays still since the frame
// before and preparing only what its canvas changed, and a frame that leaves
// the canvas as it was giving the bytes of the one before. Every frame's bytes
// and levels are kept (at most 1,000 frames of 36 KiB) for the preview to
// play and the downloads to write; the reader and the file's copy it reads
// are let go of once the last frame is in.
struct Animation {
  PanelOptions options;
  std::optional<TInputFile> in;
  std::unique_ptr<TPictureFrames> reader;
  std::optional<TFrameSteps> steps;  // through reader, let go of before it
  std::size_t count = 0;
  std::vector<PanelBytes> bytes;
  std::vector<std::vector<std::uint32_t>> chosen;  // each channel level k as k << 4
  std::vector<std::uint32_t> delays;               // ms, one a frame
  bool Done() const { return count && bytes.size() == count; }
};
std::unique_ptr<Animation> animation;
void ForgetFrames() { animation.reset(); }
// Whether every frame is converted, for the outputs to be --frames'.
bool FramesReady() { return animation && animation->Done(); }

// What a failed step of the frames gives the page, the frames let go of.
val FramesFailure(const std::string& message) {
  animation.reset();
  return Failure(message);
}

// Starts converting the chosen picture's frames with the options CHOSEN
// (as convert takes them): {count}, or {error} in the command line's words
// (an animation too long for the limits is refused here, before any frame
// is decoded), or {needs} for a library to load first.
val FramesBegin(const val& chosen) {
  animation.reset();
  if (chosen_picture.name.empty()) return Failure("no picture");
  try {
    auto a = std::make_unique<Animation>();
    a->options = OptionsFrom(chosen);
    a->in.emplace(ChosenFile());
    const TPictureProbe probe = ProbePicture(*a->in);
    a->reader = OpenPictureFrames(*a->in, probe, DecodeHintsFor(probe.Size, a->options));
    a->steps.emplace(*a->reader, a->options.prepare);
    a->count = a->steps->Count();
    animation = std::move(a);
    val result = val::object();
    result.set("count", static_cast<double>(animation->count));
    return result;
  } catch (const LibraryNeeded&) {
    val result = val::object();
    result.set("needs", val::module_property("panelconvNeeded"));
    return result;
  } catch (const PrepareOptionError& e) {
    return FramesFailure(e.what());
  } catch (const EFileError& e) {
    return FramesFailure(Refusal(e));
  } catch (const std::bad_alloc&) {
    return FramesFailure(chosen_picture.name + ": " + Sentence<Refusal::OutOfMemory>());
  }
}

// Converts up to MOST more frames: {done, converted}, or {error} (a frame
// the reader refuses, a crop beyond the picture), the frames let go of.
val FramesStep(int most) {
  if (!animation || !animation->steps) return Failure("no frames");
  Animation& a = *animation;
  try {
    for (int n = 0; n < most && !a.Done(); ++n) {
      const TFrameSteps::Step step = a.steps->Next();
      if (step.index == 0) CheckCropReaches(step.frame, a.options.prepare, chosen_picture.name);
      if (!step.same) {
        PanelPass p = RunPanelPass(step.frame, a.options, {}, &a.steps->Before());
        a.bytes.push_back(p.bytes);
        a.chosen.push_back(std::move(p.chosen));
      } else {
        a.bytes.push_back(a.bytes.back());
        a.chosen.push_back(a.chosen.back());
      }
      a.delays.push_back(step.delay_ms);
    }
    if (a.Done()) {
      a.steps.reset();
      a.reader.reset();
      a.in.reset();
    }
    val result = val::object();
    result.set("done", a.Done());
    result.set("converted", static_cast<double>(a.bytes.size()));
    return result;
  } catch (const LibraryNeeded&) {
    animation.reset();
    val result = val::object();
    result.set("needs", val::module_property("panelconvNeeded"));
    return result;
  } catch (const PrepareOptionError& e) {
    return FramesFailure(e.what());
  } catch (const EFileError& e) {
    return FramesFailure(Refusal(e));
  } catch (const std::bad_alloc&) {
    return FramesFailure(chosen_picture.name + ": " + Sentence<Refusal::OutOfMemory>());
  }
}

// The frames' delays in ms, once all are converted; null before.
val FramesDelays() {
  if (!animation || !animation->Done()) return val::null();
  val delays = val::array();
  for (const std::uint32_t d : animation->delays) delays.call<void>("push", static_cast<double>(d));
  return delays;
}

// Frame INDEX's chosen levels, as chosenView gives a picture's.
val FrameChosenView(int index) {
  if (!animation || !animation->Done() || index < 0 ||
      static_cast<std::size_t>(index) >= animation->count)
    return val::null();
  const std::vector<std::uint32_t>& area = animation->chosen[static_cast<std::size_t>(index)];
  return val(emscripten::typed_memory_view(
      area.size() * 4, reinterpret_cast<const std::uint8_t*>(area.data())));
}

// One frame's bytes as a text or binary file holds them with the output
// options OUT (binary compressed with --compress).
std::string FrameData(const PanelBytes& bytes, const PanelOutputOptions& out, PanelFormat format) {
  if (out.compress && format == PanelFormat::Binary) {
    const std::vector<std::uint8_t> data = PanelRleOf(bytes);
    return std::string(data.begin(), data.end());
  }
  return PanelFormatRowOf(format).file_of(bytes);
}

// The files panelconv --frames writes in FORMAT (text, binary) with the
// output options last set, beside the target -o DIR names: STEM-NNN.EXT a
// frame, or with --frames-layout one STEM.EXT and STEM.delays; none for C,
// whose frames are all in one source, or before the frames are in.
val FramesFiles(const std::string& format) {
  val names = val::array();
  const auto f = PanelFormatNamed(format);
  if (!f || *f == PanelFormat::C || !FramesReady()) return names;
  const std::string stem(FileStem(chosen_picture.name));
  const std::string extension(PanelFormatExtension(*f));
  if (output_options.frames_one) {
    names.call<void>("push", stem + extension);
    names.call<void>("push", stem + ".delays");
    return names;
  }
  for (std::size_t i = 0; i < animation->count; ++i) {
    std::string number = std::to_string(i);  // below 1,000: at most 3 digits
    number.insert(0, 3 - std::min<std::size_t>(number.size(), 3), '0');
    names.call<void>("push", stem + "-" + number + extension);
  }
  return names;
}

// The INDEX-th of those files, for the page to copy: a frame's data, or
// with --frames-layout one every frame's one after another, then their
// delays a line each, as panelconv writes them; null where there is none,
// {error} where panelconv refuses the output options.
val FramesFile(const std::string& format, int index) {
  const auto f = PanelFormatNamed(format);
  if (!f || *f == PanelFormat::C || !FramesReady() || index < 0) return val::null();
  if (const std::string why = OutputProblem(*f); !why.empty()) return Failure(why);
  const Animation& a = *animation;
  const auto i = static_cast<std::size_t>(index);
  const PanelOutputOptions out = OutputOptionsFor(*f);
  if (out.frames_one) {
    if (i > 1) return val::null();
    output.clear();
    for (std::size_t k = 0; k < a.count; ++k)
      output += i == 0 ? FrameData(a.bytes[k], out, *f) : std::to_string(a.delays[k]) + "\n";
  } else {
    if (i >= a.count) return val::null();
    output = FrameData(a.bytes[i], out, *f);
  }
  return val(emscripten::typed_memory_view(
      output.size(), reinterpret_cast<const std::uint8_t*>(output.data())));
}

// Only checks the options {placement, crop, background, levels} as the
// command line reads them: null when it takes them, else its refusal.
val CheckOptions(const val& chosen) {
  try {
    OptionsFrom(chosen);
    return val::null();
  } catch (const PrepareOptionError& e) {
    return val(std::string(e.what()));
  }
}

// The core's lists, for the page's controls and texts, so that a row added
// to a table is offered there too: {levels: [{name, summary}], placements:
// [{name, value, summary}], colours: [{name, rgb}] (aliases left out),
// formats: [{name, extension, what, summary}], compressions: [{name,
// summary}], framesLayouts: [{name, c, summary}] (each form's default
// first), alignments: [1, 2, 4, ...], limits: {name: value}, sentences:
// {outOfMemory}}.
val Tables() {
  const auto text = [](std::string_view v) { return val(std::string(v)); };
  val levels = val::array();
  for (const LevelModeRow& row : LevelModeTable) {
    val mode = val::object();
    mode.set("name", text(row.name));
    mode.set("summary", text(row.summary));
    levels.call<void>("push", mode);
  }
  val placements = val::array();
  for (const PlacementRow& row : PlacementTable) {
    val placement = val::object();
    placement.set("name", text(row.name));
    placement.set("value", text(row.value));
    placement.set("summary", text(row.summary));
    placements.call<void>("push", placement);
  }
  val colours = val::array();
  for (const NamedColourRow& row : NamedColourTable) {
    if (row.alias) continue;
    val colour = val::object();
    colour.set("name", text(row.name));
    colour.set("rgb", row.rgb);
    colours.call<void>("push", colour);
  }
  val formats = val::array();
  for (const PanelFormatRow& row : PanelFormatTable) {
    val format = val::object();
    format.set("name", text(row.name));
    format.set("extension", text(row.extension));
    format.set("what", text(row.what));
    format.set("summary", text(row.summary));
    formats.call<void>("push", format);
  }
  val compressions = val::array();
  for (const PanelCompressionRow& row : PanelCompressionTable) {
    val compression = val::object();
    compression.set("name", text(row.name));
    compression.set("summary", text(row.summary));
    compressions.call<void>("push", compression);
  }
  val layouts = val::array();
  for (const PanelFramesLayoutRow& row : PanelFramesLayoutTable) {
    val layout = val::object();
    layout.set("name", text(row.name));
    layout.set("c", row.c);
    layout.set("summary", text(row.summary));
    layouts.call<void>("push", layout);
  }
  val alignments = val::array();
  for (unsigned n = 1; n <= PanelMaxAlign; ++n)
    if (PanelAlignProblem(n).empty()) alignments.call<void>("push", n);
  val limits = val::object();
  for (const LimitRow& row : LimitTable) limits.set(std::string(row.name), static_cast<double>(row.value));
  val tables = val::object();
  tables.set("levels", levels);
  tables.set("placements", placements);
  tables.set("colours", colours);
  tables.set("formats", formats);
  tables.set("compressions", compressions);
  tables.set("framesLayouts", layouts);
  tables.set("alignments", alignments);
  tables.set("limits", limits);
  // The refusals the page words itself, before the core has the file.
  val sentences = val::object();
  sentences.set("outOfMemory", std::string(Sentence<Refusal::OutOfMemory>()));
  tables.set("sentences", sentences);
  return tables;
}

val AreaView(const std::vector<std::uint32_t>& area) {
  return val(emscripten::typed_memory_view(
      area.size() * 4, reinterpret_cast<const std::uint8_t*>(area.data())));
}

// Panel data read back, as panelconv --decode reads it: the SIZE bytes at
// ADDRESS (the page's copy of the file NAME, no more of it than the reader
// takes) give {format, frames, compressed, colours}, colours being the
// picture --decode writes (its first frame's, each channel level k as
// k x 17, 0x00BBGGRR), or {error} in the command line's words. The picture
// chosen before is let go of.
std::vector<std::uint32_t> panel_colours;
val DecodePanel(const std::string& name, std::uintptr_t address, std::size_t size) {
  Forget();
  panel_colours.clear();
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    TInputFile in = TInputFile::FromMemory({bytes, size}, name);
    const DecodedPanel panel = ReadPanelDataFile(in);
    // Of an animation its first frame, as --decode takes it.
    panel_colours = UnpackPanelBytes(panel.frames.front());
    val result = val::object();
    result.set("format", std::string(PanelFormatName(panel.format)));
    result.set("frames", static_cast<double>(panel.frames.size()));
    result.set("compressed", panel.compressed);
    result.set("colours", AreaView(panel_colours));
    return result;
  } catch (const EFileError& e) {
    return Failure(Refusal(e));
  } catch (const std::bad_alloc&) {
    return Failure(name + ": " + Sentence<Refusal::OutOfMemory>());
  }
}

// The last pass's visible error, {mean, p95, ppd}, as --report gives it:
// at the pass's viewing, or at the default one.
val VisibleErrorOfPass() {
  if (!pass) return val::null();
  const double ppd = options.viewing.pixels_per_degree.value_or(DefaultPixelsPerDegree());
  const VisibleError error = PassVisibleError(*pass, ppd);
  val result = val::object();
  result.set("mean", error.mean);
  result.set("p95", error.p95);
  result.set("ppd", ppd);
  return result;
}

// Pixels per degree of PITCH_MM pixels seen from DISTANCE_CM, as the
// command line makes them from --viewing-distance and --pixel-pitch.
double PixelsPerDegreeOf(double distance_cm, double pitch_mm) {
  return PixelsPerDegree(distance_cm, pitch_mm);
}

// The last pass's area before the levels (0xAABBGGRR), for the page to copy.
val PreparedView() { return pass ? AreaView(pass->prepared) : val::null(); }
// The last pass's chosen levels, each channel k << 4, as the window paints.
val ChosenView() { return pass ? AreaView(pass->chosen) : val::null(); }

// The last pass in FORMAT (text, c, binary) with the output options last
// set, for the page to copy: as panelconv writes it, or {error} in its
// words where it refuses them (the C source's header is cHeader's).
val Output(const std::string& format) {
  const auto f = PanelFormatNamed(format);
  if (!pass || !f) return val::null();
  if (const std::string why = OutputProblem(*f); !why.empty()) return Failure(why);
  try {
    const PanelOutputOptions out = OutputOptionsFor(*f);
    // Every frame in one C source, with their delays, as --frames writes it.
    if (out.frames && *f == PanelFormat::C)
      output = PanelCSourceOf(PanelCInfoOf(chosen_picture.name, options, out), animation->bytes,
                              animation->delays);
    else
      output = PanelOutput(*pass, options, out, *f, chosen_picture.name);
  } catch (const std::invalid_argument& e) {
    return Failure(e.what());
  }
  return val(emscripten::typed_memory_view(
      output.size(), reinterpret_cast<const std::uint8_t*>(output.data())));
}

// The header of the last pass's C source with the output options last set,
// as panelconv --format c --header writes it beside the source, or {error}.
std::string c_header;
val CHeader() {
  if (!pass) return val::null();
  if (const std::string why = OutputProblem(PanelFormat::C); !why.empty()) return Failure(why);
  try {
    const PanelOutputOptions out = OutputOptionsFor(PanelFormat::C);
    PanelCInfo info = PanelCInfoOf(chosen_picture.name, options, out);
    // The frames' header declares each frame's compressed size.
    const std::vector<PanelBytes> one{pass->bytes};
    const std::vector<PanelBytes>& frames = out.frames ? animation->bytes : one;
    if (info.compressed)
      for (const PanelBytes& frame : frames) info.compressed_sizes.push_back(PanelRleOf(frame).size());
    c_header = PanelCHeaderOf(info, frames.size());
  } catch (const std::invalid_argument& e) {
    return Failure(e.what());
  }
  return val(emscripten::typed_memory_view(
      c_header.size(), reinterpret_cast<const std::uint8_t*>(c_header.data())));
}

// The file name panelconv -o DIR would give the output in FORMAT.
std::string OutputName(const std::string& format) {
  const auto f = PanelFormatNamed(format);
  if (!f) return {};
  return std::string(FileStem(chosen_picture.name)) + std::string(PanelFormatExtension(*f));
}

// The picture as last decoded, shrunk to fit MAX_WIDTH x MAX_HEIGHT by
// nearest pixels, opaque RGBA, for showing it beside its preview.
std::vector<std::uint8_t> thumbnail;
val Thumbnail(int max_width, int max_height) {
  if (!chosen_picture.decoded) return val::null();
  const TDecodedPicture& picture = *chosen_picture.decoded;
  const double scale =
      std::min({1.0, static_cast<double>(max_width) / picture.Width,
                static_cast<double>(max_height) / picture.Height});
  const int w = std::max(1, static_cast<int>(picture.Width * scale));
  const int h = std::max(1, static_cast<int>(picture.Height * scale));
  thumbnail.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    const std::size_t sy = static_cast<std::size_t>(y) * picture.Height / h;
    for (int x = 0; x < w; ++x) {
      const std::size_t sx = static_cast<std::size_t>(x) * picture.Width / w;
      const std::uint32_t c = picture.Pixels[sy * picture.Width + sx];
      std::uint8_t* out = &thumbnail[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = c & 0xFF, out[1] = c >> 8 & 0xFF, out[2] = c >> 16 & 0xFF;
      out[3] = picture.HasAlpha ? c >> 24 : 255;
    }
  }
  val result = val::object();
  result.set("width", w);
  result.set("height", h);
  result.set("pixels", val(emscripten::typed_memory_view(thumbnail.size(),
                                                         thumbnail.data())));
  return result;
}

// Milliseconds the chosen picture takes from its file's bytes to its panel
// data with CHOSEN options, decoding included, the best of RUNS, for the
// benchmark beside the native command line.
volatile std::uint8_t sink;
double TimePass(const val& chosen, int runs) {
  const PanelOptions o = OptionsFrom(chosen);
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    TInputFile in = ChosenFile();
    const TDecodedPicture picture = ReadPicture(in, DecodeHintsFor(PeekPictureSize(in), o));
    const PanelPass p = RunPanelPass(picture, o);
    const auto end = std::chrono::steady_clock::now();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(end - start).count());
    sink = p.bytes[0];  // keeps the pass from being dropped
  }
  return best;
}

}  // namespace

EMSCRIPTEN_BINDINGS(panelconv) {
  emscripten::function("forget", &Forget);
  emscripten::function("choose", &Choose);
  emscripten::function("decodePanel", &DecodePanel);
  emscripten::function("convert", &Convert);
  emscripten::function("framesBegin", &FramesBegin);
  emscripten::function("framesStep", &FramesStep);
  emscripten::function("framesDelays", &FramesDelays);
  emscripten::function("frameChosenView", &FrameChosenView);
  emscripten::function("framesFiles", &FramesFiles);
  emscripten::function("framesFile", &FramesFile);
  emscripten::function("checkOptions", &CheckOptions);
  emscripten::function("commandLine", &CommandLine);
  emscripten::function("tables", &Tables);
  emscripten::function("visibleError", &VisibleErrorOfPass);
  emscripten::function("pixelsPerDegree", &PixelsPerDegreeOf);
  emscripten::function("preparedView", &PreparedView);
  emscripten::function("chosenView", &ChosenView);
  emscripten::function("setOutputOptions", &SetOutputOptions);
  emscripten::function("output", &Output);
  emscripten::function("cHeader", &CHeader);
  emscripten::function("outputName", &OutputName);
  emscripten::function("thumbnail", &Thumbnail);
  emscripten::function("timePass", &TimePass);
}
