// The measurement toolbar, docked at the left edge of the main frame in the graphical interface:
// eight measurement buttons at a time on two pages (16 measurements), a button that shows the
// other page and one that deletes all measurements. A click sends the button's command to the
// frame, like the matching menu command. Its images are cut from the 19-image strip of bitmap
// 138, which follows the palette.
#pragma once
#include <cstdint>
#include <string>

#include "gui/frame_bars.h"
#include "gui/meas_bar_drag.h"
#include "gui/scope_bitmap.h"

// The strip of the 19 images. The bar's control id is the command that shows or hides it
// (kMeasBarCommand), its page button sends kMeasBarNextGroupCommand (gui/main_frame.h).
constexpr uint32_t kMeasBarBitmap = 138;

class CMeasBar final : public CScopeToolBar {
 public:
  static constexpr int32_t kImageCount = 19;
  static constexpr int32_t kPageCount = 2;
  static constexpr int32_t kButtonsPerPage = 8;
  static constexpr int32_t kButtonCount = 12;

  // The command of image i (0 for none).
  static UINT ImageCommand(int32_t image);
  // The image of a page's measurement button (-1 outside the pages).
  static int32_t PageImage(int32_t page, int32_t button);

  ~CMeasBar() override;
  // The hidden bar at the frame's left edge.
  bool Create(HWND frame);
  // The strip and the 12 buttons; false when the strip cannot be loaded.
  bool LoadBar(uint32_t resourceId);
  // Shows page 0 or 1 (nothing when it shows already).
  void SetPage(int32_t page);
  int32_t GetPage() const { return page_; }
  // After a colour change: the strip again in the new colours, the page kept.
  void Recreate();
  // "Rise time", "More Measurements", ...
  std::string TipText(UINT id) const override;

  // The drag picture of image `image` (its measurement colour as `fill`, its border as `frame`)
  // drawn by the waveform window at a screen point.
  void DrawDragImage(POINT screen, int32_t image, int32_t fill, int32_t frame);
  const cMeasBarDrag& Drag() const { return drag_; }

 protected:
  void OnButtonDown(POINT p) override;
  void OnButtonUp(POINT p) override;
  void OnMouseMessage(const MSG& msg) override;
  void OnRightButtonUp(POINT p) override;
  void OnWheel(WPARAM wParam, LPARAM lParam) override;

 private:
  int32_t page_ = -1;
  cMeasBarDrag drag_;
  UINT dragCommand_ = 0;
  CScopeBitmap dragIcon_;
};

// The bar made last draws the drag pictures (the drag's default drawing comes here).
void DrawMeasDragIcon(POINT screen, int32_t image, int32_t fill, int32_t frame);
