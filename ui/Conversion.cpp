#include "Conversion.h"

#include "vcl/SysUtils.h"

namespace {

void PaintDot(TCanvas* Preview, int x, int y, TColor colour) {
  for (int k = 0; k < PreviewDotHeight; ++k)
    for (int l = 0; l < PreviewDotWidth; ++l)
      Preview->Pixels[PreviewCellWidth * x + l][PreviewCellHeight * y + k] =
          colour;
}

[[noreturn]] void CannotWrite(const String& Target, int error) {
  throw EWriteError(Target, SysErrorMessage(error));
}

}  // namespace

void ConvertPicture(TCanvas* Source, TCanvas* Preview, PanelText& Text) {
  // Each pixel is read, masked and painted before the next is read: the
  // preview shows exactly the colours the text encodes.
  EncodePanel(Text, [&](int x, int y) {
    const TColor quantised = Source->Pixels[x][y] & QuantiseMask;
    PaintDot(Preview, x, y, quantised);
    return quantised;
  });
}

void SavePanelText(const String& Target, const PanelText& Text) {
  // Without a chosen target the command only previews.
  if (Target.empty()) return;
  const std::string_view bytes = Text.View();
  const int Handle = FileCreate(Target);
  if (Handle == -1) CannotWrite(Target, GetLastError());
  const bool written = FileWrite(Handle, bytes.data(), bytes.size()) ==
                       static_cast<int>(bytes.size());
  const int write_error = GetLastError();
  // Closing after a failed write discards the new file; the target stays.
  const bool replaced = FileClose(Handle);
  if (!written) CannotWrite(Target, write_error);
  if (!replaced) CannotWrite(Target, GetLastError());
}

void ConvertToFile(TCanvas* Source, TCanvas* Preview, const String& Target) {
  PanelText Text;
  ConvertPicture(Source, Preview, Text);
  SavePanelText(Target, Text);
}
