/*
 * Lays out, shows and colours up to four identical groups, one per digital pod, for the dialogs
 * that embed them. AddTemplateItems and AddRows describe the items and tie them to the member
 * controls; ShowPods then decides which groups are visible, and UpdatePods refines the colours and
 * the state of the threshold fields. ControlForRecord maps a changed setting back to the combo
 * that represents its pod. Pods are numbered from 0 throughout, and pod p's settings are in group
 * 14 + p.
 */
#include "gui/pod_threshold_controls.h"

#include <algorithm>

#include "core/instrument_info.h"
#include "core/phrases.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"

namespace pod_threshold_controls {

// The names are consecutive phrases, so pod 2 takes phrase 1385.
constexpr int32_t kFirstPodNamePhrase = 1383;
constexpr int32_t kFirstChannelNamePhrase = 874;
constexpr int32_t kDigitalChannels = 32;
constexpr int32_t kFirstPodGroup = 14;
constexpr int32_t kDigitalGroup = 13;
// The family combo is as tall as its field: the list drops below it.
constexpr int32_t kPodComboHeight = 12;
// The default look (-1: the control's own colours).
constexpr int32_t kOwnColours = -1;
// Places inside a pod's group, dialog units.
constexpr int32_t kInnerX = 4;
// These are offsets from the group's corner. The threshold field starts at 46 and is 14 high, so
// it ends at 60, inside the group's height of 67; across, 4 + 68 leaves a margin of 4 in the width
// of 76.
constexpr int32_t kFamilyLabelY = 11;
constexpr int32_t kFamilyY = 20;
constexpr int32_t kThresholdLabelY = 37;
constexpr int32_t kThresholdY = 46;
constexpr int32_t kInnerWidth = 68;

}  // namespace pod_threshold_controls

// A pod outside 0-3 gives an empty caption instead of reading a neighbouring phrase.
std::string PodCaption(int32_t pod) {
  return pod >= 0 && pod < cPodThresholdControls::kPods
             ? GetPhrase(pod_threshold_controls::kFirstPodNamePhrase + pod)
             : "";
}

std::string DigitalChannelCaption(int32_t channel) {
  return channel >= 0 && channel < pod_threshold_controls::kDigitalChannels
             ? GetPhrase(pod_threshold_controls::kFirstChannelNamePhrase + channel)
             : "";
}

// Capped at four because the result is meant as a count over arrays of kPods controls.
int32_t InstalledPodCount() {
  return std::min(g_InstrumentInfo.GetDigitalPodCount(), cPodThresholdControls::kPods);
}

void ShowPodTitle(CScopeGroupTitle& title, int32_t pod) {
  title.Show(kShowLive);
  title.EnableHighlight(0);
  title.SetBkColor(kDigitalTitleBack, true);
  title.SetTextColor(kDigitalTitleText);
  title.SetText(PodCaption(pod));
}

void cPodThresholdControls::AddTemplateItems(ui::DialogTemplate& t, const POINT (&corners)[kPods]) {
  namespace p = pod_threshold_controls;
  const DWORD v = WS_VISIBLE;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  // Initial captions only: ShowPodTitle replaces them with the phrase text when a pod is shown.
  static const char* const kTitles[kPods] = {"D7-0", "D15-8", "D23-16", "D31-24"};
  for (int32_t pod = 0; pod < kPods; ++pod) {
    const int32_t x = corners[pod].x, y = corners[pod].y;
    t.items.push_back({WC_BUTTON, kTitles[pod], kGroupIds[pod], v | BS_GROUPBOX, 0, x, y,
                       kGroupWidth, kGroupHeight});
    t.items.push_back({WC_STATIC, "Logic Family", kFamilyLabelIds[pod], v, 0, x + p::kInnerX,
                       y + p::kFamilyLabelY, p::kInnerWidth, 8});
    t.items.push_back({WC_COMBOBOX, "", kFamilyIds[pod], combo, 0, x + p::kInnerX, y + p::kFamilyY,
                       p::kInnerWidth, p::kPodComboHeight});
    t.items.push_back({WC_STATIC, "Threshold", kThresholdLabelIds[pod], v, 0, x + p::kInnerX,
                       y + p::kThresholdLabelY, p::kInnerWidth, 8});
    t.items.push_back({WC_EDIT, "", kThresholdIds[pod], field, 0, x + p::kInnerX,
                       y + p::kThresholdY, p::kInnerWidth, 14});
  }
}

// The rows keep the addresses of this object's members, so it must stay in place as long as the
// rows are in use. Titles carry 0 in the last column, the combos and fields 1.
void cPodThresholdControls::AddRows(std::vector<sDlgCtrlEntry>& rows) {
  for (int32_t pod = 0; pod < kPods; ++pod) {
    const auto k = static_cast<size_t>(pod);
    rows.push_back({&groups_[k], kGroupIds[pod], 0});
    rows.push_back({&familyLabels_[k], kFamilyLabelIds[pod], 0});
    rows.push_back({&thresholdLabels_[k], kThresholdLabelIds[pod], 0});
    rows.push_back({&families_[k], kFamilyIds[pod], 1});
    rows.push_back({&thresholds_[k], kThresholdIds[pod], 1});
  }
}

// A count of 0 or less hides all four groups. Each installed pod's threshold field is made live
// here whatever its family, so UpdatePods has to run afterwards to grey it where needed.
void cPodThresholdControls::ShowPods(int32_t count) {
  for (int32_t pod = 0; pod < kPods; ++pod) {
    const auto k = static_cast<size_t>(pod);
    const bool installed = pod < count;
    if (installed) ShowPodTitle(groups_[k], pod);
    else groups_[k].Show(kShowHidden);
    for (CScopeCtrl* c : {static_cast<CScopeCtrl*>(&familyLabels_[k]),
                          static_cast<CScopeCtrl*>(&thresholdLabels_[k]),
                          static_cast<CScopeCtrl*>(&families_[k]),
                          static_cast<CScopeCtrl*>(&thresholds_[k])})
      c->Show(installed ? kShowLive : kShowHidden);
  }
}

void cPodThresholdControls::UpdatePods(int32_t count) {
  namespace p = pod_threshold_controls;
  // The cap keeps a larger count from running past the control arrays.
  for (int32_t pod = 0; pod < std::min(count, kPods); ++pod) {
    const auto k = static_cast<size_t>(pod);
    const bool shown = IsDigitalPodMode3(pod);
    for (CScopeCtrl* c : {static_cast<CScopeCtrl*>(&families_[k]),
                          static_cast<CScopeCtrl*>(&thresholds_[k])}) {
      // Passing -1 for both colours undoes the digital look when the pod no longer qualifies.
      c->SetTextColor(shown ? kDigitalTitleText : p::kOwnColours);
      c->SetBkColor(shown ? kDigitalTitleBack : p::kOwnColours, true);
    }
    // With any other family the field stays visible but greyed, so the threshold can still be
    // read.
    const bool userDefined =
        GetControlInt(p::kFirstPodGroup + pod, kPodThresholdMode) == kUserDefinedFamily;
    thresholds_[k].Show(userDefined ? kShowLive : kShowGreyed);
  }
}

// For example, a pod state record in group 16 gives pod 2 and so families_[2]. Group 13 is tested
// first because it would give pod -1, which the range check rejects.
CScopeCtrl* cPodThresholdControls::ControlForRecord(const sControl* record) {
  namespace p = pod_threshold_controls;
  if (!record || record->kind != kControlOneOfN) return nullptr;
  if (record->group == p::kDigitalGroup && record->id == kDigState) return &families_[0];
  const int32_t pod = record->group - p::kFirstPodGroup;
  if (pod < 0 || pod >= kPods) return nullptr;
  // Channel states occupy kPodBits consecutive ids from kPodFirstChannelState; the family and
  // threshold records fall through to null unless they are one of these states.
  const bool state = record->id == kPodState ||
                     (record->id >= kPodFirstChannelState && record->id < kPodFirstChannelState + kPodBits);
  return state ? &families_[static_cast<size_t>(pod)] : nullptr;
}
