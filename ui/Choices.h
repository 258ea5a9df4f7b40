// What the window's Options dialog chooses: how a picture is prepared for
// the panel and how its data is written. The defaults are the window's
// own conversion, which keeps the designed road: the picture as loaded in
// Image1, its top-left 98 x 67 pixels cut to the panel's levels, written
// as the text.
#pragma once

#include <optional>
#include <string>

#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"

struct TWindowChoices {
  PanelOptions Panel;
  PanelFormat Format = PanelFormat::Text;
  bool Header = false;  // C only: STEM.h beside the target as well
  std::string Name;     // C only: the array's name; empty: from the source
  // C only, for the firmware: the data in program memory (AVR, ESP8266),
  // every array on an Align-byte boundary (0: none), one file of static
  // arrays to be #included (never with Header).
  bool Progmem = false;
  unsigned Align = 0;
  bool Static = false;
  // The viewing distance and the panel's pixel pitch, which diffusion and
  // best dither for (Panel.viewing holds the pixels per degree they give);
  // none: the range a hand-held device is seen at.
  std::optional<double> DistanceCm, PitchMm;

  // Sets the distance and the pitch (either none: its default) and the
  // viewing they give; raises PrepareOptionError with the command line's
  // sentence where the eye model does not hold for it.
  void SetViewing(std::optional<double> Cm, std::optional<double> Mm);

  // True while nothing differs from the designed conversion.
  bool Designed() const;

  // The options as the command line spells them, the C source's own
  // included, as its C comment gives them: "--format c --fit --name logo
  // --header" (a name is an identifier, so never needs quoting).
  std::string Spelling() const;
  // The part of Spelling only a C source has: --name, --header, --progmem,
  // --align and --static as chosen; empty for the other formats.
  std::string CSpelling() const;

  // The command that converts SOURCE into TARGET as these choices do, as
  // the page shows it: "panelconv --fit logo.png logo.txt", the viewing
  // options after the others. Words a shell would split are quoted.
  std::string CommandLine(const std::string& Source, const std::string& Target) const;

  // Where the C header goes for TARGET: STEM.h beside it; empty unless a
  // C source with a header is chosen.
  std::string HeaderFor(const std::string& Target) const;

  // What the C source says besides its bytes, for a picture named SOURCE.
  PanelCInfo CInfo(const std::string& Source) const;
};

// A word as a POSIX shell takes it back: as it is when it holds nothing a
// shell treats specially, else in single quotes.
std::string ShellWord(const std::string& Word);
