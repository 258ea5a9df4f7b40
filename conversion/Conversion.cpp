#include "Conversion.h"

#include "base/SafeSave.h"
#include "base/SysUtils.h"

namespace {

void PaintDot(TCanvas* Preview, int x, int y, TColor colour) {
  for (int k = 0; k < PreviewDotHeight; ++k)
    for (int l = 0; l < PreviewDotWidth; ++l)
      Preview->Pixels[PreviewCellWidth * x + l][PreviewCellHeight * y + k] =
          colour;
}

}  // namespace

void ConvertPicture(TCanvas* Source, TCanvas* Preview, PanelText& Text) {
  // Each pixel is read, masked and painted before the next is read: the
  // preview shows exactly the colours the text encodes.
  EncodePanel(Text, [&](int x, int y) {
    const TColor quantised = Source->Pixels[x][y] & QuantiseMask;
    if (Preview) PaintDot(Preview, x, y, quantised);
    return quantised;
  });
}

void SavePanelText(const String& Target, const PanelText& Text) {
  // Without a chosen target the command only previews.
  if (Target.empty()) return;
  SaveToFileSafely(Target, Text.View().data(), Text.View().size());
}

void ConvertToFile(TCanvas* Source, TCanvas* Preview, const String& Target) {
  PanelText Text;
  ConvertPicture(Source, Preview, Text);
  SavePanelText(Target, Text);
}
