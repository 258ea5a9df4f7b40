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
  // Alpha matters only over a background; without one the colour channels
  // count as they are stored, as they always have, and the alpha byte
  // (which a picture read without alpha may still carry, 0xFF) is dropped.
  const bool composite = source.HasAlpha && options.background.has_value();
  const Compositor over(options.background.value_or(0));
  const auto finish = [&](std::uint32_t colour) {
    return composite ? over(colour) : colour & 0xFFFFFF;
  };
  const auto cover = [&](int x0, int y0, int width, int height) {
    for (int y = y0; y < y0 + height; ++y)
      std::fill_n(prepared.covered.begin() + y * kW + x0, width, 1);
  };

  const TPictureSize full = FullSize(source);
  const Crop* crop = std::get_if<Crop>(&options.placement);
  if (crop && source.Scale == 1) {
    // A plain copy of the colours, as the window reads them.
    for (std::int64_t y = 0; y < kH; ++y) {
      const std::int64_t sy = crop->y + y;
      if (sy >= source.Height) break;
      const std::int64_t first = crop->x;
      const std::int64_t last =
          std::min<std::int64_t>(source.Width, first + kW);
      const std::uint32_t* row = source.Pixels.data() + sy * source.Width;
      std::uint32_t* out = area.data() + y * kW;
      for (std::int64_t sx = first; sx < last; ++sx)
        out[sx - first] = finish(row[sx]);
      if (last > first) cover(0, static_cast<int>(y), static_cast<int>(last - first), 1);
    }
    return prepared;
  }

  if (IsEmpty(full)) return prepared;  // nothing to place
  Scaling plan;
  if (crop) {
    // The crop's pixels are the source's own; a picture decoded shrunk
    // gives them back scaled up from its fewer.
    const std::int64_t width =
        std::min<std::int64_t>(kW, std::int64_t{full.Width} - crop->x);
    const std::int64_t height =
        std::min<std::int64_t>(kH, std::int64_t{full.Height} - crop->y);
    if (width <= 0 || height <= 0) return prepared;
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
  ResampleRegion region = plan.region;
  const double scale = source.Scale;
  region.x0 /= scale, region.y0 /= scale, region.x1 /= scale, region.y1 /= scale;
  std::uint32_t* out = area.data() + plan.y * kW + plan.x;
  prepare_detail::Resample(source, region, composite, out, kW);
  for (int y = 0; y < region.height; ++y)
    for (int x = 0; x < region.width; ++x)
      out[y * kW + x] = finish(out[y * kW + x]);
  cover(plan.x, plan.y, region.width, region.height);
  return prepared;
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

