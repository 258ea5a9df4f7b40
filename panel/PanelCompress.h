// Panel data compressed for flash: --compress rle. Runs are counted in the
// panel's pixel pairs (three bytes each), so that a flat colour, which
// packs as 0F F0 FF repeating, compresses; a row may also keep pairs of the
// row above. The format is panelconv_decode.h's; its decoder, the C file
// panelconv --decoder-source writes, is the one this reads with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "panel/PanelFormats.h"

enum class PanelCompression { None, Rle };

/// A method --compress names, and a few words on it.
struct PanelCompressionRow {
  PanelCompression compression;
  std::string_view name, summary;
};
/// The methods --compress takes ("rle").
extern const std::span<const PanelCompressionRow> PanelCompressionTable;

/// The compression of a name of the table.
std::optional<PanelCompression> PanelCompressionNamed(std::string_view name);

/// One picture's compressed data: the method byte, then its rows; a
/// picture that compresses no smaller is kept raw behind method 0.
std::vector<std::uint8_t> PanelRleOf(const PanelBytes& bytes);

/// Whether DATA is compressed data (method 0 or 1) rather than raw bytes.
bool PanelRleLike(std::string_view data);

/// The bytes of one picture's compressed data; throws PanelDataError
/// naming the offset of what the decoder refuses.
PanelBytes PanelBytesOfRle(std::string_view data);

/// The shipped decoder's files, as --decoder-source writes them.
std::string_view PanelDecoderHeader();
std::string_view PanelDecoderSource();
