// The page's way into the converter: one picture at a time, held here
// between calls so that each change of an option converts it again without
// handing its pixels over anew. Every failure comes back as the message the
// command line prints after "panelconv: ", never as an exception.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/PanelPass.h"
#include "codecs/Picture.h"
#include "codecs/Bmp.h"
#include "base/Refusals.h"
#include "base/InputFile.h"

using emscripten::val;

namespace {

struct Picture {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAABBGGRR, row by row from the top
  bool has_alpha = false;
};

// The page shows one picture: the one last chosen.
Picture picture;
PanelOptions options;
std::optional<PanelPass> pass;
std::string output;  // the last output asked for, for the page to copy

// How the command line words a file's refusal, after "panelconv: ".
std::string Refusal(const EFileError& e) { return e.FileName + ": " + e.Reason; }

val Failure(const std::string& message) {
  val result = val::object();
  result.set("error", message);
  return result;
}

val Sized() {
  val result = val::object();
  result.set("width", picture.width);
  result.set("height", picture.height);
  return result;
}

// Lets go of the picture and its memory.
void Forget() {
  picture = Picture();
  pass.reset();
}

// The command line's refusal of a picture of that size, or "" for none.
std::string SizeProblem(const std::string& name, double width, double height) {
  try {
    CheckDecodedSize(name, static_cast<long long>(width),
                     static_cast<long long>(height));
  } catch (const EReadError& e) {
    return Refusal(e);
  }
  return {};
}

// Room for a decoded picture of the browser's, refused as the command line
// refuses one that large. Returns its address for the page to fill.
val ReservePicture(const std::string& name, int width, int height) {
  Forget();
  if (std::string problem = SizeProblem(name, width, height); !problem.empty())
    return Failure(problem);
  try {
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    Forget();
    return Failure(name + ": out of memory");
  }
  picture.name = name;
  picture.width = width;
  picture.height = height;
  val result = Sized();
  result.set("address", reinterpret_cast<std::uintptr_t>(picture.pixels.data()));
  return result;
}

// Counts what the page needs for its notes once the pixels are in.
val PictureFilled(bool has_alpha) {
  picture.has_alpha = has_alpha;
  std::size_t transparent = 0, translucent = 0;
  if (has_alpha)
    for (const std::uint32_t colour : picture.pixels) {
      const std::uint32_t alpha = colour >> 24;
      transparent += alpha == 0;
      translucent += alpha != 0 && alpha != 255;
    }
  val result = Sized();
  result.set("transparent", static_cast<double>(transparent));
  result.set("translucent", static_cast<double>(translucent));
  return result;
}

// A bitmap file's bytes, at ADDRESS in the module's memory, through the
// command line's own reader. Its alpha is kept where it has any, as for the
// pictures the browser decodes: it counts only over a background, as on the
// command line. An embedded profile that is not sRGB's comes back as
// "profile" (a copy), with the pixels' "address", for the page to convert
// them as it converts every other format's: this core has no LittleCMS.
val ReadBitmapAt(const std::string& name, std::uintptr_t address,
                 std::size_t size) {
  Forget();
  std::vector<std::uint8_t> profile;
  bool has_alpha = false;
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    TInputFile in = TInputFile::FromMemory({bytes, size}, name);
    TDecodedPicture decoded = ReadBitmap(in, TDecodeHints{.KeepAlpha = true});
    picture.name = name;
    picture.width = decoded.Width;
    picture.height = decoded.Height;
    picture.pixels = std::move(decoded.Pixels);
    has_alpha = decoded.HasAlpha;
    profile = std::move(decoded.Colour.Icc);
  } catch (const EFileError& e) {
    Forget();
    return Failure(Refusal(e));
  } catch (const std::bad_alloc&) {
    Forget();
    return Failure(name + ": out of memory");
  }
  val result = PictureFilled(has_alpha);
  if (!profile.empty()) {
    result.set("profile", val(emscripten::typed_memory_view(profile.size(), profile.data()))
                              .call<val>("slice"));
    result.set("address", reinterpret_cast<std::uintptr_t>(picture.pixels.data()));
  }
  return result;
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
  // The viewing, as --pixels-per-degree gives it: absent or 0 for none.
  const val ppd = chosen["pixelsPerDegree"];
  if (!ppd.isUndefined() && !ppd.isNull() && ppd.as<double>() != 0) {
    const double told = ppd.as<double>();
    if (!(told >= MinPixelsPerDegree && told <= MaxPixelsPerDegree))
    {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%.2f", told);
      throw PrepareOptionError(
          Sentence<Refusal::ViewingOutsideEyeModel>("the viewing asked", figure, "10", "60"));
    }
    o.viewing.pixels_per_degree = told;
  }
  CheckPrepareOptions(o.prepare);
  return o;
}

SourcePicture Source() {
  return {picture.width, picture.height, picture.pixels, picture.has_alpha};
}

// Converts the picture with the options {placement, crop, background,
// levels}, each as the command line spells its value ("" for no
// background).
val Convert(const val& chosen) {
  pass.reset();
  if (picture.name.empty()) return Failure("no picture");
  try {
    options = OptionsFrom(chosen);
    pass = RunPanelPass(Source(), options);
  } catch (const PrepareOptionError& e) {
    return Failure(e.what());
  } catch (const std::bad_alloc&) {
    return Failure(picture.name + ": out of memory");
  }
  val result = val::object();
  result.set("options", PanelOptionsSpelling(options, PanelFormat::Text));
  result.set("shrink", ShrinkDenominator({picture.width, picture.height},
                                         options.prepare));
  return result;
}

// The level modes as the core's table lists them, [{name, summary}], for
// the page's list: a mode added to the table is offered there too.
val LevelModes() {
  val modes = val::array();
  for (const LevelModeRow& row : LevelModeTable) {
    val mode = val::object();
    mode.set("name", std::string(row.name));
    mode.set("summary", std::string(row.summary));
    modes.call<void>("push", mode);
  }
  return modes;
}

val AreaView(const std::vector<std::uint32_t>& area) {
  return val(emscripten::typed_memory_view(
      area.size() * 4, reinterpret_cast<const std::uint8_t*>(area.data())));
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
  output = PanelOutput(*pass, options, *f, picture.name);
  return val(emscripten::typed_memory_view(
      output.size(), reinterpret_cast<const std::uint8_t*>(output.data())));
}

// The file name panelconv -o DIR would give the output in FORMAT.
std::string OutputName(const std::string& format) {
  const auto f = PanelFormatNamed(format);
  if (!f) return {};
  return std::string(FileStem(picture.name)) + std::string(PanelFormatExtension(*f));
}

// The picture shrunk to fit MAX_WIDTH x MAX_HEIGHT by nearest pixels, opaque
// RGBA, for showing a bitmap beside its preview; [width, height, bytes].
std::vector<std::uint8_t> thumbnail;
val Thumbnail(int max_width, int max_height) {
  if (picture.pixels.empty()) return val::null();
  const double scale =
      std::min({1.0, static_cast<double>(max_width) / picture.width,
                static_cast<double>(max_height) / picture.height});
  const int w = std::max(1, static_cast<int>(picture.width * scale));
  const int h = std::max(1, static_cast<int>(picture.height * scale));
  thumbnail.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    const std::size_t sy = static_cast<std::size_t>(y) * picture.height / h;
    for (int x = 0; x < w; ++x) {
      const std::size_t sx = static_cast<std::size_t>(x) * picture.width / w;
      const std::uint32_t c = picture.pixels[sy * picture.width + sx];
      std::uint8_t* out = &thumbnail[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = c & 0xFF, out[1] = c >> 8 & 0xFF, out[2] = c >> 16 & 0xFF;
      out[3] = picture.has_alpha ? c >> 24 : 255;
    }
  }
  val result = val::object();
  result.set("width", w);
  result.set("height", h);
  result.set("pixels", val(emscripten::typed_memory_view(thumbnail.size(),
                                                         thumbnail.data())));
  return result;
}

// Milliseconds one pass over the picture takes with CHOSEN options, the
// best of RUNS, for the benchmark beside the native one.
volatile std::uint8_t sink;
double TimePass(const val& chosen, int runs) {
  const PanelOptions o = OptionsFrom(chosen);
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const PanelPass p = RunPanelPass(Source(), o);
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
  emscripten::function("reservePicture", &ReservePicture);
  emscripten::function("pictureFilled", &PictureFilled);
  emscripten::function("sizeProblem", &SizeProblem);
  emscripten::function("readBitmapAt", &ReadBitmapAt);
  emscripten::function("convert", &Convert);
  emscripten::function("levelModes", &LevelModes);
  emscripten::function("visibleError", &VisibleErrorOfPass);
  emscripten::function("pixelsPerDegree", &PixelsPerDegreeOf);
  emscripten::function("preparedView", &PreparedView);
  emscripten::function("chosenView", &ChosenView);
  emscripten::function("output", &Output);
  emscripten::function("outputName", &OutputName);
  emscripten::function("thumbnail", &Thumbnail);
  emscripten::function("timePass", &TimePass);
}
