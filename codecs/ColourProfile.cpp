#include "ColourProfile.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "LcmsLoad.h"
#include "base/Limits.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"

static_assert(std::endian::native == std::endian::little,
              "colours are handed to LittleCMS as R G B A bytes");

namespace {

// ---- LittleCMS, loaded when a picture first needs its colours converted.
// Most pictures are untagged or sRGB and never need it, and loading it at
// every start made the command line's default path (bench/default_path.sh)
// about 8% slower.

const LoadedLcms& Loaded() {
  static const LoadedLcms loaded = LoadLcms();
  return loaded;
}

// Raises EReadError naming Name unless LittleCMS is loaded.
void RequireLcms(const String& name) {
  const LoadedLcms& loaded = Loaded();
  if (!loaded.error.empty())
    throw EReadError(name, Sentence<Refusal::ProfileNeedsLcms>(kLcmsLibrary, loaded.error));
}

// LittleCMS's functions, once RequireLcms has let a conversion through.
const LcmsFunctions& Cms() { return Loaded().functions; }

// ---- A LittleCMS context for each conversion: its complaints are kept for
// our message instead of printed, and its memory is bounded, so that
// conversions on several threads stay apart.

// A profile of at most MaxProfileBytes needs far less than this for its
// tags and a transform's tables; a hostile one may state tables far larger
// than its bytes, which LittleCMS would allocate and clear whole.
constexpr std::size_t kLcmsMemory = limit::ProfileMemoryBytes;

struct Session {
  std::size_t live = 0;       // bytes LittleCMS holds
  bool over_budget = false;   // an allocation was refused for kLcmsMemory
  std::string error;          // its first complaint
};

// Every block keeps its size in front of it, for the count when it is
// freed; the front stays aligned for anything.
constexpr std::size_t kFront = alignof(std::max_align_t);

Session* SessionOf(cmsContext context) {
  return static_cast<Session*>(Cms().cmsGetContextUserData(context));
}

void* Take(cmsContext context, std::size_t size, bool zero) {
  Session* session = SessionOf(context);
  if (session && size > kLcmsMemory - session->live) {
    session->over_budget = true;
    return nullptr;
  }
  void* block = zero ? std::calloc(1, kFront + size) : std::malloc(kFront + size);
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  if (session) session->live += size;
  return static_cast<char*>(block) + kFront;
}

void Give(cmsContext context, void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kFront;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  if (Session* session = SessionOf(context)) session->live -= size;
  std::free(block);
}

void* Malloc(cmsContext context, cmsUInt32Number size) { return Take(context, size, false); }
void* MallocZero(cmsContext context, cmsUInt32Number size) { return Take(context, size, true); }
void* Calloc(cmsContext context, cmsUInt32Number count, cmsUInt32Number size) {
  return Take(context, std::size_t{count} * size, true);  // 64 bits: no overflow
}
void* Realloc(cmsContext context, void* p, cmsUInt32Number size) {
  void* fresh = Take(context, size, false);
  if (fresh && p) {
    std::size_t old;
    std::memcpy(&old, static_cast<char*>(p) - kFront, sizeof old);
    std::memcpy(fresh, p, std::min<std::size_t>(old, size));
    Give(context, p);
  }
  return fresh;
}

cmsPluginMemHandler kMemory = {
    {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
    Malloc, Give, Realloc, MallocZero, Calloc, nullptr};

void KeepError(cmsContext context, cmsUInt32Number, const char* text) {
  Session* session = SessionOf(context);
  if (!session || !session->error.empty() || !text) return;
  try {
    session->error = text;
  } catch (...) {  // nothing may leave through LittleCMS's frames
  }
}

template <class T, auto Free>
struct Deleter {
  void operator()(T* p) const { (Cms().*Free)(p); }
};
using Context =
    std::unique_ptr<std::remove_pointer_t<cmsContext>,
                    Deleter<std::remove_pointer_t<cmsContext>, &LcmsFunctions::cmsDeleteContext>>;
using Profile = std::unique_ptr<void, Deleter<void, &LcmsFunctions::cmsCloseProfile>>;
using Transform = std::unique_ptr<void, Deleter<void, &LcmsFunctions::cmsDeleteTransform>>;
using Curve =
    std::unique_ptr<cmsToneCurve, Deleter<cmsToneCurve, &LcmsFunctions::cmsFreeToneCurve>>;

cmsContext NewContext(const String& name, Session* session) {
  RequireLcms(name);
  return Cms().cmsCreateContext(&kMemory, session);
}

// One conversion's context, for the picture Name; LittleCMS is loaded for
// the first. Profiles and transforms made in it must go before it: declare
// them after it.
class Lcms {
 public:
  explicit Lcms(const String& name) : context_(NewContext(name, &session_)) {
    if (!context_) throw std::bad_alloc();
    Cms().cmsSetLogErrorHandlerTHR(context_.get(), KeepError);
  }
  cmsContext get() const { return context_.get(); }

  // The refusal of a profile LittleCMS could not read or apply, with its
  // reason where it gave one.
  [[noreturn]] void Unreadable(const String& name) const {
    String reason = Sentence<Refusal::ProfileUnreadable>();
    if (session_.over_budget) {
      reason = Sentence<Refusal::ProfileTooMuchMemory>(kLcmsMemory >> 20);
    } else if (!session_.error.empty()) {
      String said = session_.error;
      while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
      reason = Sentence<Refusal::ProfileUnreadableBecause>(said);
    }
    throw EReadError(name, reason);
  }

 private:
  Session session_;
  Context context_;
};

// ---- What counts as sRGB.

double SrgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double LinearToSrgb(double l) {
  return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// Within one 8-bit step of sRGB's curve at every 8-bit input, both as
// light and as the stored number that light is given back as: a picture
// taken as it is then differs from its conversion by at most one step.
bool CurveIsSrgbs(const cmsToneCurve* curve) {
  constexpr double kStep = 1.0 / 255 + 1e-6;
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    const double light = Cms().cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v));
    if (!std::isfinite(light) || std::abs(light - SrgbToLinear(v)) > kStep ||
        std::abs(LinearToSrgb(std::clamp(light, 0.0, 1.0)) - v) > kStep)
      return false;
  }
  return true;
}

// Tables that LittleCMS would use before a matrix and curves: a profile
// with one of them is not judged by its matrix.
bool HasTables(cmsHPROFILE p) {
  for (const cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                      cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag})
    if (Cms().cmsIsTag(p, table)) return true;
  return false;
}

// The white the profile's colours are relative to is sRGB's D65: its media
// white point (D50 where it has none), taken back through the chromatic
// adaptation it states; without one, a D50 white is the adapted white of
// older profiles and counts too.
bool WhiteIsSrgbs(cmsHPROFILE p) {
  cmsCIEXYZ white = *Cms().cmsD50_XYZ();
  if (const auto* w = static_cast<const cmsCIEXYZ*>(Cms().cmsReadTag(p, cmsSigMediaWhitePointTag)))
    white = *w;
  const auto* chad =
      static_cast<const cmsFloat64Number*>(Cms().cmsReadTag(p, cmsSigChromaticAdaptationTag));
  if (chad) {
    const auto m = [&](int r, int c) { return chad[3 * r + c]; };
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    if (!(std::abs(det) > 1e-9)) return false;
    // The inverse by cofactors, applied to the white.
    const double in[3] = {white.X, white.Y, white.Z};
    double out[3];
    for (int r = 0; r < 3; ++r) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3;
      out[r] = 0;
      for (int c = 0; c < 3; ++c) {
        const int c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        out[r] += (m(c1, r1) * m(c2, r2) - m(c1, r2) * m(c2, r1)) / det * in[c];
      }
    }
    white = {out[0], out[1], out[2]};
  }
  const double sum = white.X + white.Y + white.Z;
  if (!(sum > 0)) return false;
  const double x = white.X / sum, y = white.Y / sum;
  const auto near = [&](double wx, double wy) {
    return std::abs(x - wx) <= 0.001 && std::abs(y - wy) <= 0.001;
  };
  return near(0.3127, 0.3290) || (!chad && near(0.3457, 0.3585));
}

bool RgbProfileIsSrgbs(cmsHPROFILE p, cmsHPROFILE srgb) {
  if (HasTables(p) || !Cms().cmsIsMatrixShaper(p)) return false;
  const std::pair<cmsTagSignature, cmsTagSignature> kChannels[] = {
      {cmsSigRedColorantTag, cmsSigRedTRCTag},
      {cmsSigGreenColorantTag, cmsSigGreenTRCTag},
      {cmsSigBlueColorantTag, cmsSigBlueTRCTag}};
  for (const auto& [colorant, trc] : kChannels) {
    const auto* mine = static_cast<const cmsCIEXYZ*>(Cms().cmsReadTag(p, colorant));
    const auto* want = static_cast<const cmsCIEXYZ*>(Cms().cmsReadTag(srgb, colorant));
    if (!mine || !want || !(std::abs(mine->X - want->X) <= 0.002) ||
        !(std::abs(mine->Y - want->Y) <= 0.002) || !(std::abs(mine->Z - want->Z) <= 0.002))
      return false;
    const auto* curve = static_cast<const cmsToneCurve*>(Cms().cmsReadTag(p, trc));
    if (!curve || !CurveIsSrgbs(curve)) return false;
  }
  return WhiteIsSrgbs(p);
}

bool GreyProfileIsSrgbs(cmsHPROFILE p) {
  if (HasTables(p)) return false;
  const auto* curve = static_cast<const cmsToneCurve*>(Cms().cmsReadTag(p, cmsSigGrayTRCTag));
  return curve && CurveIsSrgbs(curve) && WhiteIsSrgbs(p);
}

// PNG's numbers for sRGB, in units of 1/100,000: the gamma ImageMagick and
// others write with it, and its white point and primaries.
constexpr std::uint32_t kSrgbGamma = 45455;
constexpr std::array<std::uint32_t, 8> kSrgbChromaticities = {31270, 32900, 64000, 33000,
                                                              30000, 60000, 15000, 6000};

bool ChunksAreSrgbs(const TColourDescription& c) {
  if (c.Gamma && (*c.Gamma + 50 < kSrgbGamma || *c.Gamma > kSrgbGamma + 50)) return false;
  if (c.Chromaticities)
    for (std::size_t i = 0; i < 8; ++i)
      if ((*c.Chromaticities)[i] + 100 < kSrgbChromaticities[i] ||
          (*c.Chromaticities)[i] > kSrgbChromaticities[i] + 100)
        return false;
  return true;
}

// ---- Converting.

Profile Srgb(const Lcms& lcms) {
  Profile srgb(Cms().cmsCreate_sRGBProfileTHR(lcms.get()));
  if (!srgb) throw std::bad_alloc();
  return srgb;
}

// Pixels a call to LittleCMS converts at most: 256 KiB of them.
constexpr std::size_t kBandPixels = std::size_t{64} << 10;

// Every pixel through Transform in place, a band of rows a call, which
// LittleCMS allows where a pixel keeps its size: no second copy of the
// picture, and a band's colours stay in the cache between reading and
// writing them. Each band converted then goes to Done(first, last).
template <typename Done>
void TransformInBands(cmsHTRANSFORM transform, TDecodedPicture& picture, Done done) {
  const std::size_t width = static_cast<std::size_t>(picture.Width);
  const std::size_t band = width ? std::max<std::size_t>(1, kBandPixels / width) * width : 1;
  TColor* pixels = picture.Pixels.data();
  for (std::size_t at = 0; at < picture.Pixels.size(); at += band) {
    const std::size_t n = std::min(band, picture.Pixels.size() - at);
    Cms().cmsDoTransform(transform, pixels + at, pixels + at, static_cast<cmsUInt32Number>(n));
    done(pixels + at, pixels + at + n);
  }
}

// RGB colours through From's profile to sRGB, in place, alpha copied.
void ConvertRgb(const Lcms& lcms, cmsHPROFILE from, cmsHPROFILE srgb,
                TDecodedPicture& picture, const String& name) {
  const Transform transform(Cms().cmsCreateTransformTHR(lcms.get(), from, TYPE_RGBA_8, srgb,
                                                        TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                                        cmsFLAGS_COPY_ALPHA));
  if (!transform) lcms.Unreadable(name);
  TransformInBands(transform.get(), picture, [](TColor*, TColor*) {});
}

// A CMYK JPEG's inks through their profile to sRGB, in place: each pixel's
// C M Y K bytes become R G B and a zero, the fourth byte of every opaque
// picture's colours.
void ConvertCmyk(const Lcms& lcms, cmsHPROFILE from, cmsHPROFILE srgb,
                 TDecodedPicture& picture, const String& name) {
  // LittleCMS undoes Adobe's inversion itself as it reads the bytes.
  const cmsUInt32Number inks =
      picture.Colour.Inks == TInks::AdobeCmyk ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  const Transform transform(Cms().cmsCreateTransformTHR(lcms.get(), from, inks, srgb, TYPE_RGBA_8,
                                                        INTENT_RELATIVE_COLORIMETRIC, 0));
  if (!transform) lcms.Unreadable(name);
  // LittleCMS leaves the fourth byte as it was: the black ink.
  TransformInBands(transform.get(), picture, [](TColor* first, TColor* last) {
    for (TColor* p = first; p != last; ++p) *p &= 0x00FFFFFFu;
  });
}

// A grey picture (expanded to RGB by its reader) through a grey profile:
// its 256 levels are converted once and looked up.
void ConvertGrey(const Lcms& lcms, cmsHPROFILE from, cmsHPROFILE srgb,
                 TDecodedPicture& picture, const String& name) {
  const Transform transform(Cms().cmsCreateTransformTHR(lcms.get(), from, TYPE_GRAY_8, srgb,
                                                        TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                        0));
  if (!transform) lcms.Unreadable(name);
  std::array<std::uint8_t, 256> levels;
  for (int i = 0; i < 256; ++i) levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 3 * 256> rgb{};
  Cms().cmsDoTransform(transform.get(), levels.data(), rgb.data(), 256);
  std::array<TColor, 256> colours;
  for (std::size_t i = 0; i < 256; ++i)
    colours[i] = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  for (TColor& p : picture.Pixels) p = colours[p & 0xFF] | (p & 0xFF000000u);
}

// A colour space's signature as the profile spells it ("CMYK", "Lab"), or
// as a number where it is not four letters and digits.
String SpaceName(std::uint32_t space) {
  String name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(space >> shift & 0xFF);
    if (c == ' ' && shift < 24) continue;  // the padding of short names
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      char number[16];
      std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(space));
      return Sentence<Refusal::ProfileUnknownSpace>(number);
    }
    name += c;
  }
  return Sentence<Refusal::ProfileSpaceColours>(name);
}

void ConvertByIcc(TDecodedPicture& picture, const String& name) {
  const std::vector<std::uint8_t>& icc = picture.Colour.Icc;
  if (icc.size() > MaxProfileBytes)
    throw EReadError(name, Sentence<Refusal::ProfileOfSizeTooLarge>(icc.size(), MaxProfileBytes >> 20));
  const Lcms lcms(name);
  const Profile profile(Cms().cmsOpenProfileFromMemTHR(lcms.get(), icc.data(),
                                                       static_cast<cmsUInt32Number>(icc.size())));
  if (!profile) lcms.Unreadable(name);
  // A header's fields may hold any value: they are taken as numbers, never
  // stored as LittleCMS's enumerations, which name only the known ones.
  const std::uint32_t device_class = Cms().cmsGetDeviceClass(profile.get());
  switch (device_class) {
    case cmsSigLinkClass:
      throw EReadError(name, Sentence<Refusal::ProfileDeviceLink>());
    case cmsSigAbstractClass:
      throw EReadError(name, Sentence<Refusal::ProfileAbstract>());
    case cmsSigNamedColorClass:
      throw EReadError(name, Sentence<Refusal::ProfileNamedColour>());
    default: break;
  }
  const Profile srgb = Srgb(lcms);
  const std::uint32_t space = Cms().cmsGetColorSpace(profile.get());
  // Inks and a profile for them go together, and colours and one for
  // colours: either the other way round gives colours no file meant.
  const bool inks = picture.Colour.Inks != TInks::None;
  if (space == cmsSigCmykData) {
    if (!inks)
      throw EReadError(name, Sentence<Refusal::ProfileCmykForNonCmyk>());
    ConvertCmyk(lcms, profile.get(), srgb.get(), picture, name);
    return;
  }
  if (inks && (space == cmsSigRgbData || space == cmsSigGrayData))
    throw EReadError(name, space == cmsSigRgbData ? Sentence<Refusal::ProfileRgbForCmyk>()
                                                  : Sentence<Refusal::ProfileGreyForCmyk>());
  if (space == cmsSigRgbData) {
    if (RgbProfileIsSrgbs(profile.get(), srgb.get())) return;
    ConvertRgb(lcms, profile.get(), srgb.get(), picture, name);
    return;
  }
  if (space == cmsSigGrayData) {
    // A reader gives grey pictures as RGB with three equal channels.
    const bool grey = std::all_of(picture.Pixels.begin(), picture.Pixels.end(), [](TColor p) {
      return GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p);
    });
    if (!grey)
      throw EReadError(name, Sentence<Refusal::ProfileGreyForColours>());
    if (GreyProfileIsSrgbs(profile.get())) return;
    ConvertGrey(lcms, profile.get(), srgb.get(), picture, name);
    return;
  }
  throw EReadError(name, Sentence<Refusal::ProfileForOtherSpace>(SpaceName(space)));
}

// A PNG's gAMA and cHRM as a profile: its white point and primaries
// (sRGB's where it has no cHRM), and a power curve of 1/gamma (sRGB's
// curve where it has no gAMA).
void ConvertByChunks(TDecodedPicture& picture, const String& name) {
  const TColourDescription& c = picture.Colour;
  const std::array<std::uint32_t, 8> xy = c.Chromaticities.value_or(kSrgbChromaticities);
  const auto at = [&](std::size_t i) { return cmsCIExyY{xy[i] / 1e5, xy[i + 1] / 1e5, 1.0}; };
  const cmsCIExyY white = at(0);
  const cmsCIExyYTRIPLE primaries = {at(2), at(4), at(6)};
  const Lcms lcms(name);
  static const cmsFloat64Number kSrgbCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92,
                                                0.04045};
  const Curve curve(c.Gamma ? Cms().cmsBuildGamma(lcms.get(), 1e5 / *c.Gamma)
                            : Cms().cmsBuildParametricToneCurve(lcms.get(), 4, kSrgbCurve));
  if (!curve) lcms.Unreadable(name);
  cmsToneCurve* const curves[3] = {curve.get(), curve.get(), curve.get()};
  const Profile built(Cms().cmsCreateRGBProfileTHR(lcms.get(), &white, &primaries, curves));
  if (!built)
    throw EReadError(name, Sentence<Refusal::GamaChrmNotConvertible>());
  // Used as its bytes, as a file would hold it (colorants and curve rounded
  // to 1/65536), not with the doubles it was built from: so the web page
  // converted when it had only a profile's bytes to hand its LittleCMS,
  // and so the bytes written for such pictures stay (up to 8 % of the
  // colours are one step apart otherwise).
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (Cms().cmsSaveProfileToMem(built.get(), nullptr, &size)) {
    bytes.resize(size);
    if (!Cms().cmsSaveProfileToMem(built.get(), bytes.data(), &size)) bytes.clear();
  }
  const Profile profile(bytes.empty() ? nullptr
                                      : Cms().cmsOpenProfileFromMemTHR(lcms.get(), bytes.data(),
                                                                       size));
  if (!profile) lcms.Unreadable(name);
  const Profile srgb = Srgb(lcms);
  ConvertRgb(lcms, profile.get(), srgb.get(), picture, name);
}

}  // namespace

void ConvertToSrgb(TDecodedPicture& Picture, const String& Name) {
  TColourDescription& c = Picture.Colour;
  if (c.Inks != TInks::None && c.Icc.empty())
    throw std::invalid_argument(
        "CMYK inks without a profile: the reader makes those colours itself");
  // An embedded profile first, then the sRGB chunk, then gAMA and cHRM: the
  // order of precedence PNG gives them.
  if (!c.Icc.empty())
    ConvertByIcc(Picture, Name);
  else if (c.Srgb || ChunksAreSrgbs(c))
    return;
  else
    ConvertByChunks(Picture, Name);
  c = {};
  c.Srgb = true;
}
