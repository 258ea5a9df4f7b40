// Speed of preparing the panel area with Fill, from a 4000 x 3000 photo as
// decoded whole and as a JPEG decoder gives it shrunk by 1/8 on load
// (500 x 375), and the resampler's scratch beside each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "conversion/Prepare.h"
#include "conversion/ResampleProbe.h"

namespace {

// Photo-like content: smooth gradients with some detail, no alpha.
TDecodedPicture Photo(int w, int h) {
  TDecodedPicture photo;
  photo.Width = w;
  photo.Height = h;
  std::vector<std::uint32_t>& pixels = photo.Pixels;
  pixels.resize(static_cast<std::size_t>(w) * h);
  std::uint32_t noise = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      const std::uint32_t grain = (noise >> 27) & 0xF;
      const std::uint32_t r = (x * 255 / w + grain) & 0xFF;
      const std::uint32_t g = (y * 255 / h + grain) & 0xFF;
      const std::uint32_t b = ((x + y) * 127 / (w + h) + 64) & 0xFF;
      pixels[static_cast<std::size_t>(y) * w + x] = r | g << 8 | b << 16;
    }
  return photo;
}

void PrepareFill(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const TDecodedPicture photo = Photo(w, h);
  const PrepareOptions options{Fill{}, {}};
  for (auto _ : state) {
    auto area = PreparePanelArea(photo, options);
    benchmark::DoNotOptimize(area.colours.data());
  }
  state.counters["scratch_KiB"] =
      static_cast<double>(ResampleScratchBytes({w, h}, options)) / 1024;
  state.counters["source_MPix"] = w * static_cast<double>(h) / 1e6;
}
BENCHMARK(PrepareFill)->Args({4000, 3000})->Args({500, 375})->Unit(benchmark::kMillisecond);

// The same with alpha composited over a background.
void PrepareFillOverBackground(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TDecodedPicture photo = Photo(w, h);
  for (std::size_t i = 0; i < photo.Pixels.size(); ++i)
    photo.Pixels[i] |= static_cast<std::uint32_t>(i * 7 & 0xFF) << 24;
  photo.HasAlpha = true;
  const PrepareOptions options{Fill{}, 0x808080};
  for (auto _ : state) {
    auto area = PreparePanelArea(photo, options);
    benchmark::DoNotOptimize(area.colours.data());
  }
}
BENCHMARK(PrepareFillOverBackground)->Args({500, 375})->Unit(benchmark::kMillisecond);

// The default path: a copy of the top-left corner.
void PrepareCrop(benchmark::State& state) {
  const TDecodedPicture photo = Photo(PanelWidth, PanelHeight);
  for (auto _ : state) {
    auto area = PreparePanelArea(photo, {});
    benchmark::DoNotOptimize(area.colours.data());
  }
}
BENCHMARK(PrepareCrop);

}  // namespace
