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
#include "panel/PanelFormats.h"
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
      chosen_picture.animated = ProbePicture(in).Animated;
      TInputFile again = ChosenFile();
      chosen_picture.frames = OpenPictureFrames(again, chosen_picture.hints)->Count();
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

// The command that makes the text the page gives of the picture NAME, as
// TARGET, with the options of the last conversion: each word quoted for
// SHELL ("posix" or "powershell") as it would take it back, and -- before a
// name that would pass for an option; with FRAMES, --frames.
std::string CommandLine(const std::string& name, const std::string& target,
                        const std::string& shell, bool frames) {
  std::vector<std::string> words{"panelconv"};
  for (std::string& word : PanelOptionsWords(options, PanelFormat::Text))
    words.push_back(std::move(word));
  if (options.viewing.pixels_per_degree) {
    // As few digits as read back the same: the page's two decimals.
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.15g", *options.viewing.pixels_per_degree);
    words.emplace_back("--pixels-per-degree");
    words.emplace_back(figure);
  }
  if (frames) words.emplace_back("--frames");
  if (name.starts_with('-') || target.starts_with('-')) words.emplace_back("--");
  words.push_back(name);
  words.push_back(target);
  return ShellCommand(words, shell == "powershell" ? Shell::PowerShell : Shell::Posix);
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
// --frames does: the same reader and its limits, each frame's pass keeping
// what stays still since the frame before, and a frame that leaves the
// canvas as it was giving the bytes of the one before. Every frame's bytes
// and levels are kept (at most 1,000 frames of 36 KiB) for the preview to
// play and the downloads to write; the reader and the file's copy it reads
// are let go of once the last frame is in.
struct Animation {
  PanelOptions options;
  std::optional<TInputFile> in;
  std::unique_ptr<TPictureFrames> reader;
  std::size_t count = 0;
  FrameMemory before;
  std::vector<PanelBytes> bytes;
  std::vector<std::vector<std::uint32_t>> chosen;  // each channel level k as k << 4
  std::vector<std::uint32_t> delays;               // ms, one a frame
  bool Done() const { return count && bytes.size() == count; }
};
std::unique_ptr<Animation> animation;
void ForgetFrames() { animation.reset(); }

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
    a->count = a->reader->Count();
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
  if (!animation || !animation->reader) return Failure("no frames");
  Animation& a = *animation;
  try {
    for (int n = 0; n < most && !a.Done(); ++n) {
      std::uint32_t delay_ms = 0;
      const TDecodedPicture& frame = a.reader->Next(delay_ms);
      const std::size_t i = a.bytes.size();
      if (i == 0) CheckCropReaches(frame, a.options.prepare, chosen_picture.name);
      if (i == 0 || !a.reader->Unchanged()) {
        PanelPass p = RunPanelPass(frame, a.options, {}, &a.before);
        a.bytes.push_back(p.bytes);
        a.chosen.push_back(std::move(p.chosen));
      } else {
        a.bytes.push_back(a.bytes.back());
        a.chosen.push_back(a.chosen.back());
      }
      a.delays.push_back(delay_ms);
    }
    if (a.Done()) {
      a.reader.reset();
      a.in.reset();
      a.before = FrameMemory();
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

// Frame INDEX's file in FORMAT (text, binary), as panelconv --frames writes
// it to STEM-NNN.EXT, for the page to copy; null for C, whose frames are
// all in one source.
val FrameOutput(const std::string& format, int index) {
  const auto f = PanelFormatNamed(format);
  if (!f || !animation || !animation->Done() || index < 0 ||
      static_cast<std::size_t>(index) >= animation->count)
    return val::null();
  const auto file_of = PanelFormatRowOf(*f).file_of;
  if (!file_of) return val::null();
  output = file_of(animation->bytes[static_cast<std::size_t>(index)]);
  return val(emscripten::typed_memory_view(
      output.size(), reinterpret_cast<const std::uint8_t*>(output.data())));
}

// The name panelconv --frames gives frame INDEX's file in FORMAT beside the
// target -o DIR names: STEM-NNN.EXT.
std::string FrameFileName(const std::string& format, int index) {
  const auto f = PanelFormatNamed(format);
  if (!f || index < 0) return {};
  std::string number = std::to_string(index);
  number.insert(0, 3 - std::min<std::size_t>(number.size(), 3), '0');
  return std::string(FileStem(chosen_picture.name)) + "-" + number +
         std::string(PanelFormatExtension(*f));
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
// formats: [{name, extension, what, summary}], limits: {name: value},
// sentences: {outOfMemory}}.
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
  val limits = val::object();
  for (const LimitRow& row : LimitTable) limits.set(std::string(row.name), static_cast<double>(row.value));
  val tables = val::object();
  tables.set("levels", levels);
  tables.set("placements", placements);
  tables.set("colours", colours);
  tables.set("formats", formats);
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

// The last pass in FORMAT (text, c, binary), for the page to copy.
val Output(const std::string& format) {
  const auto f = PanelFormatNamed(format);
  if (!pass || !f) return val::null();
  output = PanelOutput(*pass, options, *f, chosen_picture.name);
  return val(emscripten::typed_memory_view(
      output.size(), reinterpret_cast<const std::uint8_t*>(output.data())));
}

// The C source of the last pass and, with HEADER, its header, as
// panelconv --format c [--name NAME] [--header] writes them (NAME "" for
// the name made from the picture's): {c, h} or {error} in its words.
std::string c_source, c_header;
val COutput(const std::string& name, bool header, bool frames) {
  if (!pass) return val::null();
  // The frames' C source: every frame, with the delays and the frame table.
  const bool animated = frames && animation && animation->Done();
  if (frames && !animated) return val::null();
  if (!name.empty())
    if (const std::string why = PanelNameProblem(name); !why.empty())
      return Failure(Sentence<Refusal::NameOptionProblem>(name, why));
  // The comment names the options as the command line's C writer does.
  std::string spelling = PanelOptionsSpelling(options, PanelFormat::C);
  if (!name.empty()) spelling += " --name " + name;
  if (header) spelling += " --header";
  if (animated) spelling += " --frames";
  try {
    PanelCInfo info = PanelCInfoOf(chosen_picture.name, spelling);
    if (!name.empty()) info.name = name;
    info.animated = animated;
    if (animated) {
      c_source = PanelCSourceOf(info, animation->bytes, animation->delays);
      c_header = header ? PanelCHeaderOf(info, animation->count) : std::string();
    } else {
      c_source = PanelCSourceOf(info, {pass->bytes});
      c_header = header ? PanelCHeaderOf(info, 1) : std::string();
    }
  } catch (const std::invalid_argument& e) {
    return Failure(e.what());
  }
  const auto view = [](const std::string& text) {
    return val(emscripten::typed_memory_view(text.size(),
                                             reinterpret_cast<const std::uint8_t*>(text.data())));
  };
  val result = val::object();
  result.set("c", view(c_source));
  result.set("h", view(c_header));
  return result;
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
  emscripten::function("frameOutput", &FrameOutput);
  emscripten::function("frameFileName", &FrameFileName);
  emscripten::function("checkOptions", &CheckOptions);
  emscripten::function("commandLine", &CommandLine);
  emscripten::function("tables", &Tables);
  emscripten::function("visibleError", &VisibleErrorOfPass);
  emscripten::function("pixelsPerDegree", &PixelsPerDegreeOf);
  emscripten::function("preparedView", &PreparedView);
  emscripten::function("chosenView", &ChosenView);
  emscripten::function("output", &Output);
  emscripten::function("cOutput", &COutput);
  emscripten::function("outputName", &OutputName);
  emscripten::function("thumbnail", &Thumbnail);
  emscripten::function("timePass", &TimePass);
}
