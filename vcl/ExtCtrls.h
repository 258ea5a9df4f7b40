// The image control.
#pragma once

#include <memory>

#include "Controls.h"
#include "Graphics.h"

// Shows its picture from its top-left corner, clipped to its own area,
// neither stretched nor centred. Asking for its Canvas while it holds no
// picture gives it a black bitmap of its own size to draw on.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  String ClassName() const override { return "TImage"; }

  TPicture* GetPicture() const { return picture_.get(); }
  TCanvas* GetCanvas();

  TProperty<TImage, TPicture*, &TImage::GetPicture> Picture{this};
  TProperty<TImage, TCanvas*, &TImage::GetCanvas> Canvas{this};

  // Tells the image that its picture is a grid of cells of CellWidth x
  // CellHeight pixels, such as a dot matrix. On a screen that scales by a
  // fraction, plain scaling would give neighbouring cells different sizes
  // (at 1.5, rows of 7 and 8 device pixels in turn); instead every cell
  // takes the same whole number of device pixels, the scaled size rounded
  // down, and the picture's pixels within a cell are spread over them.
  // Where the whole cells end short of the control it stays black. 0, 0
  // (the default) scales the picture as it is.
  void SetCells(int CellWidth, int CellHeight);

 private:
  class View;
  std::unique_ptr<TPicture> picture_;
  View* view_;
};
