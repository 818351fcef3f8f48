/*
 * Builds the Enable, Threshold and Bus pages of the logic channels and fits them to the installed
 * pods. Each constructor makes the template, then collects one row per control object in rows_ and
 * hands the finished table over; OnInitDialog later puts in the real captions and ends with
 * OnControlChanged(nullptr) for the first state. The Enable and Bus templates are laid out for a
 * fixed number of pods whatever is installed. Both Bus pages share one class, in which bus_
 * selects the item ids and the settings records.
 */
#include "gui/dig_setup_pages.h"

#include <algorithm>
#include <string>

#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"

namespace dig_setup_pages {

constexpr int32_t kDigitalGroup = 13;
// Pod p keeps its records in group 14 + p, one group for each pod.
constexpr int32_t kFirstPodGroup = 14;
constexpr int32_t kReadOutColour = 27;
// Passed as text and background colour when a field is not to be highlighted.
constexpr int32_t kOwnColours = -1;
// The character between a channel's box and its label on the bus pages.
constexpr char kColonGlyph = static_cast<char>(0xF0);
// Combos are as tall as their field: the list drops below it.
constexpr int32_t kLabelComboHeight = 12;
constexpr int32_t kComboHeight = 12;
// The pages' default screen position.
constexpr int32_t kPageX = 60;
constexpr int32_t kPageY = 100;

const DWORD kVisible = WS_VISIBLE;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
const DWORD kDrawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// A page's standard buttons, "Close" at x.
void AddPageButtons(ui::DialogTemplate& t, int32_t x) {
  t.items.push_back({WC_BUTTON, "Close", IDOK, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, x, 8, 36, 14});
  // Help and "?" together are as wide as Close: 21 units, a gap of 1 and 14 units make 36.
  t.items.push_back({WC_BUTTON, "Help", 32300, kVisible | WS_TABSTOP, 0, x, 24, 21, 14});
  t.items.push_back({WC_BUTTON, "?", 32301, kVisible | WS_TABSTOP, 0, x + 22, 24, 14, 14});
}

ui::DialogTemplate PageFrame(int32_t cx, int32_t cy, const char* caption) {
  ui::DialogTemplate t;
  // A page is a child window, as it lives inside the sheet.
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  return t;
}

// Column of pod p (0 or 1) on the Enable and Bus pages: pod 2 at the left.
int32_t PodColumnX(int32_t pod) { return pod == 0 ? 164 : 72; }

ui::DialogTemplate EnableTemplate() {
  using Page = CDigPlaceDlg;
  ui::DialogTemplate t = PageFrame(296, 165, "Enable");
  auto& items = t.items;
  items.push_back({WC_BUTTON, "Digital", Page::kDigitalGroupId, kVisible | BS_GROUPBOX, 0, 4, 4, 64, 24});
  items.push_back({WC_BUTTON, "On", Page::kDigitalOnId, kCheck, 0, 8, 16, 40, 10});
  items.push_back({WC_BUTTON, "Labels", Page::kLabelsGroupId, kVisible | BS_GROUPBOX, 0, 4, 32, 64, 24});
  items.push_back({WC_BUTTON, "On", Page::kLabelsOnId, kCheck, 0, 8, 44, 40, 10});
  items.push_back({WC_BUTTON, "Separate", Page::kSeparateGroupId, kVisible | BS_GROUPBOX, 0, 4, 60, 64, 56});
  items.push_back({WC_BUTTON, "Auto Resize", Page::kAutoResizeId, kCheck, 0, 8, 72, 56, 10});
  // These captions are placeholders: OnInitDialog replaces them with the names of the first and
  // last channel when a pod is installed.
  items.push_back({WC_BUTTON, "DN\n  |\nD0", Page::kOrderDownId, kDrawn | BS_MULTILINE, 0, 12, 84, 20, 28});
  items.push_back({WC_BUTTON, "D0\n  |\nDN", Page::kOrderUpId, kDrawn | BS_MULTILINE, 0, 40, 84, 20, 28});
  items.push_back({WC_BUTTON, "Size", Page::kSizeGroupId, kVisible | BS_GROUPBOX, 0, 4, 120, 64, 44});
  // WS_GROUP opens the radio group that "Medium" and "Large" belong to. Only this first button has
  // a row in the control table, so the other two must follow it directly.
  items.push_back({WC_BUTTON, "Small", Page::kSizeId, kRadio | WS_GROUP | WS_TABSTOP, 0, 8, 131, 50, 10});
  items.push_back({WC_BUTTON, "Medium", 25855, kRadio, 0, 8, 141, 50, 10});
  items.push_back({WC_BUTTON, "Large", 25856, kRadio, 0, 8, 151, 50, 10});
  static const char* const kPodTitles[] = {"D7-0", "D15-8"};
  for (int32_t pod = 0; pod < kDigTemplatePods; ++pod) {
    const int32_t x = PodColumnX(pod);
    items.push_back({WC_BUTTON, kPodTitles[pod], Page::kPodGroupIds[pod], kVisible | BS_GROUPBOX, 0,
                     x, 4, 88, 160});
    items.push_back({WC_BUTTON, "On", Page::kPodOnIds[pod], kCheck | WS_GROUP, 0, x + 4, 16, 26, 10});
    items.push_back({WC_STATIC, "Labels", Page::kLabelsTitleIds[pod], kVisible, 0, x + 32, 17, 40, 8});
    for (int32_t k = 0; k < kDigPodBits; ++k) {
      // The highest bit is on top: bit 7 gets y = 35 and bit 0 gets 35 + 16 * 7 = 147.
      const int32_t y = 35 + 16 * (kDigPodBits - 1 - k);
      const std::string name = "D" + std::to_string(kDigPodBits * pod + k);
      // Item ids run on from the pod's first id, so each pod needs eight consecutive ids for its
      // boxes and eight for its label lists. The constructor counts them in the same way.
      items.push_back({WC_BUTTON, name, Page::kFirstChannelIds[pod] + k, kCheck, 0, x + 4, y + 1, 28, 10});
      items.push_back({WC_COMBOBOX, "", Page::kFirstLabelIds[pod] + k, kCombo, 0, x + 32, y, 52,
                       kLabelComboHeight});
    }
  }
  AddPageButtons(t, 256);
  return t;
}

ui::DialogTemplate ThresholdTemplate() {
  ui::DialogTemplate t = PageFrame(234, 135, "Threshold");
  // The pods' threshold controls add their own items at the given corners; the page itself adds
  // the probe skew and the standard buttons.
  cPodThresholdControls::AddTemplateItems(t, {POINT{84, 4}, POINT{4, 4}, POINT{156, 68},
                                              POINT{76, 68}});
  t.items.push_back({WC_BUTTON, "Probe Skew", CDigThreshDlg::kSkewGroupId, kVisible | BS_GROUPBOX,
                     0, 4, 72, 156, 34});
  t.items.push_back({WC_EDIT, "", CDigThreshDlg::kSkewId,
                     kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 43, 85, 79, 14});
  AddPageButtons(t, 164);
  return t;
}

// The bit-order row: box m from the left (m = 0 is D15) in four groups of four.
int32_t OrderBoxX(int32_t channel) {
  // Channel 15 gives m = 0 and x = 78; channel 11 gives m = 4 and starts the second group at 78 +
  // 44 = 122; channel 0 gives m = 15 and x = 78 + 132 + 27 = 237.
  const int32_t m = CDigBusDlg::kOrderBoxes - 1 - channel;
  return 78 + (m / 4) * 44 + (m % 4) * 9;
}

ui::DialogTemplate BusTemplate(const CDigBusDlg& page) {
  using Page = CDigBusDlg;
  // The page is needed here for its bus number and the ids derived from it. Ids taken from the
  // page's methods differ between the two buses, while the constants of the class are the same on
  // both pages.
  const int32_t b = page.Bus();
  const std::string busName = "Bus " + std::to_string(b);
  ui::DialogTemplate t = PageFrame(296, 165, b == 1 ? "Bus 1" : "Bus 2");
  auto& items = t.items;
  items.push_back({WC_BUTTON, busName, page.GroupId(), kVisible | BS_GROUPBOX, 0, 4, 4, 64, 24});
  items.push_back({WC_BUTTON, "On", page.OnId(), kCheck, 0, 8, 16, 28, 10});
  items.push_back({WC_BUTTON, "Clear", page.ClearId(), kDrawn, 0, 40, 11, 24, 14});
  items.push_back({WC_STATIC, "Label", page.LabelTitleId(), kVisible, 0, 4, 31, 40, 8});
  items.push_back({WC_COMBOBOX, "", page.LabelId(), kCombo, 0, 4, 40, 56, kLabelComboHeight});
  items.push_back({WC_BUTTON, "State Clock", page.ClockGroupId(), kVisible | BS_GROUPBOX, 0, 4, 56, 64, 60});
  items.push_back({WC_COMBOBOX, "", page.ClockId(), kCombo, 0, 8, 68, 56, kComboHeight});
  // "R" opens the radio group and carries the bus's own id; "F" and "B" follow it without WS_GROUP
  // to stay in the same group.
  items.push_back({WC_BUTTON, "R", page.EdgeId(), kRadio | WS_GROUP | WS_TABSTOP, 0, 8, 84, 24, 10});
  items.push_back({WC_BUTTON, "F", Page::kEdgeMemberIds[0], kRadio, 0, 8, 94, 24, 10});
  items.push_back({WC_BUTTON, "B", Page::kEdgeMemberIds[1], kRadio, 0, 8, 104, 24, 10});
  items.push_back({WC_STATIC, "Read Out", page.ReadOutTitleId(), kVisible, 0, 4, 119, 40, 8});
  items.push_back({WC_COMBOBOX, "", page.ReadOutId(), kCombo | WS_GROUP, 0, 4, 128, 56, kComboHeight});
  static const char* const kPodTitles[] = {"D7-0", "D15-8"};
  for (int32_t pod = 0; pod < kDigTemplatePods; ++pod) {
    const int32_t x = PodColumnX(pod);
    items.push_back({WC_BUTTON, kPodTitles[pod], Page::kPodGroupIds[pod], kVisible | BS_GROUPBOX, 0,
                     x, 4, 88, 136});
    for (int32_t k = 0; k < kDigPodBits; ++k) {
      const int32_t c = kDigPodBits * pod + k;
      // As on the Enable page the highest bit is on top, here from y = 16 for bit 7 down to 128
      // for bit 0.
      const int32_t y = 16 + 16 * (kDigPodBits - 1 - k);
      items.push_back({WC_BUTTON, "D" + std::to_string(c), page.ChannelId(c), kCheck | WS_GROUP, 0,
                       x + 4, y, 28, 10});
      // The colon and the label beside it are placeholders for the page to fill; the glyph for the
      // colon is set in OnInitDialog.
      items.push_back({WC_STATIC, ":", Page::kFirstColonId + c, kVisible, 0, x + 32, y + 1, 6, 8});
      items.push_back({WC_STATIC, "", Page::kFirstLabelIds[pod] + k, kVisible, 0, x + 40, y + 1, 44, 8});
    }
  }
  items.push_back({WC_BUTTON, "", page.FrameId(), kVisible | BS_GROUPBOX, 0, 52, 140, 220, 24});
  items.push_back({WC_STATIC, "MSB", Page::kMsbId, kVisible, 0, 56, 154, 18, 8});
  items.push_back({WC_STATIC, "LSB", Page::kLsbId, kVisible, 0, 254, 154, 16, 8});
  static const char* const kEndTexts[] = {"D0", "D7", "D8", "D15"};
  static const int32_t kEndChannels[] = {0, 7, 8, 15};
  // The titles mark both ends of each pod in the bit-order row, two units left of their boxes: D15
  // at 76, D8 at 147, D7 at 164 and D0 at 235.
  for (int32_t k = 0; k < 4; ++k)
    items.push_back({WC_STATIC, kEndTexts[k], Page::kEndLabelIds[k], kVisible, 0,
                     OrderBoxX(kEndChannels[k]) - 2, 145, 14, 8});
  // The boxes have no caption; what each one stands for shows only from its place in the row and
  // the titles above it.
  for (int32_t c = 0; c < Page::kOrderBoxes; ++c)
    items.push_back({WC_BUTTON, "", Page::kFirstOrderBoxId + c, kCheck | WS_GROUP, 0, OrderBoxX(c),
                     154, 9, 8});
  AddPageButtons(t, 256);
  return t;
}

}  // namespace dig_setup_pages

// ---- Enable

CDigPlaceDlg::CDigPlaceDlg(CScopePropSheet* sheet) : CScopePropPage(kDigEnablePageId, sheet) {
  SetTemplate(dig_setup_pages::EnableTemplate());
  SetTabCaption("Enable");
  // Each row ties a member control to its template item, so an id used here must also be in
  // EnableTemplate.
  rows_ = {{&digitalGroup_, kDigitalGroupId, 0},   {&digitalOn_, kDigitalOnId, 1},
           {&labelsGroup_, kLabelsGroupId, 0},     {&labelsOn_, kLabelsOnId, 1},
           {&separateGroup_, kSeparateGroupId, 0}, {&autoResize_, kAutoResizeId, 1},
           {&orderDown_, kOrderDownId, 1},         {&orderUp_, kOrderUpId, 1},
           {&sizeGroup_, kSizeGroupId, 0},         {&size_, kSizeId, 1}};
  for (int32_t pod = 0; pod < kDigTemplatePods; ++pod) {
    const auto p = static_cast<size_t>(pod);
    rows_.push_back({&labelsTitles_[p], kLabelsTitleIds[pod], 0});
    rows_.push_back({&podGroups_[p], kPodGroupIds[pod], 0});
    rows_.push_back({&podOn_[p], kPodOnIds[pod], 1});
    for (int32_t k = 0; k < kDigPodBits; ++k) {
      // channels_ and labels_ are indexed by channel number across the pods: bit 3 of the second
      // pod is 8 * 1 + 3 = 11.
      const auto c = static_cast<size_t>(kDigPodBits * pod + k);
      rows_.push_back({&channels_[c], kFirstChannelIds[pod] + k, 1});
      rows_.push_back({&labels_[c], kFirstLabelIds[pod] + k, 1});
    }
  }
  rows_.push_back({});
  // The pointer is taken after the last push_back, because a further one could move the rows to
  // other storage.
  SetControlTable(rows_.data());
  SetDefaultPosition(dig_setup_pages::kPageX, dig_setup_pages::kPageY);
}

BOOL CDigPlaceDlg::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  digitalGroup_.EnableHighlight(0);
  digitalGroup_.SetBkColor(kDigitalTitleBack, true);
  digitalGroup_.SetTextColor(kDigitalTitleText);
  // The loop below stops at the number of pods the template has places for, even when more are
  // reported.
  const int32_t pods = InstalledPodCount();
  for (int32_t pod = 0; pod < std::min(pods, kDigTemplatePods); ++pod) {
    ShowPodTitle(podGroups_[static_cast<size_t>(pod)], pod);
    for (int32_t k = 0; k < kDigPodBits; ++k)
      Channel(kDigPodBits * pod + k).SetText(DigitalChannelCaption(kDigPodBits * pod + k));
  }
  // Without a pod there is no last channel: the index would be 8 * 0 - 1 = -1, so the placeholder
  // captions stay.
  if (pods > 0) {
    const std::string first = DigitalChannelCaption(0);
    // With two pods this is channel 8 * 2 - 1 = 15.
    const std::string last = DigitalChannelCaption(kDigPodBits * pods - 1);
    // The captions read from top to bottom: this button puts the first channel on top, the other
    // one the last.
    orderUp_.SetText(first + "\n|\n" + last);
    orderDown_.SetText(last + "\n|\n" + first);
  }
  OnControlChanged(nullptr);
  return TRUE;
}

// ---- Threshold

CDigThreshDlg::CDigThreshDlg(CScopePropSheet* sheet) : CScopePropPage(kDigThresholdPageId, sheet) {
  SetTemplate(dig_setup_pages::ThresholdTemplate());
  SetTabCaption("Threshold");
  // The pods' rows go in first, then the skew and the closing empty row; the order of the calls is
  // the order of the table.
  pods_.AddRows(rows_);
  rows_.push_back({&skewGroup_, kSkewGroupId, 0});
  rows_.push_back({&skew_, kSkewId, 1});
  rows_.push_back({});
  SetControlTable(rows_.data());
  SetDefaultPosition(dig_setup_pages::kPageX, dig_setup_pages::kPageY);
}

BOOL CDigThreshDlg::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  // The pods are fitted to the instrument before the first update, which works on the same pod
  // count.
  pods_.ShowPods(InstalledPodCount());
  OnControlChanged(nullptr);
  return TRUE;
}

// The changed control makes no difference here: each call updates all pods and works out the skew
// field's colours again.
void CDigThreshDlg::OnControlChanged(CScopeCtrl*) {
  pods_.UpdatePods(InstalledPodCount());
  // One pod or one bus in mode 3 is enough to highlight the skew field; when none is left, it gets
  // its own colours back.
  const bool shown = AnyDigitalPodMode3() || AnyDigitalBusMode3();
  skew_.SetTextColor(shown ? kDigitalTitleText : dig_setup_pages::kOwnColours);
  skew_.SetBkColor(shown ? kDigitalTitleBack : dig_setup_pages::kOwnColours, true);
}

CScopeCtrl* CDigThreshDlg::GetControlForRecord(sControl* record) {
  return pods_.ControlForRecord(record);
}

// ---- Bus 1 and Bus 2

int32_t CDigBusDlg::GroupId() const { return bus_ == 1 ? 25763 : 25715; }
// Ids of bound controls are made from the record they show: a number in the digital group plus the
// bus, so the On box has record 2 for bus 1 and record 3 for bus 2. Titles and frames have no
// record and take one of two fixed ids. The template and the control rows both ask these methods,
// which keeps them in agreement.
int32_t CDigBusDlg::OnId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 1 + bus_); }
int32_t CDigBusDlg::LabelTitleId() const { return bus_ == 1 ? 25758 : 25860; }
int32_t CDigBusDlg::LabelId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 13 + bus_); }
int32_t CDigBusDlg::ReadOutTitleId() const { return bus_ == 1 ? 25760 : 25861; }
int32_t CDigBusDlg::ReadOutId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 9 + bus_); }
int32_t CDigBusDlg::ClearId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 17 + bus_); }
int32_t CDigBusDlg::ClockGroupId() const { return bus_ == 1 ? 25761 : 26640; }
int32_t CDigBusDlg::ClockId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 37 + bus_); }
int32_t CDigBusDlg::EdgeId() const { return BoundItemId(dig_setup_pages::kDigitalGroup, 41 + bus_); }
int32_t CDigBusDlg::FrameId() const { return bus_ == 1 ? 25857 : 25862; }
int32_t CDigBusDlg::ChannelId(int32_t channel) const {
  // The channel picks the pod's group and the bit, the bus picks one of two runs of eight records.
  // Channel 11 on bus 2 gives group 14 + 1 = 15 and the record 8 + 3 = 11 past the first bus
  // member.
  return BoundItemId(dig_setup_pages::kFirstPodGroup + channel / kDigPodBits,
                     kPodFirstBusMember + kDigPodBits * (bus_ - 1) + channel % kDigPodBits);
}

CDigBusDlg::CDigBusDlg(int32_t templateId, int32_t bus, CScopePropSheet* sheet)
    : CScopePropPage(templateId, sheet), bus_(bus) {
  // bus_ is set in the initialiser list, so the ids the template asks this object for are already
  // those of the right bus.
  SetTemplate(dig_setup_pages::BusTemplate(*this));
  SetTabCaption(bus == 1 ? "Bus 1" : "Bus 2");
  rows_ = {{&group_, GroupId(), 0},           {&busOn_, OnId(), 1},
           {&labelTitle_, LabelTitleId(), 0}, {&label_, LabelId(), 1},
           {&readOutTitle_, ReadOutTitleId(), 0}, {&readOut_, ReadOutId(), 1},
           {&clear_, ClearId(), 1},           {&clockGroup_, ClockGroupId(), 0},
           {&clock_, ClockId(), 1},           {&edge_, EdgeId(), 1}};
  for (int32_t pod = 0; pod < kDigTemplatePods; ++pod)
    rows_.push_back({&podGroups_[static_cast<size_t>(pod)], kPodGroupIds[pod], 0});
  for (int32_t c = 0; c < kOrderBoxes; ++c) {
    const auto k = static_cast<size_t>(c);
    // The box has a record of its own (third value 1), while the label and the colon are plain
    // text that the page fills in.
    rows_.push_back({&channels_[k], ChannelId(c), 1});
    rows_.push_back({&channelLabels_[k], kFirstLabelIds[c / kDigPodBits] + c % kDigPodBits, 0});
    rows_.push_back({&colons_[k], kFirstColonId + c, 0});
  }
  rows_.push_back({&frame_, FrameId(), 0});
  rows_.push_back({&msb_, kMsbId, 0});
  rows_.push_back({&lsb_, kLsbId, 0});
  for (int32_t k = 0; k < 4; ++k) rows_.push_back({&endLabels_[static_cast<size_t>(k)], kEndLabelIds[k], 0});
  // These ids are plain running numbers that name no record; OnInitDialog binds the boxes of the
  // installed pods.
  for (int32_t c = 0; c < kOrderBoxes; ++c)
    rows_.push_back({&orderBoxes_[static_cast<size_t>(c)], kFirstOrderBoxId + c, 1});
  rows_.push_back({});
  SetControlTable(rows_.data());
  SetDefaultPosition(dig_setup_pages::kPageX, dig_setup_pages::kPageY);
}

BOOL CDigBusDlg::OnInitDialog() {
  namespace d = dig_setup_pages;
  CScopePropPage::OnInitDialog();
  // The read-out title and list are hidden here and nothing later in this class shows them again;
  // OnControlChanged only sets the list's colours.
  readOutTitle_.Show(kShowHidden);
  readOut_.Show(kShowHidden);
  group_.EnableHighlight(0);
  group_.SetBkColor(kDigitalTitleBack, true);
  group_.SetTextColor(d::kReadOutColour);
  static const int32_t kEndChannels[] = {0, 7, 8, 15};
  for (int32_t k = 0; k < 4; ++k) {
    CScopeTitle& end = endLabels_[static_cast<size_t>(k)];
    // The real channel name takes the place of the template's fixed text.
    end.SetText(DigitalChannelCaption(kEndChannels[k]));
    end.Show(kShowLive);
    // D0 and D8 are the right-hand ends of their pods, and their titles shift by one along with
    // the boxes below them.
    if (kEndChannels[k] == 0 || kEndChannels[k] == 8) end.MoveBy(1, 0);
  }
  // The row's boxes line up with the boxes above them.
  for (int32_t c : {0, 1, 4, 5, 8, 9, 12, 13}) OrderBox(c).MoveBy(1, 0);
  // Channels beyond this count keep their template texts, and their order boxes are left without a
  // record.
  const int32_t pods = std::min(InstalledPodCount(), kDigTemplatePods);
  const std::string colon(1, d::kColonGlyph);
  for (int32_t pod = 0; pod < pods; ++pod) {
    ShowPodTitle(podGroups_[static_cast<size_t>(pod)], pod);
    for (int32_t k = 0; k < kDigPodBits; ++k) {
      const int32_t c = kDigPodBits * pod + k;
      Channel(c).SetText(DigitalChannelCaption(c));
      colons_[static_cast<size_t>(c)].SetText(colon);
      OrderBox(c).MoveBy(0, 1);
      // The order box gets the very record that ChannelId gives the channel's own box, so both
      // show and change the same membership of the bus. For bus 2, pod 1, bit 3 that is group 15,
      // 11 past the first bus member.
      OrderBox(c).BindControlRecord(
          FindControl(d::kFirstPodGroup + pod, kPodFirstBusMember + kDigPodBits * (bus_ - 1) + k), true);
    }
  }
  OnControlChanged(nullptr);
  return TRUE;
}

void CDigBusDlg::OnControlChanged(CScopeCtrl* changed) {
  // The page counts its bus from 1, the settings functions count from 0.
  const bool shown = IsDigitalBusMode3(bus_ - 1);
  readOut_.SetTextColor(shown ? dig_setup_pages::kReadOutColour : dig_setup_pages::kOwnColours);
  readOut_.SetBkColor(shown ? kDigitalTitleBack : dig_setup_pages::kOwnColours, true);
  // The edge choice has a meaning only with a clock source, and a negative source stands for none.
  // It is looked at on the first pass and when the clock list changes; other changes leave it as
  // it is.
  if (!changed || changed == &clock_)
    edge_.Show(GetBusClockSource(bus_ - 1) >= 0 ? kShowLive : kShowHidden);
}
