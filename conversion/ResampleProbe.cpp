#include "ResampleProbe.h"

#include <variant>

#include "Resample.h"

// A copy of the library's implementation of its own, kept local to this
// file as in Resample.cpp, for the private steps the measure takes.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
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

std::size_t ResampleScratchBytes(TPictureSize source, const PrepareOptions& options) {
  CheckPrepareOptions(options);
  if (std::holds_alternative<Crop>(options.placement) || source.Width == 0 ||
      source.Height == 0)
    return 0;
  using namespace prepare_detail;
  const ResampleRegion region = ScalingRegion(source, options.placement);
  const ResampleCall call = PlanResample(source, region);
  // The same steps as the library's own entry point before it allocates.
  stbir__info info;
  stbir__setup(&info, call.width, call.height, region.width, region.height, 4);
  float transform[4] = {call.transform[0], call.transform[1], call.transform[2],
                        call.transform[3]};
  stbir__calculate_transform(&info, 0, 0, 1, 1, transform);
  const auto filter = static_cast<stbir_filter>(ResampleFilter);
  stbir__choose_filter(&info, filter, filter);
  return stbir__calculate_memory(&info);
}
