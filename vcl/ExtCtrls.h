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

 private:
  class View;
  std::unique_ptr<TPicture> picture_;
  View* view_;
};
