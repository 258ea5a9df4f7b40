// LittleCMS's functions as ColourProfile.cpp calls them, one way of getting
// them a platform: LcmsLoadShared.cpp opens the shared library when a picture
// first needs it (Linux); LcmsLoadLinked.cpp takes the functions linked in
// (Windows, where the program carries its libraries).
#pragma once

#include <lcms2.h>

#include <string>

// Every LittleCMS function this file calls, once: a call to one that is
// not here fails to link where the library is loaded.
#define PANELCONV_LCMS_FUNCTIONS(X)                                                     \
  X(cmsGetEncodedCMMversion) X(cmsCreateContext) X(cmsDeleteContext)                    \
  X(cmsGetContextUserData) X(cmsSetLogErrorHandlerTHR) X(cmsOpenProfileFromMemTHR)     \
  X(cmsCreate_sRGBProfileTHR) X(cmsCreateRGBProfileTHR) X(cmsCloseProfile)             \
  X(cmsGetDeviceClass) X(cmsGetColorSpace) X(cmsIsMatrixShaper) X(cmsIsTag)            \
  X(cmsReadTag) X(cmsD50_XYZ) X(cmsBuildGamma) X(cmsBuildParametricToneCurve)           \
  X(cmsEvalToneCurveFloat) X(cmsFreeToneCurve) X(cmsCreateTransformTHR)                 \
  X(cmsDeleteTransform) X(cmsDoTransform) X(cmsSaveProfileToMem)

// The functions as the loaded library has them, each named as in lcms2.h.
struct LcmsFunctions {
#define PANELCONV_LCMS_MEMBER(name) decltype(&::name) name = nullptr;
  PANELCONV_LCMS_FUNCTIONS(PANELCONV_LCMS_MEMBER)
#undef PANELCONV_LCMS_MEMBER
};

struct LoadedLcms {
  LcmsFunctions functions;
  std::string error;  // why it could not be loaded; empty once it is
};

// The library's file, for messages.
extern const char kLcmsLibrary[];

// The functions, or why they could not be had.
LoadedLcms LoadLcms();
