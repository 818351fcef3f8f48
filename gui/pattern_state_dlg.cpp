/*
 * Shows the trigger pattern as one image button per source, with hex fields for the whole pattern
 * and for two digital buses. The constructor creates the controls, keeps them in one owned list
 * and builds the control table from it; other methods find them again by id. When the dialog
 * opens, OnInitDialog shows everything for the largest instrument and then hides, moves or
 * relabels what the present one lacks. A button's picture comes from PatternImage by source and
 * value, while a click on a hex field goes through the keypad to the field's setting.
 */
#include "gui/pattern_state_dlg.h"

#include <cstdio>

#include "core/instrument_info.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "gui/alpha_pad.h"
#include "gui/hex_pads.h"
#include "platform/ui/controls.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/digital_pods.h"
#include "settings/settings_bracket.h"

namespace pattern_state_dlg {

using Dlg = CPatnStateDlg;

constexpr int32_t kFirstDigitalSource = 4;
// The same index as channel 4: an instrument with an external trigger channel uses this source for
// that input.
constexpr int32_t kExternalChannel = 3;
// Both are the index of the last source, not a count: 0-19 with digital channels, 0-3 without.
constexpr int32_t kLastSourceOfMixedSignal = 19, kLastSourceOfAnalog = 3;
constexpr int32_t kPatternValues = 6;
constexpr int32_t kHexBuffer = 16;
constexpr int32_t kHexFieldCount = 3;
// Reset Pattern images: high, low, don't care.
constexpr uint32_t kResetImages[] = {780, 787, 792};

// Images by pattern value: channels 1-4, the external input, a digital channel.
constexpr uint32_t kChannelImages[4][kPatternValues] = {{775, 781, 782, 763, 769, 2414},
                                                        {776, 783, 788, 764, 770, 2415},
                                                        {777, 784, 789, 765, 771, 2416},
                                                        {778, 785, 790, 766, 772, 2417}};
constexpr uint32_t kExternalImages[kPatternValues] = {2282, 2279, 2280, 2292, 2291, 2419};
constexpr uint32_t kDigitalImages[kPatternValues] = {779, 786, 791, 767, 773, 2418};

// The x of each source's button (dialog units): channels 1-4, then D0-D15 with D15 leftmost.
int32_t ButtonX(int32_t source) {
  // Steps of 14 units, with 6 more after each group of four digital channels. Channel 3 (source 2)
  // lands at 32, D15 (source 19) at 66, D11 at 66 + 56 + 6 = 128, and D0 (source 4) at 66 + 210 +
  // 18 = 294, which still fits its 14 units into the dialog's 312.
  if (source < kFirstDigitalSource) return 4 + 14 * source;
  const int32_t d = source - kFirstDigitalSource;  // 0-15
  const int32_t fromLeft = 15 - d;
  return 66 + 14 * fromLeft + 6 * (fromLeft / 4);
}

ui::DialogTemplate PatnStateTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW | WS_GROUP;
  const DWORD label = v | WS_GROUP | SS_CENTER;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 312;
  t.cy = 137;
  t.caption = "Pattern/State Trigger Setup";
  t.items = {{WC_BUTTON, "Reset Pattern", Dlg::kResetGroupId, v | BS_GROUPBOX | WS_GROUP, 0, 4, 4, 64, 28},
             {WC_BUTTON, "", Dlg::kSetTo1Id, drawn, 0, 9, 16, 14, 11},
             {WC_BUTTON, "", Dlg::kSetTo0Id, drawn, 0, 29, 16, 14, 11},
             {WC_BUTTON, "", Dlg::kSetToXId, drawn, 0, 49, 16, 14, 11}};
  static const char* const kChannelLabels[4] = {"1", "2", "3", "4"};
  // Static, so the label text still exists after the template is returned. Four bytes hold "D15"
  // and its terminator, and sixteen rows limit kButtonCount to 20.
  static char digitalLabels[16][4];
  for (int32_t s = 0; s < Dlg::kButtonCount; ++s) {
    const char* caption = s < kFirstDigitalSource ? kChannelLabels[s] : digitalLabels[s - kFirstDigitalSource];
    if (s >= kFirstDigitalSource) std::snprintf(digitalLabels[s - kFirstDigitalSource], 4, "D%d", s - kFirstDigitalSource);
    t.items.push_back({WC_STATIC, caption, Dlg::LabelId(s), label, 0, ButtonX(s), 40, 14, 8});
    t.items.push_back({WC_BUTTON, "", Dlg::kFirstPatternId + s, drawn, 0, ButtonX(s), 50, 14, 11});
  }
  const std::vector<ui::DialogItemTemplate> rest = {
      {WC_STATIC, "Pattern in Hex", Dlg::kHexCaptionId, v | WS_GROUP, 0, 4, 70, 46, 8},
      {WC_EDIT, "", Dlg::kHexId, field, 0, 52, 68, 32, 14},
      {WC_BUTTON, "Digital Bus Pattern", Dlg::kBusGroupId, v | BS_GROUPBOX | WS_GROUP, 0, 4, 88, 112, 44},
      {WC_STATIC, "Bus 1 Pattern in Hex", Dlg::kBus1CaptionId, v | WS_GROUP, 0, 10, 100, 66, 8},
      {WC_EDIT, "", Dlg::kBus1HexId, field, 0, 78, 98, 32, 14},
      {WC_STATIC, "Bus 2 Pattern in Hex", Dlg::kBus2CaptionId, v | WS_GROUP, 0, 10, 116, 66, 8},
      {WC_EDIT, "", Dlg::kBus2HexId, field, 0, 78, 114, 32, 14},
      {WC_BUTTON, "Thresholds...", Dlg::kThresholdsId, drawn, 0, 260, 68, 48, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 268, 4, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 268, 20, 23, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 292, 20, 15, 14}};
  t.items.insert(t.items.end(), rest.begin(), rest.end());
  return t;
}

// Plain function with the signature SetDisplayMode takes, so that the buttons can ask for their
// image by source and value.
uint32_t MapPatternImage(int32_t source, int32_t value) { return CPatnStateDlg::PatternImage(source, value); }

int32_t CountOf(const sSignalSet& set) {
  int32_t n = 0;
  for (int32_t i = 0; i < 128; ++i)
    if (set.Contains(i)) ++n;
  return n;
}

}  // namespace pattern_state_dlg

// The ids do not follow the source order: channel 4 has the lowest of the four channel ids, and
// the digital ones count down from 25895 for D0 to 25880 for D15. A source out of range gives 0.
int32_t CPatnStateDlg::LabelId(int32_t source) {
  if (source < 0 || source >= kButtonCount) return 0;
  static constexpr int32_t kChannelLabelIds[4] = {25897, 25898, 25899, 25896};
  return source < pattern_state_dlg::kFirstDigitalSource ? kChannelLabelIds[source]
                                                          : 25895 - (source - pattern_state_dlg::kFirstDigitalSource);
}

// Four signals make one hex digit, rounded up: 8 signals need 2 digits, 17 to 20 need 5, and none
// needs 0.
int32_t CPatnStateDlg::HexDigits(int32_t count) { return count <= 0 ? 0 : (count + 3) / 4; }

std::string CPatnStateDlg::HexPrompt(int32_t digits) {
  if (digits == 1) return "hex pattern (1 digit)";
  return "hex pattern (" + std::to_string(digits) + " digits)";
}

uint32_t CPatnStateDlg::PatternImage(int32_t source, int32_t value) {
  using namespace pattern_state_dlg;
  if (value < 0 || value >= kPatternValues) return 0;
  // Must come before the channel test, which source 3 would pass too: value 0 gives image 2282
  // with an external trigger channel and 778 without. The range check on value above guards the
  // table lookups.
  if (source == kExternalChannel && g_InstrumentInfo.HasExtTriggerChannel()) return kExternalImages[value];
  if (source >= 0 && source < kFirstDigitalSource) return kChannelImages[source][value];
  if (source >= kFirstDigitalSource && source < kSourceCount) return kDigitalImages[value];
  return 0;
}

CPatnStateDlg::CPatnStateDlg() : CScopeDlg(kDialogId, HWND()) {
  using namespace pattern_state_dlg;
  SetTemplate(PatnStateTemplate());
  Add(kResetGroupId, std::make_unique<CScopeGroupTitle>());
  for (int32_t id : {kSetTo1Id, kSetTo0Id, kSetToXId})
    Add(id, std::make_unique<CScopeButton>(CScopeButton::kCaptionFixed));
  for (int32_t s = 0; s < kButtonCount; ++s) {
    Add(LabelId(s), std::make_unique<CScopeTitle>());
    auto button = std::make_unique<CScopeButton>(CScopeButton::kImageFromValue);
    button->SetDisplayMode(CScopeButton::kImageFromValue, s, MapPatternImage);
    Add(kFirstPatternId + s, std::move(button));
  }
  for (int32_t id : {kHexCaptionId, kBus1CaptionId, kBus2CaptionId}) Add(id, std::make_unique<CScopeTitle>());
  Add(kBusGroupId, std::make_unique<CScopeGroupTitle>());
  for (int32_t id : {kHexId, kBus1HexId, kBus2HexId}) Add(id, std::make_unique<CScopeTitle>(1));
  Add(kThresholdsId, std::make_unique<CScopeButton>(CScopeButton::kCaptionFixed));
  std::vector<sDlgCtrlEntry> rows;
  // The rows follow the order in which the controls were added. They hold plain pointers, with
  // ownership staying in items_.
  for (const sItem& item : items_)
    rows.push_back({item.control.get(), item.id,
                    dynamic_cast<CScopeButton*>(item.control.get()) || item.id == kHexId ||
                            item.id == kBus1HexId || item.id == kBus2HexId
                        ? 1
                        : 0});
  // The table is passed as a bare pointer without a length, so an empty row marks its end.
  rows.push_back({});
  SetControlTable(rows.data());
}

// Destroys the controls last to first, the reverse of their creation; a vector's own destructor
// promises no such order.
CPatnStateDlg::~CPatnStateDlg() {
  while (!items_.empty()) items_.pop_back();
}

// The list owns the control and the caller gets a borrowed pointer. It stays valid as the list
// grows, because the control itself does not move.
CScopeCtrl* CPatnStateDlg::Add(int32_t id, std::unique_ptr<CScopeCtrl> control) {
  items_.push_back({id, std::move(control)});
  return items_.back().control.get();
}

CScopeCtrl* CPatnStateDlg::Item(int32_t id) const {
  for (const sItem& item : items_)
    if (item.id == id) return item.control.get();
  return nullptr;
}

// Gives null for a source out of range or a control of another type, so callers test the result
// before use.
CScopeButton* CPatnStateDlg::PatternButton(int32_t source) const {
  return source >= 0 && source < kButtonCount ? dynamic_cast<CScopeButton*>(Item(kFirstPatternId + source)) : nullptr;
}

CScopeTitle* CPatnStateDlg::Label(int32_t source) const { return dynamic_cast<CScopeTitle*>(Item(LabelId(source))); }

BOOL CPatnStateDlg::OnInitDialog() {
  using namespace pattern_state_dlg;
  CScopeDlg::OnInitDialog();
  // Same order as kResetImages: high, low, don't care. The two arrays are matched by index below.
  const int32_t resetIds[] = {kSetTo1Id, kSetTo0Id, kSetToXId};
  for (int32_t k = 0; k < 3; ++k)
    if (auto* b = dynamic_cast<CScopeButton*>(Item(resetIds[k]))) b->SetImage(kResetImages[k]);
  if (auto* b = dynamic_cast<CScopeButton*>(Item(kThresholdsId))) b->SetDialogToOpen(kThresholdsDialogId, 1);
  const bool mixed = g_InstrumentInfo.IsMixedSignal();
  const int32_t last = mixed ? kLastSourceOfMixedSignal : kLastSourceOfAnalog;
  for (int32_t s = 0; s < kButtonCount; ++s) {
    CScopeButton* button = PatternButton(s);
    CScopeTitle* label = Label(s);
    if (s <= last) {
      if (button) {
        button->Show(kShowLive);
        button->UpdateFromRecord();
      }
      if (label) {
        label->Show(kShowLive);
        // Digital labels take the source's current label text; if none is returned, the "D0" to
        // "D15" of the template stays.
        if (s >= kFirstDigitalSource)
          if (const char* text = GetSourceLabel(s, nullptr, false, false)) label->SetText(text);
      }
    } else {
      if (button) button->Show(kShowHidden);
      if (label) label->Show(kShowHidden);
    }
  }
  // Without digital channels the hex fields and the bus group go, the remaining buttons move left,
  // and the dialog shrinks by the same width, so they keep their distance from its right edge. The
  // height lost is that of the bus group plus its margin.
  if (!mixed) {
    for (int32_t id : {kHexCaptionId, kHexId, kBusGroupId, kBus1CaptionId, kBus1HexId, kBus2CaptionId, kBus2HexId})
      if (CScopeCtrl* c = Item(id)) c->Show(kShowHidden);
    if (CScopeCtrl* c = Item(kThresholdsId)) c->MoveBy(-kNoDigitalNarrowing, 0);
    for (int32_t id : {IDOK, 32300, 32301})
      if (CScopeButton* b = StdButton(id)) b->MoveBy(-kNoDigitalNarrowing, 0);
    int32_t busHeight = 0;
    if (CScopeCtrl* bus = Item(kBusGroupId)) {
      const RECT r = bus->GetRect();
      busHeight = r.bottom - r.top;
    }
    GrowDialog(-kNoDigitalNarrowing, -(busHeight + kBusGroupMargin));
  }
  // Has to follow the loop above, which showed sources 0 to 3 on every model. Channel 3 is hidden
  // here, and the place of channel 4 either becomes the external input, labelled "E", or is hidden
  // as well.
  if (g_InstrumentInfo.IsTwoChannel()) {
    if (CScopeButton* b = PatternButton(2)) b->Show(kShowHidden);
    if (CScopeTitle* l = Label(2)) l->Show(kShowHidden);
    if (g_InstrumentInfo.HasExtTriggerChannel()) {
      if (CScopeButton* b = PatternButton(kExternalChannel)) b->SetHelpId(kExternalHelpId, kHelpModeOwn);
      if (CScopeTitle* l = Label(kExternalChannel)) l->SetText("E");
    } else {
      if (CScopeButton* b = PatternButton(kExternalChannel)) b->Show(kShowHidden);
      if (CScopeTitle* l = Label(kExternalChannel)) l->Show(kShowHidden);
    }
  }
  return TRUE;
}

int32_t CPatnStateDlg::EditOnKeypad(char* text, const char* prompt, int32_t maxLength, const char* initial) {
  return AlphaPadEdit(text, prompt, maxLength, initial, 0, kDialogId, kHexAugPadId);
}

// Only the three hex fields react; other controls are ignored. The set of signals behind the field
// decides how many digits may be entered: the trigger-capable sources for the whole pattern, or
// the bus's members. If the members of a bus can't be had, nothing opens.
void CPatnStateDlg::OnControlClicked(CScopeCtrl* control) {
  using namespace pattern_state_dlg;
  if (!control) return;
  sSignalSet set(128);
  if (control == Item(kHexId)) {
    set = g_TriggerCapableSources;
  } else if (control == Item(kBus1HexId) || control == Item(kBus2HexId)) {
    if (!GetBusMembers(control == Item(kBus1HexId) ? 0 : 1, &set)) return;
  } else {
    return;
  }
  // A bus of 8 signals gives 2 digits, the prompt "hex pattern (2 digits)" and a length limit of
  // 3. An empty set gives 0, and then there is nothing to edit.
  const int32_t digits = HexDigits(CountOf(set));
  if (digits == 0) return;
  const std::string prompt = HexPrompt(digits);
  char text[kHexBuffer] = {};
  const std::string current = control->GetText();
  const int32_t ok = EditOnKeypad(text, prompt.c_str(), digits + 1, current.c_str());
  // A zero result from the keypad leaves the setting and the field as they were.
  if (!ok) return;
  ShowUserMessage(0);
  // The setting is written first, so that the field's update from its record below picks up the
  // new value; the commit comes last.
  if (sControl* rec = control->GetControlRecord()) SetControlValue(text, rec);
  control->Redraw();
  control->UpdateFromRecord();
  CommitSettingChange(1);
}
