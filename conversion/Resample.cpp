#include "Resample.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// stb_image_resize reports a failed allocation only as a zero result, as it
// does bad parameters; the context tells the two apart.
struct AllocContext {
  bool failed = false;
};

void* Allocate(std::size_t size, void* context) {
  void* p = std::malloc(size);
  if (!p) static_cast<AllocContext*>(context)->failed = true;
  return p;
}

}  // namespace

// The library's implementation lives in this file alone, its functions kept
// local to it. Written as C, it trips our C++ warnings (where its header is
// not a system one); they stay on for our own code.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) Allocate(size, context)
#define STBIR_FREE(ptr, context) ((void)(context), std::free(ptr))
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace prepare_detail {
namespace {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);
// A colour's bytes in memory are the resampler's channels: R G B A on a
// little-endian machine, A B G R on a big-endian one. Only alpha's place
// matters, as the three colour channels are treated alike.
constexpr int kAlphaChannel =
    std::endian::native == std::endian::little ? 3 : 0;

// Catmull-Rom, both ways. Against a linear-light Lanczos-3 over eight
// photos it agrees within one shown level at 98.3 % of the pixels or more,
// where Mitchell-Netravali, softer, reaches only 94.5 %. It interpolates,
// so at scale 1 it copies the pixels.
constexpr stbir_filter kFilter = STBIR_FILTER_CATMULLROM;
static_assert(kFilter == ResampleFilter);

// One axis of the call: [a0, a1) of a source side of `size` pixels becomes
// `out` pixels.
void PlanAxis(double a0, double a1, int size, int out, int& first, int& count,
              float& scale, float& shift) {
  const double s = out / (a1 - a0);
  // The filter reaches two pixels on the smaller side of the scale.
  const double reach = 2 / std::min(s, 1.0);
  const double margin = std::ceil(reach) + 2;
  first = static_cast<int>(std::max(0.0, std::floor(a0) - margin));
  const int last =
      static_cast<int>(std::min<double>(size, std::ceil(a1) + margin));
  count = last - first;
  scale = static_cast<float>(s);
  // The library's shift is in output pixels.
  shift = static_cast<float>((a0 - first) * s);
}

}  // namespace

ResampleCall PlanResample(TPictureSize source, const ResampleRegion& r) {
  if (!(r.x0 >= 0 && r.x0 < r.x1 && r.x1 <= source.Width && r.y0 >= 0 &&
        r.y0 < r.y1 && r.y1 <= source.Height && r.width > 0 && r.height > 0))
    throw std::logic_error("resample region outside the picture");
  ResampleCall call;
  PlanAxis(r.x0, r.x1, source.Width, r.width, call.x, call.width,
           call.transform[0], call.transform[2]);
  PlanAxis(r.y0, r.y1, source.Height, r.height, call.y, call.height,
           call.transform[1], call.transform[3]);
  return call;
}

namespace {

float Linear(std::uint32_t colour, int channel) {
  return stbir__srgb_uchar_to_linear_float[(colour >> (8 * channel)) & 0xFF];
}

}  // namespace

void Resample(const TDecodedPicture& source, const ResampleRegion& region,
              bool alpha_weighted, std::uint32_t* out,
              std::ptrdiff_t out_stride) {
  const ResampleCall call = PlanResample({source.Width, source.Height}, region);
  const std::uint32_t* first = source.Pixels.data() +
                               static_cast<std::size_t>(call.y) * source.Width +
                               call.x;
  AllocContext context;
  // Colours are decoded from sRGB through the library's table, filtered in
  // linear light (premultiplied by alpha when it is weighted) and encoded
  // back through its table: no pow() per pixel, so every platform agrees.
  const int ok = stbir_resize_subpixel(
      first, call.width, call.height, source.Width * 4, out, region.width,
      region.height, static_cast<int>(out_stride * 4), STBIR_TYPE_UINT8, 4,
      alpha_weighted ? kAlphaChannel : STBIR_ALPHA_CHANNEL_NONE, 0,
      STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, kFilter, kFilter,
      STBIR_COLORSPACE_SRGB, &context, call.transform[0], call.transform[1],
      call.transform[2], call.transform[3]);
  if (!ok) {
    if (context.failed) throw std::bad_alloc();
    throw std::logic_error("the resampler refused its parameters");
  }
}

// The region resampler takes the library's own weights and sums each
// output pixel's terms in the order its loops add them (rows ascending,
// columns ascending, each product a colour times a weight): floating point
// then gives exactly the same colours, whichever pixels are computed.
namespace {

// For one axis of the output: the first and last of the library's input
// positions (-margin up to the side plus the margin, clamped to the edge
// when read) whose weight reaches an output pixel.
struct Span {
  int first = INT_MAX, last = INT_MIN;
};

std::vector<Span> SpansOf(const stbir__contributors* contributors, int count,
                          int margin, bool upsample, int outputs) {
  std::vector<Span> spans(static_cast<std::size_t>(outputs));
  if (upsample) {
    // One contributor an output pixel: the inputs it gathers.
    for (int o = 0; o < outputs; ++o)
      spans[static_cast<std::size_t>(o)] = {contributors[o].n0, contributors[o].n1};
    return spans;
  }
  // One contributor an input position (shifted by the margin): the outputs
  // it is scattered to.
  for (int j = 0; j < count; ++j) {
    const int x = j - margin;
    for (int k = std::max(contributors[j].n0, 0);
         k <= std::min(contributors[j].n1, outputs - 1); ++k) {
      Span& span = spans[static_cast<std::size_t>(k)];
      span.first = std::min(span.first, x);
      span.last = std::max(span.last, x);
    }
  }
  return spans;
}

// The outputs [o0, o1) whose span meets the inputs [lo, hi].
void Reached(const std::vector<Span>& spans, int lo, int hi, int& o0, int& o1) {
  o0 = INT_MAX, o1 = INT_MIN;
  for (int o = 0; o < static_cast<int>(spans.size()); ++o) {
    const Span& s = spans[static_cast<std::size_t>(o)];
    if (s.first > s.last || s.last < lo || s.first > hi) continue;
    o0 = std::min(o0, o);
    o1 = std::max(o1, o + 1);
  }
  if (o0 > o1) o0 = o1 = 0;
}

// The inputs [lo, hi] the outputs [o0, o1) take.
void Taken(const std::vector<Span>& spans, int o0, int o1, int& lo, int& hi) {
  lo = INT_MAX, hi = INT_MIN;
  for (int o = o0; o < o1; ++o) {
    const Span& s = spans[static_cast<std::size_t>(o)];
    if (s.first > s.last) continue;
    lo = std::min(lo, s.first);
    hi = std::max(hi, s.last);
  }
}

}  // namespace

struct RegionResampler::Plan {
  ResampleCall call;
  int out_width = 0, out_height = 0;
  // The library's state as its own entry point sets it up before its
  // loops, over scratch laid out as it lays it out.
  stbir__info info{};
  std::vector<float> scratch;
  std::vector<Span> columns, rows;
};

RegionResampler::RegionResampler(TPictureSize source, const ResampleRegion& region,
                                 bool alpha_weighted)
    : plan_(std::make_unique<Plan>()) {
  Plan& p = *plan_;
  p.call = PlanResample(source, region);
  p.out_width = region.width;
  p.out_height = region.height;
  stbir__info& info = p.info;
  float transform[4] = {p.call.transform[0], p.call.transform[1], p.call.transform[2],
                        p.call.transform[3]};
  stbir__setup(&info, p.call.width, p.call.height, region.width, region.height, 4);
  stbir__calculate_transform(&info, 0, 0, 1, 1, transform);
  stbir__choose_filter(&info, kFilter, kFilter);
  const std::size_t bytes = stbir__calculate_memory(&info);
  // Zeroed, as the library zeroes its own before computing the weights.
  p.scratch.assign(bytes / sizeof(float) + 1, 0.0f);
  info.alpha_channel = alpha_weighted ? kAlphaChannel : STBIR_ALPHA_CHANNEL_NONE;
  info.flags = alpha_weighted ? 0u
                              : STBIR_FLAG_ALPHA_USES_COLORSPACE | STBIR_FLAG_ALPHA_PREMULTIPLIED;
  info.type = STBIR_TYPE_UINT8;
  info.edge_horizontal = info.edge_vertical = STBIR_EDGE_CLAMP;
  info.colorspace = STBIR_COLORSPACE_SRGB;
  info.horizontal_coefficient_width =
      stbir__get_coefficient_width(info.horizontal_filter, info.horizontal_scale);
  info.vertical_coefficient_width =
      stbir__get_coefficient_width(info.vertical_filter, info.vertical_scale);
  info.horizontal_filter_pixel_margin =
      stbir__get_filter_pixel_margin(info.horizontal_filter, info.horizontal_scale);
  info.vertical_filter_pixel_margin =
      stbir__get_filter_pixel_margin(info.vertical_filter, info.vertical_scale);
  // The weights' arrays one after the other, as in the library's scratch:
  // its search for a first nonzero weight reads on the same way.
  float* at = p.scratch.data();
  info.horizontal_contributors = reinterpret_cast<stbir__contributors*>(at);
  at += info.horizontal_contributors_size / sizeof(float);
  info.horizontal_coefficients = at;
  at += info.horizontal_coefficients_size / sizeof(float);
  info.vertical_contributors = reinterpret_cast<stbir__contributors*>(at);
  at += info.vertical_contributors_size / sizeof(float);
  info.vertical_coefficients = at;
  stbir__calculate_filters(info.horizontal_contributors, info.horizontal_coefficients,
                           info.horizontal_filter, info.horizontal_scale, info.horizontal_shift,
                           info.input_w, info.output_w);
  stbir__calculate_filters(info.vertical_contributors, info.vertical_coefficients,
                           info.vertical_filter, info.vertical_scale, info.vertical_shift,
                           info.input_h, info.output_h);
  p.columns = SpansOf(info.horizontal_contributors, info.horizontal_num_contributors,
                      info.horizontal_filter_pixel_margin,
                      stbir__use_width_upsampling(&info), info.output_w);
  p.rows = SpansOf(info.vertical_contributors, info.vertical_num_contributors,
                   info.vertical_filter_pixel_margin, stbir__use_height_upsampling(&info),
                   info.output_h);
}

RegionResampler::~RegionResampler() = default;
RegionResampler::RegionResampler(RegionResampler&&) noexcept = default;
RegionResampler& RegionResampler::operator=(RegionResampler&&) noexcept = default;

PixelRect RegionResampler::Reach(const PixelRect& changed) const {
  const Plan& p = *plan_;
  // In the call's input rectangle; past it nothing is read.
  const int x0 = std::max(changed.x0, p.call.x) - p.call.x;
  const int x1 = std::min(changed.x1, p.call.x + p.call.width) - p.call.x;
  const int y0 = std::max(changed.y0, p.call.y) - p.call.y;
  const int y1 = std::min(changed.y1, p.call.y + p.call.height) - p.call.y;
  if (x0 >= x1 || y0 >= y1) return {};
  // A changed first or last pixel is also every position clamped to it.
  PixelRect out;
  Reached(p.columns, x0 == 0 ? INT_MIN : x0, x1 == p.call.width ? INT_MAX : x1 - 1, out.x0,
          out.x1);
  Reached(p.rows, y0 == 0 ? INT_MIN : y0, y1 == p.call.height ? INT_MAX : y1 - 1, out.y0,
          out.y1);
  if (out.Empty()) return {};
  return out;
}

namespace {

// The library's own constants, spelt in its C casts.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
constexpr float kAlphaEpsilon = STBIR_ALPHA_EPSILON;
constexpr int kDecodeSrgb8 = STBIR__DECODE(STBIR_TYPE_UINT8, STBIR_COLORSPACE_SRGB);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// One input colour as the library's decoding of a scan line gives it:
// sRGB through its table, alpha (when weighted) linear with its epsilon,
// and the colour premultiplied by it.
void Decode(std::uint32_t colour, const stbir__info& info, float* d) {
  unsigned char b[4];
  std::memcpy(b, &colour, sizeof b);
  for (int c = 0; c < 4; ++c) d[c] = stbir__srgb_uchar_to_linear_float[b[c]];
  const int a = info.alpha_channel;
  if (!(info.flags & STBIR_FLAG_ALPHA_USES_COLORSPACE))
    d[a] = static_cast<float>(b[a]) / stbir__max_uint8_as_float;
  if (!(info.flags & STBIR_FLAG_ALPHA_PREMULTIPLIED)) {
    float alpha = d[a];
    alpha += kAlphaEpsilon;
    d[a] = alpha;
    for (int c = 0; c < 4; ++c)
      if (c != a) d[c] *= alpha;
  }
}

}  // namespace

void RegionResampler::Update(const TDecodedPicture& source, const PixelRect& area,
                             std::uint32_t* out, std::ptrdiff_t out_stride) const {
  Plan& p = *plan_;
  stbir__info& info = p.info;
  if (source.Width < p.call.x + p.call.width || source.Height < p.call.y + p.call.height)
    throw std::logic_error("region resample of a smaller source than planned");
  const PixelRect a{std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, p.out_width),
                    std::min(area.y1, p.out_height)};
  if (a.Empty()) return;
  const int ow = a.x1 - a.x0, oh = a.y1 - a.y0;
  int dx0 = 0, dx1 = 0, dy0 = 0, dy1 = 0;
  Taken(p.columns, a.x0, a.x1, dx0, dx1);
  Taken(p.rows, a.y0, a.y1, dy0, dy1);
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<float> sums(at(ow) * at(oh) * 4, 0.0f);
  std::vector<float> decoded(dx1 >= dx0 ? at(dx1 - dx0 + 1) * 4 : 0);
  std::vector<float> row(at(ow) * 4);
  const bool up_x = stbir__use_width_upsampling(&info) != 0;
  const bool up_y = stbir__use_height_upsampling(&info) != 0;
  const int hw = info.horizontal_coefficient_width, vw = info.vertical_coefficient_width;
  const int hm = info.horizontal_filter_pixel_margin, vm = info.vertical_filter_pixel_margin;
  const stbir__contributors* hc = info.horizontal_contributors;
  const stbir__contributors* vc = info.vertical_contributors;
  const float* hk = info.horizontal_coefficients;
  const float* vk = info.vertical_coefficients;
  for (int y = dy0; y <= dy1 && dx0 <= dx1; ++y) {
    const int sy = std::clamp(y, 0, p.call.height - 1) + p.call.y;
    const std::uint32_t* line =
        source.Pixels.data() + at(sy) * at(source.Width) + at(p.call.x);
    for (int x = dx0; x <= dx1; ++x)
      Decode(line[std::clamp(x, 0, p.call.width - 1)], info, &decoded[at(x - dx0) * 4]);
    // This input row scaled across: the library's horizontal pass.
    std::fill(row.begin(), row.end(), 0.0f);
    if (up_x) {
      for (int o = a.x0; o < a.x1; ++o) {
        float* sum = &row[at(o - a.x0) * 4];
        for (int k = hc[o].n0; k <= hc[o].n1; ++k) {
          const float w = hk[hw * o + k - hc[o].n0];
          const float* d = &decoded[at(k - dx0) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += d[c] * w;
        }
      }
    } else {
      for (int x = dx0; x <= dx1; ++x) {
        const int j = x + hm;
        const float* d = &decoded[at(x - dx0) * 4];
        for (int k = std::max(hc[j].n0, a.x0); k <= std::min(hc[j].n1, a.x1 - 1); ++k) {
          const float w = hk[hw * j + k - hc[j].n0];
          float* sum = &row[at(k - a.x0) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += d[c] * w;
        }
      }
    }
    // Into the output rows it reaches: the vertical pass.
    const auto add = [&](int r, float w) {
      float* sum = &sums[at(r - a.y0) * at(ow) * 4];
      for (std::size_t i = 0; i < row.size(); ++i) sum[i] += row[i] * w;
    };
    if (up_y) {
      for (int r = a.y0; r < a.y1; ++r)
        if (y >= vc[r].n0 && y <= vc[r].n1) add(r, vk[vw * r + y - vc[r].n0]);
    } else {
      const int j = y + vm;
      for (int r = std::max(vc[j].n0, a.y0); r <= std::min(vc[j].n1, a.y1 - 1); ++r)
        add(r, vk[vw * j + r - vc[j].n0]);
    }
  }
  for (int r = 0; r < oh; ++r)
    stbir__encode_scanline(&info, ow, out + (a.y0 + r) * out_stride + a.x0,
                           &sums[at(r) * at(ow) * 4], 4, info.alpha_channel,
                           kDecodeSrgb8);
}

Compositor::Compositor(std::uint32_t background) : background_(background) {
  for (int c = 0; c < 3; ++c) background_linear_[c] = Linear(background, c);
}

std::uint32_t Compositor::operator()(std::uint32_t colour) const {
  const std::uint32_t alpha = colour >> 24;
  // The ends are exact by construction, not by the tables' round trip.
  if (alpha == 255) return colour & 0xFFFFFF;
  if (alpha == 0) return background_;
  const float a = static_cast<float>(alpha) / 255.0f;
  const float rest = 1.0f - a;
  std::uint32_t result = 0;
  for (int c = 0; c < 3; ++c) {
    // Two products and a sum, in this order; the library is built without
    // contracting them into fused multiply-adds, so every platform agrees.
    const float mixed = Linear(colour, c) * a + background_linear_[c] * rest;
    result |= std::uint32_t{stbir__linear_to_srgb_uchar(mixed)} << (8 * c);
  }
  return result;
}

}  // namespace prepare_detail
