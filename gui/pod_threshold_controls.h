// The logic family and threshold of each digital pod as the threshold dialogs show them: per pod
// a group titled with the pod's name, a "Logic Family" combo bound to (13 + p, 1) and a
// "Threshold" field bound to (13 + p, 2), editable only in the user-defined family (6). Shown
// pods whose channels are on get the digital colour; a change of the digital display, a pod or
// a channel state brings the looks up to date. The Threshold page of "Digital Setup" and the
// "Threshold Levels" dialog share it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/dlg_interface.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "platform/ui/dialog_template.h"

struct sControl;

// Captions of the name tables: a pod's name ("D7-D0" ..) and a digital channel's ("D0" ..).
std::string PodCaption(int32_t pod);
std::string DigitalChannelCaption(int32_t channel);
// The number of pods the instrument has.
int32_t InstalledPodCount();
// The digital colour pair of the setup pages.
constexpr int32_t kDigitalTitleText = 25;
constexpr int32_t kDigitalTitleBack = 32;
// A pod's group title in the digital look, captioned with the pod's name.
void ShowPodTitle(CScopeGroupTitle& title, int32_t pod);

class cPodThresholdControls {
 public:
  static constexpr int32_t kPods = 4;
  static constexpr int32_t kGroupIds[kPods] = {25756, 25670, 25676, 25681};
  static constexpr int32_t kFamilyLabelIds[kPods] = {25759, 25672, 25678, 25682};
  static constexpr int32_t kThresholdLabelIds[kPods] = {26756, 25674, 25679, 25684};
  static constexpr int32_t kFamilyIds[kPods] = {44601, 45001, 45401, 45801};
  static constexpr int32_t kThresholdIds[kPods] = {44602, 45002, 45402, 45802};
  static constexpr int32_t kUserDefinedFamily = 6;
  static constexpr int32_t kGroupWidth = 76;
  static constexpr int32_t kGroupHeight = 67;


  // The template items of the four pod groups, group p's corner at corners[p] (dialog units).
  static void AddTemplateItems(ui::DialogTemplate& t, const POINT (&corners)[kPods]);
  // The control-table rows of the four pods.
  void AddRows(std::vector<sDlgCtrlEntry>& rows);
  // Pods below `count` show live and titled; the others are hidden.
  void ShowPods(int32_t count);
  // The looks and the threshold fields' state of the installed pods.
  void UpdatePods(int32_t count);
  // The family combo that stands for a multiple-choice record of the digital display, a pod
  // state or a channel state (pod 1's for the display); null for any other record.
  CScopeCtrl* ControlForRecord(const sControl* record);

  CScopeGroupTitle& Group(int32_t pod) { return groups_[static_cast<size_t>(pod)]; }
  CScopeComboBox& Family(int32_t pod) { return families_[static_cast<size_t>(pod)]; }
  CScopeContinuous& Threshold(int32_t pod) { return thresholds_[static_cast<size_t>(pod)]; }
  CScopeTitle& FamilyLabel(int32_t pod) { return familyLabels_[static_cast<size_t>(pod)]; }
  CScopeTitle& ThresholdLabel(int32_t pod) { return thresholdLabels_[static_cast<size_t>(pod)]; }

 private:
  std::array<CScopeGroupTitle, kPods> groups_;
  std::array<CScopeTitle, kPods> familyLabels_;
  std::array<CScopeTitle, kPods> thresholdLabels_;
  std::array<CScopeComboBox, kPods> families_;
  static constexpr int32_t kFieldStyle = 4;
  std::array<CScopeContinuous, kPods> thresholds_{
      {CScopeContinuous(kFieldStyle), CScopeContinuous(kFieldStyle), CScopeContinuous(kFieldStyle),
       CScopeContinuous(kFieldStyle)}};
};
