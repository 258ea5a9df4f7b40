#include "Bmp.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ColourProfile.h"
#include "base/Platform.h"
#include "base/Refusals.h"
#include "base/SafeSave.h"
#include "base/SysUtils.h"

namespace {

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

String Hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", v);
  return s;
}

[[noreturn]] void Refuse(const String& file, const String& reason) {
  throw EReadError(file, reason);
}

enum class Coding { Rgb, Rle8, Rle4, Bitfields };

// 'MBED' in a V5 header: a colour profile is stored in the file.
constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;

// The fields of the file header and the bitmap header, as they are stored.
struct Header {
  std::uint64_t data_offset = 0;
  std::uint32_t size = 0;              // of the bitmap header
  std::int64_t width = 0, height = 0;  // a negative height: rows top-down
  int planes = 0, bpp = 0;
  std::uint32_t compression = 0, colours_used = 0;
  std::uint32_t masks[3] = {};  // red, green, blue; in headers of 52 bytes on
  std::uint32_t alpha_mask = 0;  // in Windows headers of 56 bytes on
  bool embedded_profile = false;
  std::uint64_t profile_at = 0;  // from the start of the file
  std::uint32_t profile_size = 0;
};

// The headers' fields: file is the 14-byte file header, h the bitmap header
// of Size bytes (12, 16, 40, 52, 56, 64, 108 or 124).
Header ParseHeader(const std::uint8_t* file, const std::uint8_t* h,
                   std::uint32_t Size) {
  Header header;
  header.data_offset = U32(file + 10);
  header.size = Size;
  if (Size == 12) {  // OS/2 1.x: 16-bit sizes, 3-byte palette
    header.width = U16(h + 4);
    header.height = U16(h + 6);
    header.planes = U16(h + 8);
    header.bpp = U16(h + 10);
    return header;
  }
  header.width = I32(h + 4);
  header.height = I32(h + 8);
  header.planes = U16(h + 12);
  header.bpp = U16(h + 14);
  if (Size >= 20) header.compression = U32(h + 16);
  if (Size >= 36) header.colours_used = U32(h + 32);
  if (Size >= 52)
    for (int c = 0; c < 3; ++c) header.masks[c] = U32(h + 40 + 4 * c);
  // OS/2's 64-byte header holds other fields there.
  if (Size == 56 || Size == 108 || Size == 124) header.alpha_mask = U32(h + 52);
  if (Size == 124 && U32(h + 56) == kEmbeddedProfile) {
    header.embedded_profile = true;
    // Its offset counts from the start of the bitmap header.
    header.profile_at = std::uint64_t{14} + U32(h + 112);
    header.profile_size = U32(h + 116);
  }
  return header;
}

// How the pixel data is stored, for a header that describes a bitmap we read.
struct Layout {
  Coding coding = Coding::Rgb;
  bool alpha_mask = false;  // bit masks with a fourth, alpha one after them
  bool top_down = false;
  int width = 0, height = 0;
};

// Every refusal that the header's fields alone decide, in one place and
// without reading anything: the compression, the planes, the bit count and
// the size.
Layout CheckHeader(const Header& h, const String& name) {
  const auto fail = [&](const String& reason) { Refuse(name, reason); };
  Layout layout;
  const bool os2 = h.size == 16 || h.size == 64;
  switch (h.compression) {
    case 0: layout.coding = Coding::Rgb; break;
    case 1: layout.coding = Coding::Rle8; break;
    case 2: layout.coding = Coding::Rle4; break;
    case 3:
      if (os2) fail(Sentence<Refusal::BmpHuffman>());
      layout.coding = Coding::Bitfields;
      break;
    case 4:
      Refuse(name, os2 ? Sentence<Refusal::BmpRle24>() : Sentence<Refusal::BmpJpeg>());
    case 5: Refuse(name, Sentence<Refusal::BmpPng>());
    case 6:
      layout.coding = Coding::Bitfields;
      layout.alpha_mask = true;
      break;
    case 11: case 12: case 13:
      Refuse(name, Sentence<Refusal::BmpCmyk>());
    default:
      Refuse(name, Sentence<Refusal::BmpUnknownCompression>(h.compression));
  }

  const int bpp = h.bpp;
  if (h.planes != 1) fail(Sentence<Refusal::BmpPlanes>(h.planes));
  switch (layout.coding) {
    case Coding::Rgb:
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 &&
          bpp != 24 && bpp != 32)
        fail(Sentence<Refusal::BmpBitsPerPixel>(bpp));
      break;
    case Coding::Rle8:
      if (bpp != 8)
        fail(Sentence<Refusal::BmpRle8Bits>(bpp));
      break;
    case Coding::Rle4:
      if (bpp != 4)
        fail(Sentence<Refusal::BmpRle4Bits>(bpp));
      break;
    case Coding::Bitfields:
      if (bpp != 16 && bpp != 32)
        fail(Sentence<Refusal::BmpMaskBits>(bpp));
      break;
  }

  CheckDecodedSize(name, h.width, h.height);
  layout.top_down = h.height < 0;
  layout.width = static_cast<int>(h.width);
  layout.height = static_cast<int>(layout.top_down ? -h.height : h.height);
  if (layout.top_down && layout.coding != Coding::Rgb &&
      layout.coding != Coding::Bitfields)
    fail(Sentence<Refusal::BmpRleTopDown>());
  return layout;
}

// One colour channel of a pixel with bit masks: where its bits are and how
// they widen to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  std::array<std::uint8_t, 256> widen{};  // for values of up to 8 bits

  void Set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    bits = std::popcount(m);
    const int kept = std::min(bits, 8);
    if (kept == 0) return;  // no bits: the channel is always 0
    // Bit replication: the value's bits repeated down to the last place,
    // so that the largest value becomes 255 and zero stays zero.
    for (std::uint32_t v = 0; v < (1u << kept); ++v) {
      std::uint32_t out = 0;
      for (int at = 8 - kept; at > -kept; at -= kept)
        out |= at >= 0 ? v << at : v >> -at;
      widen[v] = static_cast<std::uint8_t>(out & 0xFF);
    }
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (!mask) return 0;
    std::uint32_t v = (pixel & mask) >> shift;
    if (bits > 8) v >>= bits - 8;  // wider than 8 bits: keep the top 8
    return widen[v];
  }
};

// The window has always read a bitmap whose embedded profile states sRGB's
// primaries (rXYZ, gXYZ, bXYZ within 0.002 of them, D50) as its numbers
// stand, whatever the profile's curves and white: it keeps giving those
// bytes for every such bitmap. Any other profile, one it refused, is
// converted through it.
bool ColorantsAreSrgbs(const std::vector<std::uint8_t>& icc) {
  if (icc.size() < 132 || icc.size() > MaxProfileBytes) return false;
  const auto size = static_cast<std::uint32_t>(icc.size());
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{icc[at]} << 24 | std::uint32_t{icc[at + 1]} << 16 |
           std::uint32_t{icc[at + 2]} << 8 | icc[at + 3];
  };
  // sRGB's primaries as an ICC profile states them (XYZ, D50), 1/65536.
  static const std::pair<std::uint32_t, std::array<double, 3>> kPrimaries[] = {
      {0x7258595A, {0.4361, 0.2225, 0.0139}},   // rXYZ
      {0x6758595A, {0.3851, 0.7169, 0.0971}},   // gXYZ
      {0x6258595A, {0.1431, 0.0606, 0.7141}}};  // bXYZ
  const std::uint32_t tags = be32(128);
  if (tags > (size - 132) / 12) return false;
  for (const auto& [signature, xyz] : kPrimaries) {
    bool matched = false;
    for (std::uint32_t t = 0; t < tags; ++t) {
      const std::size_t entry = 132 + 12 * std::size_t{t};
      if (be32(entry) != signature) continue;
      const std::uint32_t at = be32(entry + 4), length = be32(entry + 8);
      if (length < 20 || at > size - 20) break;
      matched = true;
      for (int i = 0; i < 3; ++i) {
        const double v = static_cast<std::int32_t>(be32(at + 8 + 4 * i)) / 65536.0;
        if (std::abs(v - xyz[i]) > 0.002) matched = false;
      }
      break;
    }
    if (!matched) return false;
  }
  return true;
}

class Decoder {
 public:
  Decoder(TInputFile& in, const TDecodeHints& hints) : in_(in), keep_alpha_(hints.KeepAlpha) {}

  TDecodedPicture Decode() {
    ReadHeaders();
    CheckLength();
    TDecodedPicture picture;
    picture.Width = width_;
    picture.Height = height_;
    // Zero is black: whatever the file does not define stays black.
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    picture.Pixels.reserve(count);
    platform::PreferLargePages(picture.Pixels.data(), count * sizeof(TColor));
    picture.Pixels.assign(count, clBlack);
    out_ = picture.Pixels.data();
    if (coding_ == Coding::Rle8 || coding_ == Coding::Rle4)
      DecodeRle();
    else
      DecodeRows();
    if (profile_after_pixels_) ReadProfileAfterPixels();
    if (!ColorantsAreSrgbs(profile_)) picture.Colour.Icc = std::move(profile_);
    // Most writers leave the fourth byte zero whatever their header says:
    // a picture whose alpha is zero everywhere is opaque.
    picture.HasAlpha = alpha_ && std::any_of(picture.Pixels.begin(), picture.Pixels.end(),
                                             [](TColor c) { return c >> 24 != 0; });
    return picture;
  }

 private:
  [[noreturn]] void Fail(const String& reason) const {
    throw EReadError(in_.Name(), reason);
  }

  void ReadExact(void* p, std::size_t n, const char* what) {
    if (in_.Read(p, n) != n) Fail(Sentence<Refusal::BmpPartCutShort>(what));
  }

  // Parses the headers, checks them, then reads what lies between them and
  // the pixels: masks, a colour profile, the palette.
  void ReadHeaders() {
    std::uint8_t file[14];
    const std::size_t got = in_.Read(file, sizeof file);
    if (got == 0) Fail(Sentence<Refusal::BmpEmptyFile>());
    if (!IsBitmapSignature({file, got}))
      Fail(Sentence<Refusal::BmpNoSignature>());
    if (got < sizeof file) Fail(Sentence<Refusal::BmpFileHeaderCutShort>());
    std::uint8_t h[124];
    ReadExact(h, 4, "bitmap header");
    const std::uint32_t size = U32(h);
    switch (size) {
      case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
        break;
      default:
        Fail(Sentence<Refusal::BmpUnknownHeaderSize>(size));
    }
    ReadExact(h + 4, size - 4, "bitmap header");

    const Header header = ParseHeader(file, h, size);
    const Layout layout = CheckHeader(header, in_.Name());
    data_offset_ = header.data_offset;
    width_ = layout.width;
    height_ = layout.height;
    bpp_ = header.bpp;
    top_down_ = layout.top_down;
    coding_ = layout.coding;
    palette_entry_ = size == 12 ? 3 : 4;
    ReadMasks(header, layout.alpha_mask);
    ReadProfileAndPalette(header);
  }

  void ReadMasks(const Header& header, bool alpha_mask) {
    std::uint32_t masks[3];
    // Like the colour masks, a header's alpha mask counts only with bit
    // fields: with BI_RGB, Pillow and ImageMagick read no alpha either.
    std::uint32_t alpha = 0;
    if (coding_ == Coding::Bitfields) {
      if (header.size >= 52) {
        std::copy_n(header.masks, 3, masks);
        alpha = header.alpha_mask;
      } else {
        std::uint8_t m[16];
        const std::size_t n = alpha_mask ? 16 : 12;
        ReadExact(m, n, "bit masks");
        for (int c = 0; c < 3; ++c) masks[c] = U32(m + 4 * c);
        if (alpha_mask) alpha = U32(m + 12);
      }
      CheckMasks(masks);
    } else if (bpp_ == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    // Masks name red, green, blue; our colours hold them low to high.
    for (int c = 0; c < 3; ++c) channels_[c].Set(masks[c]);
    // An alpha mask that cannot be one is ignored, as it always was: such
    // files were read before alpha was.
    if (keep_alpha_ && alpha && IsAlphaMask(alpha, masks)) {
      channels_[3].Set(alpha);
      alpha_ = true;
    }
  }

  bool IsAlphaMask(std::uint32_t m, const std::uint32_t (&masks)[3]) const {
    const std::uint32_t pixel_bits = bpp_ == 32 ? 0xFFFFFFFFu : (1u << bpp_) - 1;
    return !(m & ~pixel_bits) && !((m + (m & -m)) & m) && !(m & (masks[0] | masks[1] | masks[2]));
  }

  // An embedded profile is read as it is: ConvertToSrgb judges it, unless
  // ColorantsAreSrgbs keeps the numbers as they are.
  void ReadProfileAndPalette(const Header& header) {
    const bool profile = header.embedded_profile;
    if (profile) {
      profile_at_ = header.profile_at;
      profile_size_ = header.profile_size;
      // An ICC profile's header and tag count alone take 132 bytes.
      if (profile_size_ < 132)
        Fail(Sentence<Refusal::BmpProfileTooShort>(profile_size_));
      if (profile_size_ > MaxProfileBytes)
        Fail(Sentence<Refusal::ProfileOfSizeTooLarge>(profile_size_, MaxProfileBytes >> 20));
      if (in_.Size() && (profile_at_ > *in_.Size() || profile_size_ > *in_.Size() - profile_at_))
        Fail(Sentence<Refusal::BmpProfileCutShort>());
      if (!in_.IsStream()) {
        profile_.resize(profile_size_);
        if (in_.ReadAt(profile_at_, profile_.data(), profile_size_) != profile_size_)
          Fail(Sentence<Refusal::BmpProfileCutShort>());
      }
    }

    const String ends_early = Sentence<Refusal::BmpPixelsBeforeStart>(in_.Kind());
    if (data_offset_ < in_.Position())
      Fail(Sentence<Refusal::BmpOffsetInHeaders>(data_offset_));
    if (in_.Size() && data_offset_ > *in_.Size()) Fail(ends_early);
    if (bpp_ <= 8) ReadPalette(header.colours_used);
    // A stream passes by once: a profile before the pixels is read on the
    // way to them, one after them once they are decoded.
    if (profile && in_.IsStream()) {
      if (profile_at_ >= in_.Position() && profile_at_ + profile_size_ <= data_offset_) {
        if (in_.Skip(profile_at_ - in_.Position()) != profile_at_ - in_.Position())
          Fail(ends_early);
        profile_ = ReadProfile();
      } else if (profile_at_ >= data_offset_) {
        profile_after_pixels_ = true;
      } else {
        Fail(Sentence<Refusal::BmpProfileInHeadersFromStream>(in_.Kind()));
      }
    }
    const std::uint64_t gap = data_offset_ - in_.Position();
    if (in_.Skip(gap) != gap) Fail(ends_early);
  }

  std::vector<std::uint8_t> ReadProfile() {
    std::vector<std::uint8_t> icc(profile_size_);
    ReadExact(icc.data(), icc.size(), "colour profile");
    return icc;
  }

  void ReadProfileAfterPixels() {
    if (profile_at_ < in_.Position())
      Fail(Sentence<Refusal::BmpProfileInPixelsFromStream>(in_.Kind()));
    const std::uint64_t gap = profile_at_ - in_.Position();
    if (in_.Skip(gap) != gap) Fail(Sentence<Refusal::BmpProfileCutShort>());
    profile_ = ReadProfile();
  }

  void CheckMasks(const std::uint32_t (&masks)[3]) {
    static const char* const kNames[] = {"red", "green", "blue"};
    const std::uint32_t pixel_bits =
        bpp_ == 32 ? 0xFFFFFFFFu : (1u << bpp_) - 1;
    std::uint32_t seen = 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t m = masks[c];
      const String name = kNames[c];
      if (m & ~pixel_bits)
        Fail(Sentence<Refusal::BmpMaskTooWide>(name, Hex(m)));
      // One run of bits: adding the lowest bit carries through the run.
      if (m && ((m + (m & -m)) & m))
        Fail(Sentence<Refusal::BmpMaskNotOneRun>(name, Hex(m)));
      if (m & seen) Fail(Sentence<Refusal::BmpMaskOverlaps>(name, Hex(m)));
      seen |= m;
    }
  }

  void ReadPalette(std::uint32_t colours_used) {
    const std::uint64_t room = (data_offset_ - in_.Position()) / palette_entry_;
    const std::uint32_t depth_colours = 1u << bpp_;
    std::uint64_t entries;
    if (colours_used == 0) {
      // Unstated: as many as fit, up to what the bit depth can index.
      entries = std::min<std::uint64_t>(depth_colours, room);
    } else {
      if (colours_used > room)
        Fail(Sentence<Refusal::BmpPaletteDoesNotFit>(colours_used));
      entries = std::min<std::uint64_t>(colours_used, depth_colours);
    }
    palette_.resize(entries);
    for (auto& colour : palette_) {
      std::uint8_t e[4];
      ReadExact(e, palette_entry_, "palette");
      colour = RGB(e[2], e[1], e[0]);
    }
  }

  // Bytes of one row's pixels, and of a row with its padding to 32 bits.
  std::uint64_t RowBytes() const {
    return (std::uint64_t{static_cast<std::uint32_t>(width_)} * bpp_ + 7) / 8;
  }
  std::uint64_t Stride() const {
    return (std::uint64_t{static_cast<std::uint32_t>(width_)} * bpp_ + 31) / 32 * 4;
  }

  // Before the picture is allocated: the file must hold what the header
  // says is there, so that a short file cannot make us allocate for it.
  // A stream's length is known only at its end: it may make us allocate
  // the picture its header states, never more.
  void CheckLength() {
    if (!in_.Size()) return;
    const std::uint64_t have = *in_.Size() - data_offset_;
    if (coding_ == Coding::Rle8 || coding_ == Coding::Rle4) {
      if (have < 2) Fail(Sentence<Refusal::BmpPixelsCutShort>());
      return;
    }
    // The last row's padding may be missing.
    const std::uint64_t need = Stride() * (height_ - 1) + RowBytes();
    if (have < need)
      Fail(Sentence<Refusal::BmpPixelsCutShortCounted>(need, have));
  }

  TColor* Row(int file_row) {
    const int y = top_down_ ? file_row : height_ - 1 - file_row;
    return out_ + static_cast<std::size_t>(y) * width_;
  }

  TColor Indexed(unsigned index) const {
    if (index >= palette_.size())
      Fail(Sentence<Refusal::PaletteIndexOutside>(index, palette_.size()));
    return palette_[index];
  }

  void DecodeRows() {
    const std::uint64_t stride = Stride();
    std::vector<std::uint8_t> row(stride);
    // A 16-bit pixel has only 65,536 values: look each colour up.
    std::vector<TColor> lookup16;
    if (bpp_ == 16) {
      lookup16.resize(65536);
      for (std::uint32_t v = 0; v < 65536; ++v) lookup16[v] = MaskedColour(v);
    }
    const bool plain32 = bpp_ == 32 && channels_[0].mask == 0xFF0000 &&
                         channels_[1].mask == 0xFF00 && channels_[2].mask == 0xFF &&
                         (!alpha_ || channels_[3].mask == 0xFF000000u);
    const std::uint64_t row_bytes = RowBytes();
    for (int r = 0; r < height_; ++r) {
      if (in_.Read(row.data(), stride) < row_bytes) {
        if (!in_.IsStream()) Fail(Sentence<Refusal::BmpFileShrank>());
        Fail(Sentence<Refusal::BmpPixelsCutShortIn>(Stride() * (height_ - 1) + row_bytes,
                                                  in_.Position() - data_offset_, in_.Kind()));
      }
      TColor* out = Row(r);
      const std::uint8_t* p = row.data();
      switch (bpp_) {
        case 1: case 2: case 4: case 8: {
          const int per_byte = 8 / bpp_;
          const unsigned mask = (1u << bpp_) - 1;
          for (int x = 0; x < width_; ++x) {
            const int shift = 8 - bpp_ * (x % per_byte + 1);
            out[x] = Indexed((p[x / per_byte] >> shift) & mask);
          }
          break;
        }
        case 16:
          for (int x = 0; x < width_; ++x) out[x] = lookup16[U16(p + 2 * x)];
          break;
        case 24:
          for (int x = 0; x < width_; ++x, p += 3) out[x] = RGB(p[2], p[1], p[0]);
          break;
        case 32:
          if (plain32 && alpha_) {
            for (int x = 0; x < width_; ++x, p += 4)
              out[x] = RGB(p[2], p[1], p[0]) | std::uint32_t{p[3]} << 24;
          } else if (plain32) {
            for (int x = 0; x < width_; ++x, p += 4) out[x] = RGB(p[2], p[1], p[0]);
          } else {
            for (int x = 0; x < width_; ++x, p += 4) out[x] = MaskedColour(U32(p));
          }
          break;
      }
    }
  }

  TColor MaskedColour(std::uint32_t v) const {
    const TColor colour = RGB(channels_[0].Of(v), channels_[1].Of(v), channels_[2].Of(v));
    return alpha_ ? colour | std::uint32_t{channels_[3].Of(v)} << 24 : colour;
  }

  int Byte() {
    const int b = in_.ReadByte();
    if (b < 0) Fail(Sentence<Refusal::BmpRleCutShort>());
    return b;
  }

  // Run-length data, bottom row first. Rows, deltas and the end of the
  // picture may leave pixels out; those stay black. Anything that would
  // put a pixel outside the picture is refused: it is a broken file, and
  // guessing would hand wrong pixels on to the panel. The one exception:
  // ImageMagick and GraphicsMagick code each row's padding to 32 bits as
  // pixels too, so a row may run on by as many pixels as its padding
  // holds; those are dropped.
  void DecodeRle() {
    const bool four = coding_ == Coding::Rle4;
    const int padded_width = static_cast<int>(Stride() * 8 / bpp_);
    int x = 0, y = 0;
    const auto put = [&](unsigned index) {
      if (x < width_) Row(y)[x] = Indexed(index);
      ++x;
    };
    const auto room = [&](int n, const char* what) {
      if (y >= height_) Fail(Sentence<Refusal::BmpRleBeyondLastRow>(what));
      if (n > padded_width - x) Fail(Sentence<Refusal::BmpRleBeyondRowEnd>(what, y));
    };
    for (;;) {
      const int first = in_.ReadByte();
      if (first < 0) {
        // A picture whose every row was ended needs no end mark.
        if (y >= height_) return;
        Fail(Sentence<Refusal::BmpRleCutShort>());
      }
      const int second = Byte();
      if (first > 0) {
        room(first, "an RLE run");
        for (int i = 0; i < first; ++i)
          put(four ? (i % 2 == 0 ? second >> 4 : second & 15) : second);
        continue;
      }
      switch (second) {
        case 0:  // end of row
          x = 0;
          ++y;
          break;
        case 1:  // end of picture
          return;
        case 2: {  // move right dx and up dy
          const int dx = Byte(), dy = Byte();
          if (dx > width_ - x || dy > height_ - y)
            Fail(Sentence<Refusal::BmpRleMoveLeaves>());
          x += dx;
          y += dy;
          break;
        }
        default: {  // `second` pixels given one by one, padded to 16 bits
          room(second, "RLE pixels");
          const int bytes = four ? (second + 1) / 2 : second;
          for (int i = 0; i < bytes; ++i) {
            const int b = Byte();
            if (four) {
              put(static_cast<unsigned>(b >> 4));
              if (2 * i + 1 < second) put(static_cast<unsigned>(b & 15));
            } else {
              put(static_cast<unsigned>(b));
            }
          }
          if (bytes % 2) Byte();
          break;
        }
      }
    }
  }

  TInputFile& in_;
  const bool keep_alpha_;
  bool alpha_ = false;  // alpha kept, in channels_[3]
  std::uint64_t data_offset_ = 0;
  int width_ = 0, height_ = 0, bpp_ = 0;
  bool top_down_ = false;
  std::uint64_t profile_at_ = 0;  // from the start of the file
  std::uint32_t profile_size_ = 0;
  bool profile_after_pixels_ = false;  // still to be read, in a stream
  std::vector<std::uint8_t> profile_;
  Coding coding_ = Coding::Rgb;
  unsigned palette_entry_ = 4;
  std::vector<TColor> palette_;
  Channel channels_[4];  // red, green, blue, alpha
  TColor* out_ = nullptr;
};

}  // namespace

bool IsBitmapSignature(std::span<const std::uint8_t> Bytes) {
  return Bytes.size() >= 2 && Bytes[0] == 'B' && Bytes[1] == 'M';
}

TDecodedPicture ReadBitmap(TInputFile& In, const TDecodeHints& Hints) {
  return Decoder(In, Hints).Decode();
}

TDecodedPicture ReadBitmapFile(const String& FileName) {
  // What the window opens: a FIFO would wait for a writer and a device may
  // never end, holding the window meanwhile. Neither is a bitmap file.
  TInputFile in = TInputFile::Open(FileName, false);
  if (in.IsStream())
    throw EReadError(FileName, Sentence<Refusal::BmpNotAFile>(in.Kind()));
  TDecodedPicture picture = ReadBitmap(in);
  ConvertToSrgb(picture, FileName);
  return picture;
}

std::optional<TPictureSize> PeekBitmapSize(TInputFile& In) {
  const auto head = In.PeekStart(26);
  if (head.size() < 26 || !IsBitmapSignature(head)) return std::nullopt;
  const std::uint8_t* p = head.data();
  if (U32(p + 14) == 12)  // OS/2 1.x: 16-bit sizes
    return TPictureSize{U16(p + 18), U16(p + 20)};
  const std::int32_t width = I32(p + 18), height = I32(p + 22);
  if (width < 0 || height == INT32_MIN) return std::nullopt;
  return TPictureSize{width, std::abs(height)};
}

std::string EncodeBitmapFile(const TColor* Pixels, int Width, int Height) {
  const std::size_t stride = (std::size_t(Width) * 3 + 3) / 4 * 4;
  const std::size_t data = stride * Height;
  std::string file;
  file.reserve(54 + data);
  const auto u16 = [&](std::uint32_t v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>(v >> 8 & 0xFF);
  };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  file += "BM";
  u32(static_cast<std::uint32_t>(54 + data)), u32(0), u32(54);
  u32(40), u32(static_cast<std::uint32_t>(Width)), u32(static_cast<std::uint32_t>(Height));
  u16(1), u16(24), u32(0), u32(static_cast<std::uint32_t>(data));
  u32(2835), u32(2835), u32(0), u32(0);  // 72 dots per inch
  for (int y = Height - 1; y >= 0; --y) {  // bottom row first
    const TColor* row = Pixels + std::size_t(y) * Width;
    for (int x = 0; x < Width; ++x) {
      file += static_cast<char>(GetBValue(row[x]));
      file += static_cast<char>(GetGValue(row[x]));
      file += static_cast<char>(GetRValue(row[x]));
    }
    file.append(stride - std::size_t(Width) * 3, '\0');
  }
  return file;
}

void WriteBitmapFile(const String& FileName, const TColor* Pixels, int Width,
                     int Height) {
  const std::string file = EncodeBitmapFile(Pixels, Width, Height);
  SaveToFileSafely(FileName, file.data(), file.size());
}
