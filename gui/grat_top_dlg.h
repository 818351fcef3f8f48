// The top graticule bar (dialog 139): one group per analog channel (a key that opens the
// channel setup, an on/off box with its "On" text, the volts-per-division field and a badge) and
// one for the digital channels. On a two-channel model the fourth group is the external trigger
// input. In the front-panel interface only the badges and read-only scales of the channels that
// are on show.
#pragma once
#include <cstdint>

#include "gui/grat_bar_layout.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

constexpr int32_t kGratTopDialogId = 139;

class CGratTopDlg : public CScopeDlg {
 public:
  static constexpr int32_t kGroups = 4;
  static constexpr int32_t kFirstFieldId = 56623;
  static constexpr int32_t kFirstKeyId = 56634;
  static constexpr int32_t kFirstTextId = 25189;
  static constexpr int32_t kFirstCheckId = 56638;
  static constexpr int32_t kFirstBadgeId = 25196;
  static constexpr int32_t kDigitalKeyId = 56927;
  static constexpr int32_t kDigitalTextId = 25193;
  static constexpr int32_t kDigitalCheckId = 44200;
  static constexpr int32_t kDigitalBadgeId = 25201;
  static constexpr uint32_t kFirstBadgeImage = 391;
  static constexpr uint32_t kDigitalBadgeImage = 715;
  static constexpr uint32_t kFirstKeyFace = 395;
  static constexpr uint32_t kFirstKeyAltFace = 399;
  static constexpr uint32_t kExternalImage = 548;
  static constexpr int32_t kExternalColour = 55;
  static constexpr int32_t kFirstChannelColour = 21;
  static constexpr int32_t kVerticalMenu = 655;

  explicit CGratTopDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  // A channel's key tells the family's channel setup dialog which channel to show.
  void OnBeforeOpenDialog(CScopeButton* button) override;
  // The frame, and the "Vertical" menu on a right click.
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void SetFrontPanelStyle(int32_t flag);
  // The fields and boxes take their settings records (again: the bar may open before the
  // settings exist).
  void BindRecords();
  int32_t FrontPanelStyle() const { return frontPanel_; }

  CScopeContinuous& Field(int32_t k) { return fields_[k]; }
  CScopeButton& Key(int32_t k) { return keys_[k]; }
  CScopeTitle& Text(int32_t k) { return texts_[k]; }
  CScopeCheck& Check(int32_t k) { return checks_[k]; }
  CScopePicture& Badge(int32_t k) { return badges_[k]; }
  CScopeButton& DigitalKey() { return digitalKey_; }
  CScopeCheck& DigitalCheck() { return digitalCheck_; }
  CScopePicture& DigitalBadge() { return digitalBadge_; }

 private:
  int32_t frontPanel_ = 1;
  CScopeContinuous fields_[kGroups];
  CScopeButton keys_[kGroups];
  CScopeTitle texts_[kGroups + 1];
  CScopeCheck checks_[kGroups];
  CScopePicture badges_[kGroups];
  CScopeButton digitalKey_;
  CScopeCheck digitalCheck_;
  CScopePicture digitalBadge_;
};
