// Where the outputs go: a header beside its target, a frame's file beside
// the target it is numbered after, and the targets that cannot take them.
#pragma once

#include <cstddef>
#include <vector>

#include "Options.h"
#include "base/System.h"

/// A path's file name without its folder and its last extension.
String StemOf(const String& path);

/// Where --header writes: STEM.h in TARGET's folder.
String HeaderBeside(const String& target);

/// Where frame INDEX (from 0) goes with --frames in text or binary:
/// STEM-NNN.EXT in TARGET's folder, EXT being TARGET's own extension.
String FrameFileName(const String& target, std::size_t index);

/// Refuses, with EWriteError naming it, a folder for TARGET's frame files
/// that is not there or is no folder.
void CheckFrameFolder(const String& target);

/// With --frames in text or binary, refuses a TARGET named for another
/// form of panel data (x.txt with --format binary): its frames would be
/// files of one format under another's ending, where -o DIR gives each its
/// own.
void CheckFramesTargetEnding(const Options& o, const String& target);

/// The numbers of the frame files of TARGET's stem and extension numbered
/// COUNT and up, in TARGET's folder: STEM-NNN.EXT exactly, left by an
/// earlier animation of more frames. In order.
std::vector<std::size_t> StaleFrameNumbers(const String& target, std::size_t count);

/// Those frame files as one message names them: consecutive ones as "FIRST
/// to LAST", runs apart joined by ", ".
String NamedFrameRuns(const String& target, const std::vector<std::size_t>& numbers);

/// Where --frames-layout one writes the delays: STEM.delays in TARGET's folder.
String DelaysBeside(const String& target);

/// A header goes beside a file; a stream has no folder to put it in.
void CheckHeaderTarget(const Options& o, const String& target);

/// --frames writes files that it replaces all together or not at all: a
/// stream has no folder for a frame's file, and cannot take back a C
/// source cut short.
void CheckFramesTarget(const Options& o, const String& target);
