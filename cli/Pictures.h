// Source pictures of the command line: bitmaps through our reader, PNG
// through libpng, told apart by their first bytes.
#pragma once

#include "vcl/BmpFile.h"
#include "vcl/InputFile.h"

// Reads a bitmap or PNG picture. Raises EReadError naming the file and the
// cause, also for a file that is neither.
TDecodedPicture ReadPicture(TInputFile& In);
