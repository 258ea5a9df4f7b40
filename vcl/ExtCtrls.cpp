#include "ExtCtrls.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "QtColor.h"

class TImage::View : public QWidget {
 public:
  explicit View(TPicture* picture) : picture_(picture) {}

  // Marks the shown pixels stale; the next paint converts them again.
  void Stale() {
    stale_ = true;
    update();
  }

  void SetCells(int width, int height) {
    cell_w_ = std::max(width, 0);
    cell_h_ = std::max(height, 0);
    Stale();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    TBitmap* bitmap = picture_->Graphic;
    if (!bitmap) return;  // no picture: the parent shows through
    if (cell_w_ > 0 && cell_h_ > 0) return PaintCells(*bitmap);
    if (stale_) Refresh(*bitmap);
    if (!shown_.isNull()) QPainter(this).drawImage(0, 0, shown_);
  }

 private:
  // Device pixels a cell of SIDE pixels takes at RATIO: the scaled size
  // rounded down (never below one), so that the cells never run past the
  // control; the small allowance keeps 4 x 1.25 at 5, not 4.
  static int DeviceCell(int side, qreal ratio) {
    return std::max(1, static_cast<int>(std::floor(side * ratio + 1e-6)));
  }

  void PaintCells(TBitmap& bitmap) {
    const qreal ratio = devicePixelRatioF();
    // A screen of another scale has the cells drawn anew for it.
    if (stale_ || shown_ratio_ != ratio) RefreshCells(bitmap, ratio);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPointF(0, 0), shown_);
  }

  // Each device pixel of a cell shows the picture's pixel nearest to it in
  // the cell, so that a cell's dot and its gap keep their proportions and
  // every cell looks the same.
  void RefreshCells(TBitmap& bitmap, qreal ratio) {
    const int nx = DeviceCell(cell_w_, ratio), ny = DeviceCell(cell_h_, ratio);
    const int shown_w = std::min<int>(bitmap.Width, width());
    const int shown_h = std::min<int>(bitmap.Height, height());
    const int cells_x = (shown_w + cell_w_ - 1) / cell_w_;
    const int cells_y = (shown_h + cell_h_ - 1) / cell_h_;
    shown_ = QImage(cells_x * nx, cells_y * ny, QImage::Format_RGB32);
    shown_.fill(Qt::black);
    const TColor* pixels = bitmap.ScanLines();
    std::vector<int> column(static_cast<std::size_t>(shown_.width()), -1);
    for (int X = 0; X < shown_.width(); ++X) {
      const int x = X / nx * cell_w_ + X % nx * cell_w_ / nx;
      if (x < shown_w) column[static_cast<std::size_t>(X)] = x;
    }
    for (int Y = 0; Y < shown_.height(); ++Y) {
      const int y = Y / ny * cell_h_ + Y % ny * cell_h_ / ny;
      if (y >= shown_h) continue;
      auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(Y));
      const TColor* row = pixels + static_cast<std::size_t>(y) * bitmap.Width;
      for (int X = 0; X < shown_.width(); ++X)
        if (const int x = column[static_cast<std::size_t>(X)]; x >= 0) line[X] = ToQRgb(row[x]);
    }
    shown_.setDevicePixelRatio(ratio);
    shown_ratio_ = ratio;
    bitmap.Modified = false;
    stale_ = false;
  }

  // Only the part inside the control is ever visible, so only that part is
  // converted: a 4,000 x 4,000 source costs no more than a small one.
  void Refresh(TBitmap& bitmap) {
    const int w = std::min<int>(bitmap.Width, width());
    const int h = std::min<int>(bitmap.Height, height());
    shown_ = QImage(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    const TColor* pixels = bitmap.ScanLines();
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
      const TColor* row = pixels + static_cast<std::size_t>(y) * bitmap.Width;
      for (int x = 0; x < w; ++x)
        line[x] = ToQRgb(row[x]);
    }
    bitmap.Modified = false;  // report the next change again
    stale_ = false;
  }

  TPicture* picture_;
  QImage shown_;
  bool stale_ = true;
  int cell_w_ = 0, cell_h_ = 0;
  qreal shown_ratio_ = 0;
};

TImage::TImage(TComponent* AOwner)
    : TControl(AOwner), picture_(std::make_unique<TPicture>()),
      view_(new View(picture_.get())) {
  picture_->OnChange = [this](TObject*) {
    if (Widget()) view_->Stale();
  };
  SetWidget(view_);
}

TImage::~TImage() {
  // The view may outlive nothing it points to: it goes with the control.
  picture_->OnChange = nullptr;
}

TCanvas* TImage::GetCanvas() {
  if (!picture_->Graphic) picture_->Bitmap->SetSize(width_, height_);
  return picture_->Bitmap->Canvas;
}

void TImage::SetCells(int CellWidth, int CellHeight) { view_->SetCells(CellWidth, CellHeight); }
