#include "Prepare.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Resample.h"
#include "base/Refusals.h"
#include "base/SysUtils.h"

namespace {

using prepare_detail::Compositor;
using prepare_detail::ResampleRegion;

constexpr std::int64_t kW = PanelWidth, kH = PanelHeight;

// Far beyond any decoder's limit, and small enough that no size product
// below overflows.
constexpr int kMaxSide = 1 << 20;

void CheckSource(const TDecodedPicture& source) {
  if (source.Width < 0 || source.Height < 0 || source.Width > kMaxSide ||
      source.Height > kMaxSide)
    throw std::invalid_argument("picture size out of range");
  if (source.Pixels.size() != static_cast<std::uint64_t>(source.Width) *
                                  static_cast<std::uint64_t>(source.Height))
    throw std::invalid_argument("picture pixel count is not width x height");
  if (source.Scale == 1 && source.Full == TPictureSize{}) return;
  const auto shrunk = [&](std::int64_t side) {
    return (side + source.Scale - 1) / source.Scale;
  };
  if (source.Scale < 1 || source.Scale > 64 || source.Full.Width < 0 ||
      source.Full.Height < 0 || source.Full.Width > kMaxSide ||
      source.Full.Height > kMaxSide ||
      shrunk(source.Full.Width) != source.Width ||
      shrunk(source.Full.Height) != source.Height)
    throw std::invalid_argument(
        "picture scale and full size do not give its size");
}

// The source's own size: what placement is computed in.
TPictureSize FullSize(const TDecodedPicture& source) {
  if (source.Full == TPictureSize{}) return {source.Width, source.Height};
  return source.Full;
}

// Where a scaled picture lands: the top-left of its rectangle on the panel
// area, and the part of the source that fills it.
struct Scaling {
  int x = 0, y = 0;
  ResampleRegion region;
};

// a * b / c rounded to nearest (halves up), for positive operands.
std::int64_t RoundedRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (2 * a * b + c) / (2 * c);
}
// a * b / c rounded up.
std::int64_t CeilRatio(std::int64_t a, std::int64_t b, std::int64_t c) {
  return (a * b + c - 1) / c;
}

// Wider than the panel, or exactly its shape.
bool IsWide(TPictureSize s) {
  return std::int64_t{s.Width} * kH >= std::int64_t{s.Height} * kW;
}

Scaling PlanScaling(TPictureSize s, const Placement& placement) {
  const std::int64_t w = s.Width, h = s.Height;
  Scaling plan;
  plan.region = {
      0,          0,          static_cast<double>(w), static_cast<double>(h),
      PanelWidth, PanelHeight};
  if (std::holds_alternative<Fit>(placement)) {
    // The side that limits takes the whole panel; the other is rounded to
    // whole pixels (at least one), and the picture is centred with any odd
    // pixel of the bars going right or down.
    std::int64_t fw = kW, fh = kH;
    if (IsWide(s))
      fh = std::clamp<std::int64_t>(RoundedRatio(h, kW, w), 1, kH);
    else
      fw = std::clamp<std::int64_t>(RoundedRatio(w, kH, h), 1, kW);
    plan.region.width = static_cast<int>(fw);
    plan.region.height = static_cast<int>(fh);
    plan.x = static_cast<int>((kW - fw) / 2);
    plan.y = static_cast<int>((kH - fh) / 2);
  } else if (std::holds_alternative<Fill>(placement)) {
    // The scale is the same on both axes: the covered part keeps the
    // panel's shape exactly, in fractions of a source pixel, centred. The
    // ends are computed from exact integers so that the cut is symmetric.
    if (IsWide(s)) {
      plan.region.x0 = static_cast<double>(w * kH - kW * h) / (2 * kH);
      plan.region.x1 = static_cast<double>(w * kH + kW * h) / (2 * kH);
    } else {
      plan.region.y0 = static_cast<double>(h * kW - kH * w) / (2 * kW);
      plan.region.y1 = static_cast<double>(h * kW + kH * w) / (2 * kW);
    }
  }
  return plan;
}

bool IsEmpty(TPictureSize s) { return s.Width == 0 || s.Height == 0; }

}  // namespace

void CheckPrepareOptions(const PrepareOptions& options) {
  if (const Crop* crop = std::get_if<Crop>(&options.placement)) {
    if (crop->x < 0 || crop->y < 0)
      throw PrepareOptionError(Sentence<Refusal::CropNegative>(crop->x, crop->y));
  }
  if (options.background && *options.background > 0xFFFFFF) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%08X", static_cast<unsigned>(*options.background));
    throw PrepareOptionError(Sentence<Refusal::BackgroundNot24Bit>(value));
  }
}

namespace {

// How a picture lands on the panel area for its options: copied (a crop
// of the picture's own pixels), resampled into a rectangle, or not at all.
struct Layout {
  const Crop* copy = nullptr;
  bool resample = false;
  int x = 0, y = 0;       // the resampled rectangle's top-left on the area
  ResampleRegion region;  // in the decoded picture's pixels
  // Alpha matters only over a background; without one the colour channels
  // count as they are stored, as they always have, and the alpha byte
  // (which a picture read without alpha may still carry, 0xFF) is dropped.
  bool composite = false;
};

Layout LayoutOf(const TDecodedPicture& source, const PrepareOptions& options) {
  Layout layout;
  layout.composite = source.HasAlpha && options.background.has_value();
  const TPictureSize full = FullSize(source);
  const Crop* crop = std::get_if<Crop>(&options.placement);
  if (crop && source.Scale == 1) {
    layout.copy = crop;
    return layout;
  }
  if (IsEmpty(full)) return layout;  // nothing to place
  Scaling plan;
  if (crop) {
    // The crop's pixels are the source's own; a picture decoded shrunk
    // gives them back scaled up from its fewer.
    const std::int64_t width =
        std::min<std::int64_t>(kW, std::int64_t{full.Width} - crop->x);
    const std::int64_t height =
        std::min<std::int64_t>(kH, std::int64_t{full.Height} - crop->y);
    if (width <= 0 || height <= 0) return layout;
    plan.region = {static_cast<double>(crop->x),
                   static_cast<double>(crop->y),
                   static_cast<double>(crop->x + width),
                   static_cast<double>(crop->y + height),
                   static_cast<int>(width),
                   static_cast<int>(height)};
  } else {
    plan = PlanScaling(full, options.placement);
  }
  // The region in the decoded picture's pixels: the source's divided by
  // the scale it was decoded at.
  layout.resample = true;
  layout.x = plan.x;
  layout.y = plan.y;
  layout.region = plan.region;
  const double scale = source.Scale;
  layout.region.x0 /= scale, layout.region.y0 /= scale;
  layout.region.x1 /= scale, layout.region.y1 /= scale;
  return layout;
}

// What a placed pixel becomes on the area: composited over the background,
// or its colour alone.
class Finish {
 public:
  Finish(const Layout& layout, const PrepareOptions& options)
      : composite_(layout.composite), over_(options.background.value_or(0)) {}
  std::uint32_t operator()(std::uint32_t colour) const {
    return composite_ ? over_(colour) : colour & 0xFFFFFF;
  }

 private:
  bool composite_;
  Compositor over_;
};

// The crop's copy of the picture's pixels in [x0, x1) x [y0, y1) of the
// area, as the window reads them; the number of positions it covers.
std::int64_t CopyCrop(const TDecodedPicture& source, const Crop& crop, const Finish& finish,
                      const PixelRect& part, std::vector<std::uint32_t>& area) {
  std::int64_t copied = 0;
  for (std::int64_t y = part.y0; y < part.y1; ++y) {
    const std::int64_t sy = crop.y + y;
    if (sy >= source.Height) break;
    const std::int64_t first = crop.x + part.x0;
    const std::int64_t last = std::min<std::int64_t>(source.Width, crop.x + part.x1);
    const std::uint32_t* row = source.Pixels.data() + sy * source.Width;
    std::uint32_t* out = area.data() + y * kW + part.x0;
    for (std::int64_t sx = first; sx < last; ++sx) out[sx - first] = finish(row[sx]);
    copied += std::max<std::int64_t>(0, last - first);
  }
  return copied;
}

}  // namespace

PreparedArea PreparePanelArea(const TDecodedPicture& source,
                              const PrepareOptions& options) {
  CheckPrepareOptions(options);
  CheckSource(source);
  PreparedArea prepared;
  std::vector<std::uint32_t>& area = prepared.colours;
  area.assign(kW * kH, options.background.value_or(OutsideFill));
  // With a background every position shows something; without one, those
  // the picture covers are marked as it is placed.
  prepared.covered.assign(kW * kH, options.background ? 1 : 0);
  const Layout layout = LayoutOf(source, options);
  const Finish finish(layout, options);
  const auto cover = [&](int x0, int y0, int width, int height) {
    for (int y = y0; y < y0 + height; ++y)
      std::fill_n(prepared.covered.begin() + y * kW + x0, width, 1);
  };

  if (const Crop* crop = layout.copy) {
    // A plain copy of the colours, as the window reads them.
    CopyCrop(source, *crop, finish, {0, 0, PanelWidth, PanelHeight}, area);
    const std::int64_t width =
        std::clamp<std::int64_t>(std::int64_t{source.Width} - crop->x, 0, kW);
    const std::int64_t height =
        std::clamp<std::int64_t>(std::int64_t{source.Height} - crop->y, 0, kH);
    if (width > 0) cover(0, 0, static_cast<int>(width), static_cast<int>(height));
    return prepared;
  }
  if (!layout.resample) return prepared;
  const ResampleRegion& region = layout.region;
  std::uint32_t* out = area.data() + layout.y * kW + layout.x;
  prepare_detail::Resample(source, region, layout.composite, out, kW);
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x)
      out[y * kW + x] = finish(out[y * kW + x]);
  cover(layout.x, layout.y, region.width, region.height);
  return prepared;
}

FramePreparer::FramePreparer(const PrepareOptions& options) : options_(options) {
  CheckPrepareOptions(options_);
}

FramePreparer::~FramePreparer() = default;

const PreparedArea& FramePreparer::Prepare(const TDecodedPicture& source,
                                           const std::optional<PixelRect>& changed) {
  const bool same = area_ && source.Width == width_ && source.Height == height_ &&
                    source.Scale == scale_ && source.Full == full_ &&
                    source.HasAlpha == alpha_;
  if (!same || !changed) {
    area_ = PreparePanelArea(source, options_);
    width_ = source.Width, height_ = source.Height, scale_ = source.Scale;
    full_ = source.Full, alpha_ = source.HasAlpha;
    resampler_.reset();
    ++work_.whole;
    work_.positions += kW * kH;
    return *area_;
  }
  CheckSource(source);
  // Only the picture's own pixels can have changed.
  const PixelRect part{std::max(changed->x0, 0), std::max(changed->y0, 0),
                       std::min(changed->x1, source.Width), std::min(changed->y1, source.Height)};
  if (part.Empty()) return *area_;
  const Layout layout = LayoutOf(source, options_);
  const Finish finish(layout, options_);
  std::vector<std::uint32_t>& area = area_->colours;
  if (const Crop* crop = layout.copy) {
    // The positions the changed pixels are copied to.
    const PixelRect on_area{
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{part.x0} - crop->x, 0, kW)),
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{part.y0} - crop->y, 0, kH)),
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{part.x1} - crop->x, 0, kW)),
        static_cast<int>(std::clamp<std::int64_t>(std::int64_t{part.y1} - crop->y, 0, kH))};
    if (!on_area.Empty())
      work_.positions +=
          static_cast<std::uint64_t>(CopyCrop(source, *crop, finish, on_area, area));
    return *area_;
  }
  if (!layout.resample) return *area_;
  const ResampleRegion& region = layout.region;
  if (!resampler_)
    resampler_ = std::make_unique<prepare_detail::RegionResampler>(
        TPictureSize{source.Width, source.Height}, region, layout.composite);
  const PixelRect reach = resampler_->Reach(part);
  if (reach.Empty()) return *area_;
  // A change that reaches most of the rectangle costs less resampled whole,
  // which gives the same colours.
  if (2 * reach.Area() > std::int64_t{region.width} * region.height) {
    area_ = PreparePanelArea(source, options_);
    ++work_.whole;
    work_.positions += kW * kH;
    return *area_;
  }
  std::uint32_t* out = area.data() + layout.y * kW + layout.x;
  resampler_->Update(source, reach, out, kW);
  for (int y = reach.y0; y < reach.y1; ++y)
    for (int x = reach.x0; x < reach.x1; ++x) out[y * kW + x] = finish(out[y * kW + x]);
  work_.positions += static_cast<std::uint64_t>(reach.Area());
  return *area_;
}

TPictureSize SmallestUsefulSize(TPictureSize source,
                               const PrepareOptions& options) {
  CheckPrepareOptions(options);
  if (std::holds_alternative<Crop>(options.placement) || IsEmpty(source))
    return source;
  const std::int64_t w = source.Width, h = source.Height;
  // Twice the whole picture's scaled size on each axis.
  std::int64_t need_w = 2 * kW, need_h = 2 * kH;
  if (std::holds_alternative<Fit>(options.placement)) {
    if (IsWide(source))
      need_h = CeilRatio(h, 2 * kW, w);
    else
      need_w = CeilRatio(w, 2 * kH, h);
  } else if (std::holds_alternative<Fill>(options.placement)) {
    if (IsWide(source))
      need_w = CeilRatio(w, 2 * kH, h);
    else
      need_h = CeilRatio(h, 2 * kW, w);
  }
  return {static_cast<int>(std::clamp<std::int64_t>(need_w, 1, w)),
          static_cast<int>(std::clamp<std::int64_t>(need_h, 1, h))};
}

namespace prepare_detail {

ResampleRegion ScalingRegion(TPictureSize source, const Placement& placement) {
  return PlanScaling(source, placement).region;
}

}  // namespace prepare_detail

