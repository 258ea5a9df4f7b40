// The strict reader of panel data texts: whatever it accepts must encode
// back to exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "panel/PanelData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<std::uint32_t> colours = DecodePanelText(text);
    PanelText again;
    EncodePanel(again, [&](int x, int y) { return colours[std::size_t(y) * PanelWidth + x]; });
    if (again.View() != text) std::abort();
  } catch (const PanelTextError&) {
  }
  return 0;
}
