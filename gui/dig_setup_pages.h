// The pages of the "Digital Setup" sheet (gui/dig_setup_dlg.h), laid out for four pods of eight
// channels and showing the pods the instrument has (0 or 2; the templates hold pods 1 and 2):
//   "Enable" (25611): the digital display and the labels on or off, the order of the traces and
//     their size, each pod and channel on or off with its label (label combos);
//   "Threshold" (25612): each pod's logic family and threshold, and the probe skew;
//   "Bus 1" (25615) and "Bus 2" (25617): the bus on or off, its label, its state clock and clock
//     edge, and which channels form it, as a box per channel and again as a row in bit order
//     (both bound to the same setting).
// Every control is bound to its record of groups 13-17 and 24; the pages colour what a shown
// digital pod or bus affects.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "gui/pod_threshold_controls.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_label_combo.h"
#include "gui/scope_prop_sheet.h"

constexpr int32_t kDigEnablePageId = 25611;
constexpr int32_t kDigThresholdPageId = 25612;
constexpr int32_t kDigBus1PageId = 25615;
constexpr int32_t kDigBus2PageId = 25617;
// Pods the templates hold.
constexpr int32_t kDigTemplatePods = 2;
constexpr int32_t kDigPodBits = 8;

class CDigPlaceDlg : public CScopePropPage {
 public:
  static constexpr int32_t kDigitalGroupId = 25755;
  static constexpr int32_t kDigitalOnId = 44200;     // (13, 0)
  static constexpr int32_t kLabelsGroupId = 25757;
  static constexpr int32_t kLabelsOnId = 48623;      // (24, 23)
  static constexpr int32_t kSeparateGroupId = 25665;
  static constexpr int32_t kAutoResizeId = 44237;    // (13, 37)
  static constexpr int32_t kOrderDownId = 44224;     // (13, 24)
  static constexpr int32_t kOrderUpId = 44225;       // (13, 25)
  static constexpr int32_t kSizeGroupId = 25854;
  static constexpr int32_t kSizeId = 44227;          // (13, 27), with 25855, 25856
  static constexpr int32_t kLabelsTitleIds[kDigTemplatePods] = {26018, 26017};
  static constexpr int32_t kPodGroupIds[kDigTemplatePods] = {25749, 25751};
  static constexpr int32_t kPodOnIds[kDigTemplatePods] = {44600, 45000};      // (14 + p, 0)
  static constexpr int32_t kFirstChannelIds[kDigTemplatePods] = {44603, 45003};  // (14 + p, 3..10)
  static constexpr int32_t kFirstLabelIds[kDigTemplatePods] = {44619, 45019};    // (14 + p, 19..26)

  explicit CDigPlaceDlg(CScopePropSheet* sheet);
  BOOL OnInitDialog() override;

  CScopeGroupTitle& DigitalGroup() { return digitalGroup_; }
  CScopeButton& OrderDown() { return orderDown_; }
  CScopeButton& OrderUp() { return orderUp_; }
  CScopeRadio& Size() { return size_; }
  CScopeGroupTitle& PodGroup(int32_t pod) { return podGroups_[static_cast<size_t>(pod)]; }
  CScopeCheck& PodOn(int32_t pod) { return podOn_[static_cast<size_t>(pod)]; }
  CScopeCheck& Channel(int32_t channel) { return channels_[static_cast<size_t>(channel)]; }
  CScopeLabelCombo& Label(int32_t channel) { return labels_[static_cast<size_t>(channel)]; }

 private:
  CScopeGroupTitle digitalGroup_;
  CScopeCheck digitalOn_;
  CScopeGroupTitle labelsGroup_;
  CScopeCheck labelsOn_;
  CScopeGroupTitle separateGroup_;
  CScopeCheck autoResize_;
  CScopeButton orderDown_{CScopeButton::kCaptionFixed};
  CScopeButton orderUp_{CScopeButton::kCaptionFixed};
  CScopeGroupTitle sizeGroup_;
  CScopeRadio size_{1};
  std::array<CScopeTitle, kDigTemplatePods> labelsTitles_;
  std::array<CScopeGroupTitle, kDigTemplatePods> podGroups_;
  std::array<CScopeCheck, kDigTemplatePods> podOn_;
  std::array<CScopeCheck, kDigTemplatePods * kDigPodBits> channels_;
  std::array<CScopeLabelCombo, kDigTemplatePods * kDigPodBits> labels_;
  std::vector<sDlgCtrlEntry> rows_;
};

class CDigThreshDlg : public CScopePropPage {
 public:
  static constexpr int32_t kSkewGroupId = 25762;
  static constexpr int32_t kSkewId = 44222;  // (13, 22)

  explicit CDigThreshDlg(CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  cPodThresholdControls& Pods() { return pods_; }
  CScopeContinuous& Skew() { return skew_; }

 private:
  static constexpr int32_t kSkewStyle = 261;
  cPodThresholdControls pods_;
  CScopeGroupTitle skewGroup_;
  CScopeContinuous skew_{kSkewStyle};
  std::vector<sDlgCtrlEntry> rows_;
};

// Bus b (1 or 2).
class CDigBusDlg : public CScopePropPage {
 public:
  static constexpr int32_t kOrderBoxes = kDigTemplatePods * kDigPodBits;
  static constexpr int32_t kFirstOrderBoxId = 56938;  // D0, at the right of the row
  static constexpr int32_t kEndLabelIds[4] = {25685, 25686, 25687, 25683};  // D0, D7, D8, D15
  static constexpr int32_t kMsbId = 25858;
  static constexpr int32_t kLsbId = 25859;
  static constexpr int32_t kFirstColonId = 26021;
  static constexpr int32_t kEdgeMemberIds[2] = {26641, 26642};
  static constexpr int32_t kPodGroupIds[kDigTemplatePods] = {25749, 25751};
  static constexpr int32_t kFirstLabelIds[kDigTemplatePods] = {44619, 45019};

  CDigBusDlg(int32_t templateId, int32_t bus, CScopePropSheet* sheet);
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  int32_t Bus() const { return bus_; }
  CScopeCheck& BusOn() { return busOn_; }
  CScopeLabelCombo& BusLabel() { return label_; }
  CScopeComboBox& ReadOut() { return readOut_; }
  CScopeComboBox& Clock() { return clock_; }
  CScopeRadio& ClockEdge() { return edge_; }
  CScopeGroupTitle& PodGroup(int32_t pod) { return podGroups_[static_cast<size_t>(pod)]; }
  CScopeCheck& Channel(int32_t channel) { return channels_[static_cast<size_t>(channel)]; }
  // The bit-order box of a channel (0-15).
  CScopeCheck& OrderBox(int32_t channel) { return orderBoxes_[static_cast<size_t>(channel)]; }
  CScopeTitle& EndLabel(int32_t k) { return endLabels_[static_cast<size_t>(k)]; }

  // The page's item ids.
  int32_t GroupId() const;
  int32_t OnId() const;
  int32_t LabelTitleId() const;
  int32_t LabelId() const;
  int32_t ReadOutTitleId() const;
  int32_t ReadOutId() const;
  int32_t ClearId() const;
  int32_t ClockGroupId() const;
  int32_t ClockId() const;
  int32_t EdgeId() const;
  int32_t FrameId() const;
  int32_t ChannelId(int32_t channel) const;

 private:
  int32_t bus_;
  CScopeGroupTitle group_;
  CScopeCheck busOn_;
  CScopeTitle labelTitle_;
  CScopeLabelCombo label_;
  CScopeTitle readOutTitle_;
  CScopeComboBox readOut_;
  CScopeButton clear_{CScopeButton::kCaptionFixed};
  CScopeGroupTitle clockGroup_;
  CScopeComboBox clock_;
  CScopeRadio edge_{1};
  std::array<CScopeGroupTitle, kDigTemplatePods> podGroups_;
  std::array<CScopeCheck, kOrderBoxes> channels_;
  std::array<CScopeTitle, kOrderBoxes> channelLabels_{
      {CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1),
       CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1),
       CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1), CScopeTitle(1),
       CScopeTitle(1)}};
  std::array<CScopeTitle, kOrderBoxes> colons_;
  CScopeGroupTitle frame_;
  CScopeTitle msb_;
  CScopeTitle lsb_;
  std::array<CScopeTitle, 4> endLabels_;
  std::array<CScopeCheck, kOrderBoxes> orderBoxes_;
  std::vector<sDlgCtrlEntry> rows_;
};

class CDigBus1Dlg : public CDigBusDlg {
 public:
  explicit CDigBus1Dlg(CScopePropSheet* sheet) : CDigBusDlg(kDigBus1PageId, 1, sheet) {}
};

class CDigBus2Dlg : public CDigBusDlg {
 public:
  explicit CDigBus2Dlg(CScopePropSheet* sheet) : CDigBusDlg(kDigBus2PageId, 2, sheet) {}
};
