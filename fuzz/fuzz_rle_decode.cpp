// The shipped row decoder (panelconv_decode.c) on any input: it reads no
// byte outside the data nor writes outside the row (the sanitizers see
// both), and whatever it accepts the writer compresses to data that
// decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "panel/PanelCompress.h"
#include "panel/decoder/panelconv_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy exactly as long as the input, so that a read past it is caught.
  std::vector<unsigned char> exact(data, data + size);
  panelconv_decoder d;
  if (panelconv_decode_begin(&d, exact.data(), exact.size()) != 0) return 0;
  PanelBytes bytes{};
  std::vector<unsigned char> row(PANELCONV_ROW_BYTES);
  for (int y = 0; y < PANELCONV_ROWS; ++y) {
    if (panelconv_decode_row(&d, row.data()) != 0) return 0;
    std::memcpy(bytes.data() + y * PANELCONV_ROW_BYTES, row.data(), row.size());
  }
  if (panelconv_decode_row(&d, row.data()) == 0) std::abort();  // no 68th row
  if (panelconv_decode_end(&d) != 0) return 0;
  const std::vector<std::uint8_t> again = PanelRleOf(bytes);
  if (again.size() > PanelBytesSize + 1) std::abort();
  if (PanelBytesOfRle(std::string_view(reinterpret_cast<const char*>(again.data()), again.size())) !=
      bytes)
    std::abort();
  return 0;
}
