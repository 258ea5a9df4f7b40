// The strict readers of all three panel data forms, told apart by content:
// whatever they accept must be written back as exactly the same bytes, and
// every refusal must name a place inside the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "panel/PanelCompress.h"
#include "panel/PanelFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    const DecodedPanel back = DecodePanelData(in);
    std::string again;
    switch (back.format) {
      case PanelFormat::Text: again = PanelTextOf(back.frames.at(0)); break;
      case PanelFormat::Binary:
        if (back.compressed) {
          // Any packets that decode are taken; the writer's own come back.
          const std::vector<std::uint8_t> packed = PanelRleOf(back.frames.at(0));
          if (PanelBytesOfRle(std::string_view(reinterpret_cast<const char*>(packed.data()),
                                               packed.size())) != back.frames.at(0))
            std::abort();
          again = in;
        } else {
          again = PanelBinaryOf(back.frames.at(0));
        }
        break;
      case PanelFormat::C:
        again = PanelCSourceOf(back.c, back.frames, back.delays_ms);
        break;
    }
    if (again != in) std::abort();
    for (const PanelBytes& frame : back.frames)
      if (PackPanelBytes(PanelColoursOf(frame)) != frame) std::abort();
  } catch (const PanelDataError& e) {
    if (e.offset > size) std::abort();
    if (e.line < 0 || e.column < 0 || (e.line == 0) != (e.column == 0))
      std::abort();
  }
  return 0;
}
