// The command line of panelconv: its options and its help.
#pragma once

#include <optional>
#include <vector>

#include "base/System.h"
#include "conversion/PanelPass.h"
#include "panel/PanelFormats.h"
#include "panel/PanelOutputOptions.h"

/// A command line that cannot be carried out as given; message is for the
/// user, and the program exits with status 2.
struct UsageError {
  String message;
};

/// What the command line asks for.
struct Options {
  std::vector<String> operands;
  std::optional<String> output, preview;
  bool decode = false, help = false, version = false;
  /// How each picture is placed and its levels chosen.
  PanelOptions conversion;
  /// The options that set conversion, as typed, in the order given: for
  /// refusing them where they do not apply.
  std::vector<String> conversion_given;
  PanelFormat format = PanelFormat::Text;
  bool format_given = false;
  /// --name: the C array's name, already checked with PanelNameProblem.
  std::optional<String> name;
  bool header = false;
  /// --frames: every frame of an animation, each converted on its own.
  bool frames = false;
  /// -j, --jobs: the most pictures a batch converts at once.
  std::optional<std::size_t> jobs;
  /// --progmem, --align N (0 without), --static: where a C source's data goes.
  bool progmem = false, is_static = false;
  unsigned align = 0;
  /// --frames-layout: a C source's frames as arrays or the grid; text and
  /// binary frames into a file each, or all into TARGET (frames_one).
  PanelFramesLayout c_layout = PanelFramesLayout::Arrays;
  bool frames_one = false;
  /// --compress rle: binary and C data compressed, decoded by the shipped
  /// decoder.
  bool compress = false;
  /// --decoder-source DIR: write panelconv_decode.c and .h into DIR.
  std::optional<String> decoder_source;
  /// --remove-stale-frames: frame files numbered past the frames written,
  /// left by an earlier animation, are removed with the new frames' coming
  /// instead of refused.
  bool remove_stale_frames = false;
  /// --report, --error-map FILE.png and --max-error X: the visible error of
  /// each picture or frame, seen at report_ppd (the viewing's pixels per
  /// degree, or the default's when none is given), told, painted, or
  /// refused above X.
  bool report = false;
  std::optional<String> error_map;
  std::optional<double> max_error;
  double report_ppd = 0;
};

/// Reads argv; raises UsageError for an unknown option, a missing,
/// unexpected or bad value, an option given twice, placements that exclude
/// each other, --name, --header, --progmem, --align or --static without
/// --format c, --static with --header, and --frames-layout without --frames
/// or with a layout of another format.
Options Parse(int argc, char** argv);

/// The output options of O, as the writers and the refusals take them.
PanelOutputOptions OutputOptionsOf(const Options& o);

/// VALUE with two decimals at most and no trailing zeros: 20.36, 40, 0.3.
String FormattedNumber(double value);

/// The text of --help, naming the picture formats of the table.
String HelpText();
