// Colours, drawing surfaces, bitmaps and pictures of the platform layer.
// Standard C++ only: programs without windows use them too.
#pragma once

#include <memory>
#include <vector>

#include "Classes.h"
#include "base/UITypes.h"  // the colour type, for whoever draws on a canvas

class TBitmap;

// The drawing surface of one bitmap, read and written pixel by pixel as
// `Canvas->Pixels[x][y]`. Outside the bitmap a read gives clInvalid and a
// write does nothing.
class TCanvas : public TObject {
 public:
  class PixelRef {
   public:
    operator TColor() const;
    PixelRef& operator=(TColor colour);
    PixelRef& operator=(const PixelRef& other) {
      return *this = static_cast<TColor>(other);
    }

   private:
    friend class TCanvas;
    PixelRef(TBitmap* bitmap, int x, int y) : bitmap_(bitmap), x_(x), y_(y) {}
    TBitmap* bitmap_;
    int x_, y_;
  };
  class PixelColumn {
   public:
    PixelRef operator[](int y) const { return PixelRef(bitmap_, x_, y); }

   private:
    friend class TCanvas;
    PixelColumn(TBitmap* bitmap, int x) : bitmap_(bitmap), x_(x) {}
    TBitmap* bitmap_;
    int x_;
  };
  class PixelGrid {
   public:
    PixelColumn operator[](int x) const { return PixelColumn(bitmap_, x); }

   private:
    friend class TCanvas;
    explicit PixelGrid(TBitmap* bitmap) : bitmap_(bitmap) {}
    TBitmap* bitmap_;
  };

  explicit TCanvas(TBitmap* bitmap) : Pixels(bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  String ClassName() const override { return "TCanvas"; }

  const PixelGrid Pixels;
};

// A picture in memory: Width x Height colours, row by row from the top.
// New pixels are black. Every change of its pixels or size is reported once
// through OnChange until someone clears Modified (a control that has shown
// it), so a million writes cost one notification.
class TBitmap : public TObject {
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  String ClassName() const override { return "TBitmap"; }

  int GetWidth() const { return width_; }
  void SetWidth(int value) { SetSize(value, height_); }
  int GetHeight() const { return height_; }
  void SetHeight(int value) { SetSize(width_, value); }
  TCanvas* GetCanvas() const { return canvas_.get(); }

  TProperty<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
  TProperty<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{
      this};
  TProperty<TBitmap, TCanvas*, &TBitmap::GetCanvas> Canvas{this};

  // Resizes, keeping the pixels both sizes share; the rest is black.
  void SetSize(int AWidth, int AHeight);

  // Replaces size and pixels with those of a bitmap file. A failed load
  // raises EReadError naming the file and the cause, and changes nothing.
  void LoadFromFile(const String& FileName);

  // Takes over a decoded picture (pixels row by row, Width * Height).
  void Assign(int AWidth, int AHeight, std::vector<TColor> pixels);

  // The pixels, row by row from the top: for whoever shows or saves them.
  const TColor* ScanLines() const { return pixels_.data(); }

  TNotifyEvent OnChange;
  bool Modified = false;

 private:
  friend class TCanvas::PixelRef;
  void Changed();

  int width_ = 0, height_ = 0;
  std::vector<TColor> pixels_;
  std::unique_ptr<TCanvas> canvas_;
};

inline TCanvas::PixelRef::operator TColor() const {
  const TBitmap& b = *bitmap_;
  if (static_cast<unsigned>(x_) >= static_cast<unsigned>(b.width_) ||
      static_cast<unsigned>(y_) >= static_cast<unsigned>(b.height_))
    return clInvalid;
  return b.pixels_[static_cast<std::size_t>(y_) * b.width_ + x_];
}

inline TCanvas::PixelRef& TCanvas::PixelRef::operator=(TColor colour) {
  TBitmap& b = *bitmap_;
  if (static_cast<unsigned>(x_) < static_cast<unsigned>(b.width_) &&
      static_cast<unsigned>(y_) < static_cast<unsigned>(b.height_)) {
    b.pixels_[static_cast<std::size_t>(y_) * b.width_ + x_] = colour;
    if (!b.Modified) b.Changed();
  }
  return *this;
}

// What an image shows: here always a bitmap, made on first request.
class TPicture : public TObject {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  String ClassName() const override { return "TPicture"; }

  TBitmap* GetBitmap();  // makes an empty bitmap when there is none
  // The picture's content, or nullptr while it holds none.
  TBitmap* GetGraphic() const { return bitmap_.get(); }

  TProperty<TPicture, TBitmap*, &TPicture::GetBitmap> Bitmap{this};
  TProperty<TPicture, TBitmap*, &TPicture::GetGraphic> Graphic{this};

  // Told when the picture gets a bitmap or its bitmap changes.
  TNotifyEvent OnChange;

 private:
  void Adopt(std::unique_ptr<TBitmap> bitmap);

  std::unique_ptr<TBitmap> bitmap_;
};
