// Stream detection: which targets are written straight into rather than
// replaced.
#pragma once

#include "System.h"

// True when a save would write FileName straight into rather than replace
// it: a name of an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N), a device, a FIFO or a socket.
bool IsStream(const String& FileName);
