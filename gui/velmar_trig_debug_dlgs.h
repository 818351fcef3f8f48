// Two small Velmar trigger dialogs. "Trigger" (1500) shows the logic trigger's register address,
// read and write data with their buttons, and the primary trigger chip's four banks, all items of
// the trigger register debug screen (group 40); every full refresh, its opening included, presses
// the screen's "Refresh" (40, 31), which reloads the items from the chips. "Trigger Conditioning"
// (1505) shows the trigger sensitivity and holdoff, and folds the sensitivity part away while no
// channel is a trigger source (the auxiliary and line sources have no sensitivity).
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CVelmarTrigDebugDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1500;
  static constexpr int32_t kAddressTitleId = 12178, kReadTitleId = 12179, kWriteTitleId = 12180;
  static constexpr int32_t kAddressId = 55092, kReadDataId = 55094, kWriteDataId = 55093;
  static constexpr int32_t kReadId = 55096, kWriteId = 55095;
  static constexpr int32_t kFirstBankTitleId = 12181, kFirstBankId = 55032;  // four of each
  static constexpr int32_t kBanks = 4;
  static constexpr int32_t kVexorFrameId = 12185;
  // The arrow-pair entries; the read data's state (shown, read-only).
  static constexpr int32_t kEntryStyle = 4, kReadDataState = 2;

  CVelmarTrigDebugDlg();
  BOOL OnInitDialog() override;
  // With no control: presses "Refresh". A single changed control changes nothing here.
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeContinuous& Address() { return address_; }
  CScopeContinuous& ReadData() { return readData_; }
  CScopeContinuous& WriteData() { return writeData_; }
  CScopeContinuous& Bank(int32_t n) { return banks_[n]; }

 private:
  CScopeTitle addressTitle_, readTitle_, writeTitle_, bankTitles_[kBanks];
  CScopeContinuous address_, readData_, writeData_, banks_[kBanks];
  CScopeButton read_, write_;
};

class CVelmarTrigCondDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 1505;
  static constexpr int32_t kSensitivityTitleId = 12330, kSensitivityId = 40204;
  static constexpr int32_t kRangeId = 40206, kRangeHighId = 12332, kHoldoffTitleId = 12331;
  static constexpr int32_t kRangeHelpItem = 40331;
  static constexpr int32_t kFoldHeight = 55;
  static constexpr int32_t kEntryStyle = 4;
  static constexpr int32_t kHidden = 0, kShown = 3;
  // The sources without a sensitivity: the auxiliary input and the line.
  static constexpr int32_t kAuxSource = 36, kLineSource = 37;

  CVelmarTrigCondDlg();
  BOOL OnInitDialog() override;
  // Folds or unfolds by the trigger sources in use.
  void OnControlChanged(CScopeCtrl* changed) override;
  bool Folded() const { return folded_ != 0; }

  CScopeContinuous& Sensitivity() { return sensitivity_; }
  CScopeRadio& Range() { return range_; }

 private:
  CScopeGroupTitle sensitivityTitle_;
  CScopeContinuous sensitivity_;
  CScopeRadio range_;
  CScopeTitle holdoffTitle_;
  int32_t folded_ = 0;
  int32_t foldHeight_ = 0;
};
