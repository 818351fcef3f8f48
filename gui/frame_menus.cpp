// The main frame's menu logic: the menu bar, its pruning at start-up, the context menus'
// adjustment and tracking, the item bitmaps, the minimize item, the clock and the mnemonics.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "display/display_manager.h"
#include "gui/main_frame.h"
#include "gui/menu_edit.h"
#include "gui/menu_resources.h"
#include "gui/scope_menu.h"
#include "gui/view_commands.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/ui/menu.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/palette.h"

namespace {

constexpr UINT kMinimizeCommand = 32660;
constexpr const char* kStopAndMinimize = "Stop and &Minimize";
constexpr const char* kMinimize = "&Minimize";
constexpr uint32_t kStopAndMinimizeBitmap = 2409;
constexpr uint32_t kMinimizeBitmap = 2388;
constexpr int32_t kStopBeforeMinId = 35;
constexpr UINT kCreditsCommand = 593;
// High word 2 tells Windows to run an item in answer to WM_MENUCHAR; the low word carries the
// item's position, so position 3 gives 0x20003.
constexpr LRESULT kMenuCharExecute = 0x20000;
constexpr const char* kMainMenuName = "MAIN";
// The menu resources whose commands the adjustment knows by name.
constexpr int32_t kSignalMenu = 653;
constexpr int32_t kSpecificMeasMenu = 2302;
constexpr const char* kSpecificMeasTitle = "Specific Meas";
constexpr UINT kMeasTitleCommand = 32643;
constexpr int32_t kProbeMenu = 2316;

// Command ids and their bitmaps, with the masked flag.
struct sMenuBitmap {
  UINT command;
  uint32_t bitmap;
  int32_t transparent;
};
// Rows are applied in order to whichever menu is being prepared, and several commands may share a
// bitmap (32393, 32394 and 32504 all use 2394). The minimize item has no row because its bitmap
// depends on a preference; SetMinimizeItem handles it.
constexpr sMenuBitmap kMenuBitmaps[] = {
    {57665, 2408, 1}, {57607, 672, 1}, {700, 672, 1}, {697, 2393, 1},
    {32391, 2395, 1}, {32392, 2395, 1}, {32393, 2394, 1}, {32394, 2394, 1}, {32504, 2394, 1},
    {32395, 195, 1}, {32396, 196, 1}, {32397, 543, 1},
    {32429, 391, 1}, {32430, 392, 1}, {32431, 393, 1}, {32432, 394, 1}, {32564, 715, 1},
    {32517, 502, 0}, {32518, 503, 0}, {32519, 504, 0}, {32520, 505, 0}, {32640, 807, 0},
    {32642, 808, 0}, {32521, 383, 0}, {32522, 384, 0}, {32523, 385, 0}, {32524, 386, 0},
    {32501, 548, 0}, {32389, 197, 0}, {32390, 150, 0},
    {32348, 248, 0}, {32349, 249, 0}, {32350, 250, 0}, {32351, 251, 0}, {32352, 252, 0},
    {32353, 253, 0}, {32354, 254, 0}, {32355, 256, 0}, {32358, 257, 0}, {32359, 258, 0},
    {32360, 259, 0},
    {32303, 550, 0}, {32302, 549, 0}, {32340, 112, 0}, {32341, 113, 0}, {32342, 114, 0},
    {32343, 115, 0},
    {32414, 116, 0}, {32415, 117, 0}, {32417, 118, 0}, {32416, 119, 0}, {32614, 696, 0},
    {32356, 246, 0}, {32357, 247, 0},
    {32595, 573, 1},
    {32577, 662, 0}, {32578, 663, 0}, {32579, 664, 0}, {32580, 665, 0}, {32581, 666, 0},
    {32582, 667, 0}, {32304, 551, 0}, {32413, 260, 0}, {32412, 261, 0}, {32424, 262, 0},
    {32411, 263, 0},
    {575, 573, 1},
    {32618, 755, 0}, {32619, 756, 0}, {32632, 2389, 0}, {32633, 2390, 0}, {32620, 750, 0},
    {32621, 754, 0}, {32622, 753, 0}, {32623, 749, 0}, {32624, 752, 0}, {32625, 751, 0},
    {32628, 758, 0}, {32629, 757, 0}, {32631, 750, 0},
};

// Items retitled with a control's current value: group, command, format, control id.
struct sValueTitle {
  // Group and id together find the control whose value is shown; command picks the menu item. The
  // format goes to snprintf with one string argument, so it must hold exactly one %s.
  int32_t group;
  UINT command;
  const char* format;
  int32_t id;
};
constexpr sValueTitle kValueTitles[] = {
    {2, 32479, "A&veraging (%s averages)", 8},
    {2, 32598, "A&veraging (%s averages)", 8},
    {24, 32482, "&Variable (%s)", 1},
};
constexpr size_t kValueTextChars = 128;

// Yields 0, the plain minimize form, when the preference control is not a one-of-N control.
int32_t StopBeforeMin() {
  const sControl* control = FindControl(kPreferenceGroup, kStopBeforeMinId);
  return IsOneOfN(control) ? GetOneOfNValue(control) : 0;
}

// Deletes the commands in [first, last].
void DeleteCommands(HMENU menu, UINT first, UINT last) {
  // Both ends are included: 32662 to 32676 covers 15 commands.
  for (UINT id = first; id <= last; ++id) DeleteCommand(menu, id);
}

}  // namespace

// Rebuilds the item's whole caption from the format, with the control's formatted value and its
// units in place of %s. The command is passed twice to ModifyMenu, first to find the item and then
// as its new id, so the id stays the same. An unknown control or a null menu changes nothing.
void SetMenuTextWithValue(int32_t group, UINT command, HMENU menu, const char* format,
                          int32_t id) {
  const sControl* control = FindControl(group, id);
  if (!control || !menu) return;
  char value[kValueTextChars] = {};
  FormatContinuousValue(control, value, sizeof(value), 0, 0);
  AppendUnits(control, value, sizeof(value));
  char text[kValueTextChars * 2];
  std::snprintf(text, sizeof(text), format, value);
  // Cuts a long caption at kMenuTextLimit characters. A shorter one already ends at snprintf's
  // terminator, and this write lands behind it.
  text[kMenuTextLimit] = '\0';
  ui::ModifyMenu(menu, command, MF_BYCOMMAND | MF_STRING, command, text);
}

// Returns false, with the members untouched, when the resource does not load. currentMenu_ only
// borrows the object that mainMenu_ owns, so whoever replaces mainMenu_ must update both.
bool CMainFrame::CreateMenuBar() {
  const HMENU bar = LoadMenuResource(kMainMenuResource);
  if (!bar) return false;
  mainMenu_ = std::make_unique<CScopeMenu>();
  mainMenu_->Attach(bar);
  ui::SetMenu(hwnd_, bar);
  AttachMenuBitmaps(mainMenu_.get(), HMENU());
  currentMenu_ = mainMenu_.get();
  mainMenu_->MakeBarOwnerDrawn();
  return true;
}

// Knows the single name "MAIN", compared case-sensitively; null, empty or other names give null,
// and so does "MAIN" before the menu bar exists.
CScopeMenu* CMainFrame::GetMenuByName(const char* name) const {
  if (!name || !*name || std::strcmp(name, kMainMenuName) != 0) return nullptr;
  return mainMenu_.get();
}

void CMainFrame::UpdateClockItem() {
  if (mainMenu_) mainMenu_->UpdateClock();
}

// A null menu stands for the main menu, and without one the call does nothing. Caption and bitmap
// are chosen from the same flag so that they change together; any nonzero preference selects the
// stopping form.
void CMainFrame::SetMinimizeItem(int32_t preference, CScopeMenu* menu, HMENU sub) {
  if (!menu) menu = mainMenu_.get();
  if (!menu) return;
  const bool stop = preference != 0;
  menu->SetItemText(kMinimizeCommand, stop ? kStopAndMinimize : kMinimize, sub);
  menu->SetItemBitmap(kMinimizeCommand, stop ? kStopAndMinimizeBitmap : kMinimizeBitmap, 1, sub);
}

void CMainFrame::AttachMenuBitmaps(CScopeMenu* menu, HMENU sub) {
  if (!menu) menu = mainMenu_.get();
  if (!menu) return;
  SetMinimizeItem(StopBeforeMin(), menu, sub);
  for (const sMenuBitmap& b : kMenuBitmaps)
    menu->SetItemBitmap(static_cast<int32_t>(b.command), b.bitmap, b.transparent, sub);
}

// Can be called repeatedly: the block under firstPrune_ runs once, on the first call that finds a
// menu, while the credits item, the minimize caption and the separators are handled on each call.
void CMainFrame::PruneMainMenu() {
  TraceStartupCall("CMainFrame::PruneMainMenu");
  const HMENU menu = mainMenu_ ? mainMenu_->GetSafeHmenu() : HMENU();
  if (!menu) return;
  const sCmdSwitches& options = g_CmdSwitches;
  const bool internal = options.internalMode != 0;
  if (firstPrune_) {
    // These commands are removed for good, so the model and the command-line switches must be
    // known before the first pruning.
    if (g_InstrumentInfo.IsTwoChannel()) {
      DeleteCommand(menu, 32431);
      DeleteCommand(menu, 32432);
    } else {
      DeleteCommand(menu, 32501);
    }
    if (!g_InstrumentInfo.IsMixedSignal()) DeleteCommandWithSeparator(menu, 32564);
    if (!internal) {
      DeleteSubItem(menu, "Utilities", "Internal", true);
      DeleteCommand(menu, 32636);
      DeleteCommand(menu, 32505);
      DeleteCommand(menu, 32612);
    }
    if (!options.maskTest) DeleteCommand(menu, 32583);
    if (!options.eyeMeas) DeleteSubItem(menu, "Measure", "Eye Pattern", false);
    if (!internal) DeleteCommandInSubSubmenu(menu, "Measure", "Time", "2-Source", 32620);
  }
  // Asked on every call, not just the first. Once the item is deleted nothing here puts it back,
  // even if the credits are unlocked later.
  if (!FrameNeighbours().CreditsUnlocked()) DeleteCommand(menu, kCreditsCommand);
  const int32_t stopBeforeMin = StopBeforeMin();
  // The item is rewritten only when the preference differs from the value remembered at the last
  // call. The null menu makes SetMinimizeItem work on the main menu.
  if (stopBeforeMin != rememberedStopBeforeMin_) {
    rememberedStopBeforeMin_ = stopBeforeMin;
    SetMinimizeItem(stopBeforeMin, nullptr, HMENU());
  }
  // Has to follow the deletions, which can leave separators next to each other or at a menu's end.
  RemoveExtraSeparators(menu);
  firstPrune_ = false;
}

// Works in two stages: first the changes for the probe, signal or measurement menu, picked by
// resource id, then those applied to every context menu. It expects the popup itself, not the root
// that holds it, and returns what the separator clean-up returns.
int32_t CMainFrame::AdjustContextMenu(HMENU menu, int32_t resourceId) {
  if (!menu) return 0;
  cFrameNeighbours& n = FrameNeighbours();
  if (resourceId == kProbeMenu) {
    const sProbeMenuFacts probe = n.ProbeMenuFacts();
    if (probe.type != 0 && probe.type != 1) DeleteCommand(menu, 2330);
    if (!probe.autoZero) DeleteCommand(menu, 2392);
    for (int32_t k = 0; k < kConnectAdapterCount; ++k) {
      const UINT command = kConnectAdapterCommands[k];
      const std::string& text = probe.connectTexts[static_cast<size_t>(k)];
      if (!text.empty()) ui::ModifyMenu(menu, command, MF_BYCOMMAND | MF_STRING, command, text.c_str());
      // Item k stays only with at least k + 2 adapters: with 3 adapters, items 0 and 1 stay and
      // item 2 goes.
      if (probe.adapters < k + 2) DeleteCommand(menu, command);
    }
    DeleteCommand(menu, 2328);
  } else if (resourceId == kSignalMenu) {
    const sSignalMenuFacts signal = n.SignalMenuFacts();
    // This changes the item's id as well as its text: afterwards it sends signal.command, and a
    // search for 32525 no longer finds it.
    if (signal.command != 0)
      ui::ModifyMenu(menu, 32525, MF_BYCOMMAND | MF_STRING, signal.command, signal.text.c_str());
    // The index decides what goes: 2 loses nothing here, 12 loses 32562 and 2423, 45 loses 32638
    // and 2423, and -1 or 60 loses 32563, 32562 and 2423.
    const int32_t s = signal.index;
    if (s == -1 || s > 54) {
      DeleteCommand(menu, 32563);
      DeleteCommand(menu, 32562);
    } else if (s >= 4 && s <= 39) {
      DeleteCommand(menu, 32562);
    } else if (s >= 40 && s <= 54) {
      DeleteCommand(menu, 32638);
    }
    if (s < 0 || s > 3) DeleteCommand(menu, 2423);
  } else if (resourceId == kSpecificMeasMenu) {
    const sMeasMenuFacts meas = n.MeasMenuFacts();
    // A negative slot means no particular measurement, so all the items stay.
    if (meas.slot >= 0) {
      if (!meas.customizable) DeleteCommand(menu, 32646);
      if (!meas.sourceChangeable) DeleteCommand(menu, 32647);
      if (!meas.hasThresholds) DeleteCommand(menu, 32648);
      if (!meas.zoomToExtremes) {
        DeleteCommand(menu, 32657);
        DeleteCommand(menu, 32658);
      }
    }
  }
  // Every menu.
  const sCmdSwitches& options = g_CmdSwitches;
  if (g_InstrumentInfo.IsTwoChannel()) {
    for (UINT id : {32494u, 32495u, 32496u, 32431u, 32432u}) DeleteCommand(menu, id);
  } else {
    DeleteCommand(menu, 32502);
    DeleteCommand(menu, 32501);
  }
  if (!g_InstrumentInfo.IsMixedSignal()) {
    DeleteCommandWithSeparator(menu, 32564);
    DeleteCommandWithSeparator(menu, 32661);
    DeleteCommands(menu, 32662, 32676);
  }
  // Done each time a menu is about to open, so the captions show the values of that moment.
  for (const sValueTitle& t : kValueTitles)
    SetMenuTextWithValue(t.group, t.command, menu, t.format, t.id);
  if (!options.maskTest) DeleteCommand(menu, 32583);
  if (!options.eyeMeas) DeleteTopLevelItem(menu, "Eye Pattern");
  if (!options.internalMode) {
    // The paths are one level shorter than in PruneMainMenu, where "Time" lies under "Measure";
    // here the popup is itself the starting level.
    DeleteCommandInSubmenu(menu, "Time", "2-Source", 32620);
    DeleteCommandInSubmenu(menu, "Timing", "2-Source", 32620);
  }
  if (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel())
    DeleteTopLevelItem(menu, "Sampling");
  if (!n.CreditsUnlocked()) DeleteCommand(menu, kCreditsCommand);
  return RemoveExtraSeparators(menu);
}

// Shows the first submenu of the resource, since a popup cannot be tracked through its root.
// Returns 0 outside the graphical interface or when the menu does not load. Without TPM_RETURNCMD
// the choice reaches the owner as WM_COMMAND, and the result only tells success. The local menu
// object must live until tracking ends, because it holds the items' text and bitmaps.
int32_t CMainFrame::TrackContextMenu(int32_t x, int32_t y, int32_t resourceId, HWND owner) {
  if (!HasUiFlags(UI_GRAPHICAL)) return 0;
  if (!owner) owner = hwnd_;
  CScopeMenu menu;
  menu.Attach(LoadMenuResource(resourceId));
  const HMENU sub = menu.GetSafeHmenu() ? ui::GetSubMenu(menu.GetSafeHmenu(), 0) : HMENU();
  if (!sub) return 0;
  AdjustContextMenu(sub, resourceId);
  AttachMenuBitmaps(&menu, sub);
  return ui::TrackPopupMenu(sub, TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

// Differs from TrackContextMenu in picking the submenu by its exact title, in taking the tracking
// flags from the caller and in always using the frame as owner. With TPM_RETURNCMD among the flags
// the result is the chosen command.
int32_t CMainFrame::TrackNamedContextMenu(int32_t x, int32_t y, const char* title,
                                          int32_t resourceId, UINT flags) {
  if (!HasUiFlags(UI_GRAPHICAL) || !title) return 0;
  CScopeMenu menu;
  menu.Attach(LoadMenuResource(resourceId));
  const HMENU root = menu.GetSafeHmenu();
  if (!root) return 0;
  HMENU sub{};
  const int count = ui::GetMenuItemCount(root);
  // Stops at the first match; entries that open no submenu are skipped even if their text is
  // equal.
  for (int i = 0; i < count && !sub; ++i)
    if (ui::GetSubMenu(root, i) &&
        ui::GetMenuStringText(root, static_cast<UINT>(i), MF_BYPOSITION) == title)
      sub = ui::GetSubMenu(root, i);
  if (!sub) return 0;
  // The measurement's own menu is titled with the measurement's name.
  if (std::strcmp(title, kSpecificMeasTitle) == 0) {
    const int32_t slot = FrameNeighbours().MeasMenuFacts().slot;
    // With no slot the title item keeps the text it has in the resource.
    if (slot >= 0) {
      char name[kSlotLabelSize] = "";
      BuildSlotLabel(slot, 1, name);
      // The title item: emphasised, in the colour of the measurement's first source.
      const sMeasurementSlot* placed = GetMeasurementSlot(slot);
      // Falls back to the colour of signal 0 when the slot holds no measurement.
      const RgbColour c =
          g_ScopePalette.GetColor(GetSignalColorIndex(placed ? placed->w.source1 : 0));
      menu.SetItemStyle(static_cast<int32_t>(kMeasTitleCommand), RGB(RgbRed(c), RgbGreen(c), RgbBlue(c)),
                        name, 1, sub);
    }
  }
  AdjustContextMenu(sub, resourceId);
  AttachMenuBitmaps(&menu, sub);
  return ui::TrackPopupMenu(sub, flags, x, y, 0, hwnd_, nullptr);
}

// Answers a typed menu character: the first item whose mnemonic matches, ignoring case, is run by
// position; 0 leaves the key unhandled. Typing m with "Stop and &Minimize" at position 4 returns
// 0x20004.
LRESULT CMainFrame::OnMenuChar(char ch, HMENU menu) const {
  if (!menu || !mainMenu_) return 0;
  const int count = ui::GetMenuItemCount(menu);
  // The cast matters because toupper is undefined for negative values, which a signed char gives
  // for characters above 127.
  const int typed = std::toupper(static_cast<unsigned char>(ch));
  for (int i = 0; i < count; ++i) {
    // Only owner-drawn items count: their text lives in the menu object.
    if (!ui::GetMenuStringText(menu, static_cast<UINT>(i), MF_BYPOSITION).empty()) continue;
    const std::string text = CScopeMenu::OwnerDrawnText(menu, i);
    // Comparing k + 1 with the size keeps text[k + 1] in range and copes with an empty text, where
    // size() - 1 would wrap around.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
      if (text[k] != '&') continue;
      // A doubled ampersand is a literal one, so both are stepped over: in "A&&B &C" the mnemonic
      // is C.
      if (text[k + 1] == '&') {
        ++k;
        continue;
      }
      if (std::toupper(static_cast<unsigned char>(text[k + 1])) == typed)
        return kMenuCharExecute + i;
      // Only the first single ampersand counts; when its letter does not match, the search moves
      // on to the next item.
      break;
    }
  }
  return 0;
}
