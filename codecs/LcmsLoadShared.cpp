// LittleCMS opened by its file name when a picture first needs it: most
// pictures are untagged or sRGB and never do (codecs/LcmsLoad.h).
#include <dlfcn.h>

#include <string>

#include "LcmsLoad.h"
#include "base/Refusals.h"

// LittleCMS 2's library by the name its packages install for programs.
const char kLcmsLibrary[] = "liblcms2.so.2";

LoadedLcms LoadLcms() {
  LoadedLcms loaded;
  // Never closed: a conversion may come at any time until the end.
  void* library = dlopen(kLcmsLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    loaded.error = why ? why : Sentence<Refusal::LcmsNoReason>();
    return loaded;
  }
#define PANELCONV_LCMS_LOAD(name)                                                  \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (!loaded.functions.name) {                                                     \
    loaded.error = Sentence<Refusal::LcmsMissingFunction>(#name);                    \
    return loaded;                                                                  \
  }
  PANELCONV_LCMS_FUNCTIONS(PANELCONV_LCMS_LOAD)
#undef PANELCONV_LCMS_LOAD
  // Our memory handler states the version it was built with, and an older
  // library refuses it.
  const int version = loaded.functions.cmsGetEncodedCMMversion();
  if (version < LCMS_VERSION) {
    loaded.error = Sentence<Refusal::LcmsTooOld>(version / 1000, version % 1000 / 10,
                                                 LCMS_VERSION / 1000, LCMS_VERSION % 1000 / 10);
  }
  return loaded;
}
