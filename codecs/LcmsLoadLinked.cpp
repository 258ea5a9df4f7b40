// LittleCMS linked into the program (codecs/LcmsLoad.h): the Windows build
// carries its libraries, and has no shared one to open.
#include "LcmsLoad.h"

const char kLcmsLibrary[] = "LittleCMS, linked in";

LoadedLcms LoadLcms() {
  LoadedLcms loaded;
#define PANELCONV_LCMS_TAKE(name) loaded.functions.name = &::name;
  PANELCONV_LCMS_FUNCTIONS(PANELCONV_LCMS_TAKE)
#undef PANELCONV_LCMS_TAKE
  return loaded;
}
