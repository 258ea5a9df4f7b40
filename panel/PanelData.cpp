#include "PanelData.h"

#include <stdexcept>

char* PanelText::Reserve(std::size_t n) {
  // The buffer has room for exactly one picture; a caller that appends more
  // has a broken loop, and silently writing past it would be far worse.
  if (n > bytes_.size() - pos_)
    throw std::logic_error("panel text: more than one picture appended");
  char* p = bytes_.data() + pos_;
  pos_ += n;
  return p;
}

namespace {

// The digit of each channel level as written: HexDigit(15 - level), looked
// up rather than computed, since the text is built 3,283 pairs at a time.
constexpr std::array<char, 16> kWrittenDigit = [] {
  std::array<char, 16> digits{};
  for (int level = 0; level < 16; ++level)
    digits[level] = HexDigit(static_cast<std::uint8_t>(15 - level));
  return digits;
}();

constexpr char Digit(std::uint32_t colour, int channel) {
  return kWrittenDigit[ChannelLevel(colour, channel)];
}

}  // namespace

void PanelText::AppendPair(std::uint32_t a, std::uint32_t b) {
  // Written in place: assembling the pair elsewhere and copying it costs a
  // third more, the copy reading bytes that were only just stored.
  char* p = Reserve(PairTextSize);
  p[0] = '0', p[1] = 'x', p[2] = Digit(a, 0), p[3] = Digit(a, 1), p[4] = ',';
  p[5] = '0', p[6] = 'x', p[7] = Digit(a, 2), p[8] = Digit(b, 0), p[9] = ',';
  p[10] = '0', p[11] = 'x', p[12] = Digit(b, 1), p[13] = Digit(b, 2);
  p[14] = ',';
}

void PanelText::EndRow() {
  char* p = Reserve(RowEndSize);
  p[0] = '\r';
  p[1] = '\n';
}
