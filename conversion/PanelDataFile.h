// Panel data read back from a file, as --decode reads it and the web page
// shows a dropped .txt, .c or .bin: no more of the file than a writer could
// have made (one byte more, to tell a longer file), so that an endless
// stream or a huge file costs no more than the largest panel data.
#pragma once

#include "base/InputFile.h"
#include "panel/PanelFormats.h"

/// The panel data IN holds, in whichever form the writers make, compressed
/// or not. Raises EReadError naming IN with the refusal's sentence (a fault
/// with its offset, and line and column in a text or C source).
DecodedPanel ReadPanelDataFile(TInputFile& in);
