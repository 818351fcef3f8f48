// The middle graticule bar (dialog 291): between the main and the delayed grid while the delayed
// sweep is on, it shows the main timebase (time per division and position) while the bottom bar
// shows the delayed one. Read-only without arrows in the front-panel interface.
#pragma once
#include <cstdint>

#include "gui/grat_bar_layout.h"
#include "gui/scope_continuous.h"
#include "gui/scope_dlg.h"

constexpr int32_t kGratMiddleDialogId = 291;

class CGratMiddleDlg : public CScopeDlg {
 public:
  static constexpr int32_t kScaleId = 56628;
  static constexpr int32_t kPositionId = 56629;
  static constexpr int32_t kTextColour = 53;
  static constexpr int32_t kBkColour = 32;
  static constexpr uint32_t kArrowLeft = 217;
  static constexpr uint32_t kArrowRight = 218;
  static constexpr int32_t kPositionDigits = 11;
  static constexpr int32_t kHorizontalMenu = 656;

  explicit CGratMiddleDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  // The frame, and the "Horizontal" menu on a right click.
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void SetFrontPanelStyle(int32_t flag);
  // The fields take their settings records (again: the bar may open before the settings exist).
  void BindRecords();
  int32_t FrontPanelStyle() const { return frontPanel_; }
  void ApplyFrontPanelStyle();
  // The fields to their x for the interface mode.
  void PlaceForMode();

  CScopeContinuous& Scale() { return scale_; }
  CScopeContinuous& Position() { return position_; }

 private:
  CScopeContinuous scale_;
  CScopeContinuous position_;
  int32_t frontPanel_ = 1;
};
