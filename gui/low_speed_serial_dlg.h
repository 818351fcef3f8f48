// "Low Speed Serial Data" (dialog 868): the decoding of a low-speed serial bus on the display,
// every control bound to its group-35 record: the standard (SPI or I2C), the data, clock and
// chip-select sources, the clock edge, the chip-select polarity or, without a chip select, the
// clock time-out and idle state, the word size, the decode switch and its number base. Two
// buttons set the trigger and thresholds up for the start and the stop of a frame; "Thresholds..."
// opens "Measurement Thresholds" (703). What shows follows the standard and the chip select.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kLowSpeedSerialDialogId = 868;

class CLowSpeedSerialDlg : public CScopeDlg {
 public:
  static constexpr int32_t kSourceGroupId = 26616;
  static constexpr int32_t kDataLabelId = 26612;
  static constexpr int32_t kDataSourceId = 53138;       // (35, 138)
  static constexpr int32_t kChipSelectLabelId = 26675;
  static constexpr int32_t kChipSelectId = 53139;       // (35, 139), 55 none
  static constexpr int32_t kTimeoutLabelId = 26682;
  static constexpr int32_t kTimeoutId = 53145;          // (35, 145)
  static constexpr int32_t kIdleLabelId = 26754;
  static constexpr int32_t kIdleId = 53148;             // (35, 148)
  static constexpr int32_t kClockLabelId = 26666;
  static constexpr int32_t kClockSourceId = 53137;      // (35, 137)
  static constexpr int32_t kStandardLabelId = 26611;
  static constexpr int32_t kStandardId = 53147;         // (35, 147)
  static constexpr int32_t kEdgeLabelId = 26667;
  static constexpr int32_t kEdgeId = 53149;             // (35, 149)
  static constexpr int32_t kSelectStateLabelId = 26676;
  static constexpr int32_t kSelectStateId = 53140;      // (35, 140)
  static constexpr int32_t kRateLabelId = 26615;
  static constexpr int32_t kRateId = 53126;             // (35, 126)
  static constexpr int32_t kThresholdsId = 56967;       // opens 703
  static constexpr int32_t kDecodeId = 53135;           // (35, 135)
  static constexpr int32_t kStartId = 53143;            // (35, 143)
  static constexpr int32_t kStopId = 53144;             // (35, 144)
  static constexpr int32_t kFormatGroupId = 26748;
  static constexpr int32_t kFormatId = 53142;           // (35, 142), with 26680, 26681
  static constexpr int32_t kWordSizeLabelId = 26755;
  static constexpr int32_t kWordSizeId = 53150;         // (35, 150)
  static constexpr int32_t kDefaultX = 50;
  static constexpr int32_t kDefaultY = 23;

  explicit CLowSpeedSerialDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  // Acts for none, the standard and the chip-select source.
  void OnControlChanged(CScopeCtrl* changed) override;
  // The decode box greyed (1) while its record allows fewer than two values, else live (3).
  int32_t UpdateDecodeCheckState();

  CScopeComboBox& Standard() { return standard_; }
  CScopeComboBox& ChipSelect() { return chipSelect_; }
  CScopeTitle& ChipSelectLabel() { return chipSelectLabel_; }
  CScopeComboBox& ClockEdge() { return edge_; }
  CScopeTitle& ClockEdgeLabel() { return edgeLabel_; }
  CScopeComboBox& SelectState() { return selectState_; }
  CScopeTitle& SelectStateLabel() { return selectStateLabel_; }
  CScopeContinuous& Timeout() { return timeout_; }
  CScopeComboBox& Idle() { return idle_; }
  CScopeContinuous& WordSize() { return wordSize_; }
  CScopeTitle& WordSizeLabel() { return wordSizeLabel_; }
  CScopeContinuous& Rate() { return rate_; }
  CScopeButton& StartButton() { return start_; }
  CScopeButton& StopButton() { return stop_; }
  CScopeButton& ThresholdsButton() { return thresholds_; }
  CScopeCheck& Decode() { return decode_; }

 private:
  CScopeGroupTitle sourceGroup_;
  CScopeTitle dataLabel_;
  CScopeComboBox dataSource_;
  CScopeTitle chipSelectLabel_;
  CScopeComboBox chipSelect_;
  CScopeTitle timeoutLabel_;
  CScopeContinuous timeout_;
  CScopeTitle idleLabel_;
  CScopeComboBox idle_;
  CScopeTitle clockLabel_;
  CScopeComboBox clock_;
  CScopeTitle standardLabel_;
  CScopeComboBox standard_;
  CScopeTitle edgeLabel_;
  CScopeComboBox edge_;
  CScopeTitle selectStateLabel_;
  CScopeComboBox selectState_;
  CScopeTitle rateLabel_;
  CScopeContinuous rate_;
  CScopeButton thresholds_;
  CScopeCheck decode_;
  CScopeButton start_;
  CScopeButton stop_;
  CScopeGroupTitle formatGroup_;
  CScopeRadio format_;
  CScopeTitle wordSizeLabel_;
  CScopeContinuous wordSize_;
};
