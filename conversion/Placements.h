// The lists a user chooses from to place a picture: the placements and the
// named background colours, each one table. The command line's options and
// help, and the page's controls, are made from these rows, so a new row is
// a new choice everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Prepare.h"

/// One placement: its name (the option --NAME, the page's value), the
/// value it takes as the help names it (empty when it takes none), what it
/// does in a few words, and the placement a value makes (PrepareOptionError
/// for a bad value).
struct PlacementRow {
  std::string_view name;
  std::string_view value;
  std::string_view summary;
  Placement (*make)(std::string_view value);
};

/// The placements, in the order of Placement's alternatives: row i is the
/// placement whose index() is i.
extern const std::span<const PlacementRow> PlacementTable;

/// The row of the placement NAME ("fit"), or null.
const PlacementRow* PlacementNamed(std::string_view name);

/// The placement option's name as typed: crop, fit, fill or stretch.
std::string_view PlacementName(const Placement& placement);

/// Reads "X,Y" (two decimal numbers from 0) as a crop offset, as --crop
/// takes it. Raises PrepareOptionError naming the text.
Crop ParseCrop(std::string_view text);

/// A colour a background may be given by name, as 0xRRGGBB; an alias is a
/// second spelling of a colour listed before it, accepted but not listed.
struct NamedColourRow {
  std::string_view name;
  std::uint32_t rgb;
  bool alias = false;
};

/// HTML's 16 basic colours, and the British spelling of grey.
extern const std::span<const NamedColourRow> NamedColourTable;

/// The names of the colours, aliases left out, joined by ", " and the last
/// by LAST (", " again when empty): "black, silver, ... teal or aqua".
std::string NamedColourList(std::string_view last = {});

/// Reads "#RRGGBB", "RRGGBB" or one of the named colours (any case) as
/// 0x00BBGGRR. Raises PrepareOptionError naming the text and what is
/// accepted.
std::uint32_t ParseColour(std::string_view text);
