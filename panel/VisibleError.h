// How far a panel's levels are from the picture as the eye sees them from
// the viewing distance: S-CIELAB (Zhang and Wandell), each opponent channel
// blurred as the eye blurs it at that many pixels per degree, then CIEDE2000
// per position. What --report prints and --error-map paints; the bench's
// measure (bench/quality.py) is the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

/// The distance and pitch assumed when none is given: a hand-held device,
/// a 0.3 mm pixel seen from 35 cm.
inline constexpr double DefaultViewingDistanceCm = 35;
inline constexpr double DefaultPixelPitchMm = 0.3;

/// Pixels per degree of the eye's view of pixels PITCH_MM apart seen from
/// DISTANCE_CM: distance x tan(1 degree) / pitch.
double PixelsPerDegree(double distance_cm, double pitch_mm);

/// The default's, about 20.4.
double DefaultPixelsPerDegree();

/// The visible error of each area position and its summary.
struct VisibleError {
  std::vector<float> at;  // CIEDE2000 by position, scan order; 0 outside
  double mean = 0;        // over the positions in the picture
  double p95 = 0;         // the 95th percentile of the same
};

/// The error between the area as prepared (PanelArea colours 0x00BBGGRR,
/// OutsidePicture where the picture is not) and its chosen levels (each
/// channel's level k as k << 4), seen at PIXELS_PER_DEGREE (10 to 60).
/// Positions outside the picture count in neither figure. Throws
/// std::invalid_argument for areas of another size or a distance outside
/// the range.
VisibleError MeasureVisibleError(std::span<const std::uint32_t> prepared,
                                 std::span<const std::uint32_t> chosen,
                                 double pixels_per_degree);
