#include "Graphics.h"

#include <algorithm>
#include <stdexcept>

#include "codecs/Bmp.h"

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(this)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() {
  SetSize(AWidth, AHeight);
}

void TBitmap::Changed() {
  Modified = true;
  if (OnChange) OnChange(this);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == width_ && AHeight == height_) return;
  std::vector<TColor> resized(static_cast<std::size_t>(AWidth) * AHeight,
                              clBlack);
  const int w = std::min(width_, AWidth), h = std::min(height_, AHeight);
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, w,
                resized.begin() + static_cast<std::ptrdiff_t>(y) * AWidth);
  Assign(AWidth, AHeight, std::move(resized));
}

void TBitmap::Assign(int AWidth, int AHeight, std::vector<TColor> pixels) {
  if (AWidth < 0 || AHeight < 0 ||
      pixels.size() != static_cast<std::size_t>(AWidth) * AHeight)
    throw std::invalid_argument("TBitmap::Assign: size and pixels disagree");
  width_ = AWidth;
  height_ = AHeight;
  pixels_ = std::move(pixels);
  Changed();
}

void TBitmap::LoadFromFile(const String& FileName) {
  // Decoded apart first: a file that fails leaves this bitmap untouched.
  TDecodedPicture picture = ReadBitmapFile(FileName);
  Assign(picture.Width, picture.Height, std::move(picture.Pixels));
}

TBitmap* TPicture::GetBitmap() {
  if (!bitmap_) Adopt(std::make_unique<TBitmap>());
  return bitmap_.get();
}

void TPicture::Adopt(std::unique_ptr<TBitmap> bitmap) {
  bitmap_ = std::move(bitmap);
  // The bitmap reports to whoever watches the picture.
  bitmap_->OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
  if (OnChange) OnChange(this);
}
