#include "PanelDataFile.h"

#include <algorithm>
#include <string>

#include "base/Refusals.h"

namespace {

// Panel data as long as a writer makes it, and one byte more to tell a
// longer file, without reading on through an endless stream: binary data
// is 9,849 bytes, a text (starting "0x") 49,379, and only a C source
// (starting "/*", or '#' to be told why it is refused) may hold up to
// 1,000 frames.
std::string ReadPanelData(TInputFile& in) {
  std::string bytes(PanelBytesSize + 1, '\0');
  bytes.resize(in.Read(bytes.data(), bytes.size()));
  if (bytes.size() <= PanelBytesSize) return bytes;
  // Compressed data kept raw is its method byte and the 9,849 bytes.
  if (bytes[0] == '\0') {
    char more;
    if (in.Read(&more, 1) == 0) return bytes;
  }
  const bool text = bytes.starts_with("0x");
  if (!text && !bytes.starts_with("/*") && !bytes.starts_with("#"))
    throw EReadError(in.Name(),
                     Sentence<Refusal::DataAtOffset>(
                         PanelBytesSize, Sentence<Refusal::NotPanelDataLonger>(PanelBytesSize)));
  const std::size_t most = (text ? PanelTextSize : PanelDataMaxFileSize) + 1;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  while (bytes.size() < most) {
    const std::size_t had = bytes.size();
    bytes.resize(std::min(had + kChunk, most));
    const std::size_t got = in.Read(bytes.data() + had, bytes.size() - had);
    bytes.resize(had + got);
    if (got == 0) break;
  }
  return bytes;
}

}  // namespace

DecodedPanel ReadPanelDataFile(TInputFile& in) {
  const std::string data = ReadPanelData(in);
  try {
    return DecodePanelData(data);
  } catch (const PanelDataError& e) {
    throw EReadError(in.Name(), e.what());
  }
}
