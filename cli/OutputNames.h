// Where the outputs go: a header beside its target, a frame's file beside
// the target it is numbered after, and the targets that cannot take them.
#pragma once

#include <cstddef>

#include "Options.h"
#include "base/System.h"

/// A path's file name without its folder and its last extension.
String StemOf(const String& path);

/// Where --header writes: STEM.h in TARGET's folder.
String HeaderBeside(const String& target);

/// Where frame INDEX (from 0) goes with --frames in text or binary:
/// STEM-NNN.EXT in TARGET's folder, EXT being TARGET's own extension.
String FrameFileName(const String& target, std::size_t index);

/// Where --frames-layout one writes the delays: STEM.delays in TARGET's folder.
String DelaysBeside(const String& target);

/// A header goes beside a file; a stream has no folder to put it in.
void CheckHeaderTarget(const Options& o, const String& target);

/// --frames writes files that it replaces all together or not at all: a
/// stream has no folder for a frame's file, and cannot take back a C
/// source cut short.
void CheckFramesTarget(const Options& o, const String& target);
