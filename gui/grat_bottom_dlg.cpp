/*
 * Builds the bottom bar from a template and a control table, binds its controls to settings
 * records and places them for the interface mode. Initialisation takes over the run state and
 * trigger source shown at that moment, then binds, styles and places in that order. Later trigger
 * changes end in SetTriggerIcon, which settles icon, level record and visibility together, while a
 * change of the delayed sweep rebinds the time fields and opens or closes the middle bar.
 * Horizontal and vertical placement are separate passes that each leave the other coordinate
 * alone. The free functions at the end reach the open bar through the dialog manager.
 */
#include "gui/grat_bottom_dlg.h"

#include <iterator>

#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/frame_layout.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_middle_dlg.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/timebase.h"

namespace {

using BottomDlg = CGratBottomDlg;

constexpr int32_t kBottomDefaultX = 5;
constexpr int32_t kBottomDefaultY = 450;
constexpr int32_t kBottomShowReadOnly = 2;
// The run actions: run, stop and clear display.
constexpr int32_t kRunAction = 0;
constexpr int32_t kStopAction = 1;
constexpr int32_t kClearAction = 4;
// Channel k's records are in group 9 + k: 0 display on/off, 17 trigger level, 20 second level.
constexpr int32_t kFirstChannelGroup = 9;
constexpr int32_t kChannelDisplayId = 0;
constexpr int32_t kChannelLevelId = 17;
constexpr int32_t kChannelSecondLevelId = 20;
constexpr int32_t kExternalLevelGroup = 3;
constexpr int32_t kExternalLevelId = 104;
constexpr int32_t kChannels = 4;
// Digital inputs are numbered straight after the four channels, so source 4 is the first of 32.
constexpr int32_t kFirstDigitalSource = 4;
constexpr int32_t kLastDigitalSource = 35;
constexpr int32_t kLevelBkColour = 32;
constexpr int32_t kFieldTextColour = 53;
constexpr int32_t kTabTextColour = 35;
constexpr int32_t kBottomTabBkColour = 39;
constexpr int32_t kMiddleBarCloseCode = 2;
constexpr int32_t kBrightnessOpenMode = 2;
constexpr int32_t kSetupOpenMode = 1;
// Source codes of the trigger settings.
constexpr int32_t kCodeExternal = 12;
constexpr int32_t kCodeLine = 13;
constexpr int32_t kCodeDigital = 14;
constexpr int32_t kFirstVariantTwoCode = 4;
constexpr int32_t kFirstVariantOneCode = 8;

// The trigger icon table: channels 1-4, digital, and "not present" (also 36, 37 and others).
constexpr uint32_t kIconTable[6][3] = {{205, 632, 628}, {207, 633, 629}, {209, 634, 630},
                                       {211, 635, 631}, {2296, 2297, 2298}, {150, 637, 636}};
constexpr int32_t kDigitalRow = 4;
constexpr int32_t kNotPresentRow = 5;

// Horizontal placement: front panel, graphical, graphical with the measurement toolbar.
struct sColumnX {
  int32_t id;
  int32_t x[kBarColumns];
};
// The measurement toolbar's column shifts what stands right of the brightness button by 25 or 50
// pixels to the left: the scale field goes from 199 to 174, the level field from 497 to 447.
constexpr sColumnX kPlaceX[] = {
    {BottomDlg::kRunId, {kBarParked, 44, 44}},          {BottomDlg::kStopId, {kBarParked, 62, 62}},
    {BottomDlg::kClearId, {kBarParked, 80, 80}},        {BottomDlg::kPrintId, {kBarParked, 98, 98}},
    {BottomDlg::kBrightnessId, {kBarParked, 116, 116}}, {BottomDlg::kSetupHorizontalId, {kBarParked, 179, 154}},
    {BottomDlg::kSetupTriggerId, {kBarParked, 477, 427}}, {BottomDlg::kScaleId, {229, 199, 174}},
    {BottomDlg::kPositionId, {316, 316, 291}},          {BottomDlg::kLevelId, {517, 497, 447}},
    {BottomDlg::kDigitalTextId, {517, 497, 447}},       {BottomDlg::kRunPictureId, {64, kBarParked, kBarParked}},
    {BottomDlg::kStopPictureId, {80, kBarParked, kBarParked}},
    {BottomDlg::kRunPicture2Id, {62, kBarParked, kBarParked}},
    {BottomDlg::kStopPicture2Id, {78, kBarParked, kBarParked}},
    {BottomDlg::kTriggerPictureId, {502, kBarParked, kBarParked}},
    {BottomDlg::kLeftRefId, {2, 2, 2}},                 {BottomDlg::kCenterRefId, {300, 300, 275}},
    {BottomDlg::kRightRefId, {600, 600, 550}},
    {BottomDlg::kTopTabsId, {2, 2, 2}},                 {BottomDlg::kBottomTabsId, {2, 2, 2}},
};
// Beside its arrows (or their place) the level field is this much wider than its resource, so that a level
// and its unit show whole in our font; the trigger button or picture and the field stand 20 pixels
// further left than the resource puts them, clear of the right reference button.
constexpr int32_t kLevelFieldWidening = 20;
// Vertical placement with the tabs on top (the top row shown), and with the tabs below or none.
struct sRowY {
  int32_t id;
  int32_t y[2];
};
// A tab row on top pushes the controls down by 18 pixels, for instance run from 3 to 21. The two
// tab rows themselves have the same y in both columns, since showing and hiding decides which one
// is seen.
constexpr sRowY kPlaceY[] = {
    {BottomDlg::kRunId, {21, 3}},           {BottomDlg::kStopId, {21, 3}},
    {BottomDlg::kClearId, {21, 3}},         {BottomDlg::kPrintId, {21, 3}},
    {BottomDlg::kBrightnessId, {21, 3}},    {BottomDlg::kSetupHorizontalId, {21, 3}},
    {BottomDlg::kSetupTriggerId, {21, 3}},  {BottomDlg::kScaleId, {20, 2}},
    {BottomDlg::kPositionId, {20, 2}},      {BottomDlg::kLevelId, {20, 2}},
    {BottomDlg::kDigitalTextId, {25, 7}},   {BottomDlg::kRunPictureId, {22, 4}},
    {BottomDlg::kStopPictureId, {22, 4}},   {BottomDlg::kRunPicture2Id, {21, 3}},
    {BottomDlg::kStopPicture2Id, {21, 3}},  {BottomDlg::kTriggerPictureId, {23, 5}},
    {BottomDlg::kLeftRefId, {20, 2}},       {BottomDlg::kCenterRefId, {20, 2}},
    {BottomDlg::kRightRefId, {20, 2}},      {BottomDlg::kTopTabsId, {-2, -2}},
    {BottomDlg::kBottomTabsId, {26, 26}},
};
// The Print button lifts the pointer above the bar by this much more than its height.
constexpr LONG kPrintPointerLift = 2;
// Without tab rows the bar is this much shorter.
constexpr int32_t kTabRowHeight = 17;

ui::DialogTemplate BottomTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | BS_OWNERDRAW;
  const DWORD field = v | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.style = DS_MODALFRAME;
  t.cx = 380;
  t.cy = 27;
  t.items = {
      {WC_BUTTON, "", BottomDlg::kRunId, drawn, 0, 29, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kStopId, drawn, 0, 41, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kClearId, drawn, 0, 53, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kPrintId, drawn, 0, 65, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kBrightnessId, drawn, 0, 77, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kSetupHorizontalId, drawn, 0, 119, 2, 11, 10},
      {WC_BUTTON, "", BottomDlg::kSetupTriggerId, drawn, 0, 331, 2, 11, 10},
      {WC_EDIT, "", BottomDlg::kScaleId, field, 0, 133, 1, 64, 12},
      {WC_EDIT, "", BottomDlg::kPositionId, field, 0, 210, 1, 95, 12},
      {WC_EDIT, "", BottomDlg::kLevelId, field, 0, 344, 1, 36, 12},
      {WC_STATIC, "digital XX", BottomDlg::kDigitalTextId, v, 0, 344, 4, 36, 8},
      {WC_STATIC, "", BottomDlg::kRunPictureId, v, 0, 42, 2, 8, 8},
      {WC_STATIC, "", BottomDlg::kStopPictureId, v, 0, 53, 2, 8, 8},
      {WC_STATIC, "", BottomDlg::kRunPicture2Id, v, 0, 41, 2, 8, 8},
      {WC_STATIC, "", BottomDlg::kStopPicture2Id, v, 0, 52, 2, 8, 8},
      {WC_STATIC, "", BottomDlg::kTriggerPictureId, v, 0, 348, 3, 8, 8},
      {WC_BUTTON, "", BottomDlg::kLeftRefId, drawn, 0, 1, 1, 5, 6},
      {WC_BUTTON, "", BottomDlg::kCenterRefId, drawn, 0, 200, 1, 5, 6},
      {WC_BUTTON, "", BottomDlg::kRightRefId, drawn, 0, 370, 1, 5, 6},
      {WC_TABCONTROL, "", BottomDlg::kTopTabsId, v, 0, 1, -1, 376, 11},
      {WC_TABCONTROL, "", BottomDlg::kBottomTabsId, v, 0, 1, 16, 376, 11},
  };
  return t;
}

constexpr sDlgTabEntry kTips[] = {
    {BottomDlg::kRunId, "Run"},
    {BottomDlg::kStopId, "Stop"},
    {BottomDlg::kClearId, "Clear Display"},
    {BottomDlg::kPrintId, "Print"},
    {BottomDlg::kBrightnessId, "Waveform Brightness"},
    {BottomDlg::kSetupHorizontalId, "Setup Horizontal"},
    {BottomDlg::kSetupTriggerId, "Setup Trigger"},
    {BottomDlg::kLeftRefId, "Left Reference"},
    {BottomDlg::kCenterRefId, "Center Reference"},
    {BottomDlg::kRightRefId, "Right Reference"},
    {}};

// The tests run from cheap to costly and stop at the first failure: on a two-channel instrument
// source 2 is refused by the count, before the display record in group 11 is read.
bool ChannelPresentAndOn(int32_t source) {
  return source >= 0 && source < kChannels && source < g_InstrumentInfo.GetAnalogChannelCount() &&
         GetControlInt(kFirstChannelGroup + source, kChannelDisplayId) != 0;
}

}  // namespace

CGratBottomDlg::CGratBottomDlg(HWND parent)
    : CScopeDlg(kGratBottomDialogId, parent),
      run_(0), stop_(0), clear_(0), print_(0), brightness_(0), setupHorizontal_(0),
      setupTrigger_(0), leftRef_(0), centerRef_(0), rightRef_(0),
      scale_(5), position_(5 | CScopeContinuous::kMiddleButtonStyle), level_(5),
      runPicture_(kRunImage), runPicture2_(kRunImage), stopPicture_(kStopImage),
      stopPicture2_(kStopImage), triggerPicture_(kNoTriggerImage), topTabs_(0), bottomTabs_(1) {
  SetTemplate(BottomTemplate(), false);
  // The rows point at members of this object. PlaceForMode and Reposition find controls by walking
  // this table, so a control missing from it is not moved, even if the placement tables list its
  // id.
  const sDlgCtrlEntry rows[] = {
      {&run_, kRunId, 1},          {&stop_, kStopId, 1},
      {&clear_, kClearId, 1},      {&print_, kPrintId, 1},
      {&brightness_, kBrightnessId, 1}, {&setupHorizontal_, kSetupHorizontalId, 1},
      {&setupTrigger_, kSetupTriggerId, 1}, {&scale_, kScaleId, 1},
      {&position_, kPositionId, 1}, {&level_, kLevelId, 1},
      {&digitalText_, kDigitalTextId, 0}, {&runPicture_, kRunPictureId, 0},
      {&stopPicture_, kStopPictureId, 0}, {&runPicture2_, kRunPicture2Id, 0},
      {&stopPicture2_, kStopPicture2Id, 0}, {&triggerPicture_, kTriggerPictureId, 0},
      {&leftRef_, kLeftRefId, 1},  {&centerRef_, kCenterRefId, 1},
      {&rightRef_, kRightRefId, 1}, {&topTabs_, kTopTabsId, 0},
      {&bottomTabs_, kBottomTabsId, 0}, {}};
  SetControlTable(rows);
  SetDefaultPosition(kBottomDefaultX, kBottomDefaultY);
}

// Matches the ids of existing windows, so before the windows are created, or for an id that is
// none of these buttons, the answer is the run button.
CScopeButton& CGratBottomDlg::Button(int32_t id) {
  for (CScopeButton* b : {&run_, &stop_, &clear_, &print_, &brightness_, &setupHorizontal_,
                          &setupTrigger_, &leftRef_, &centerRef_, &rightRef_})
    if (b->Hwnd() && ui::GetDlgCtrlID(b->Hwnd()) == id) return *b;
  return run_;
}

// Works from the id alone and needs no window; an id not listed gives the trigger picture.
CScopePicture& CGratBottomDlg::Picture(int32_t id) {
  switch (id) {
    case kRunPictureId: return runPicture_;
    case kStopPictureId: return stopPicture_;
    case kRunPicture2Id: return runPicture2_;
    case kStopPicture2Id: return stopPicture2_;
    default: return triggerPicture_;
  }
}

BOOL CGratBottomDlg::OnInitDialog() {
  SetToolTipTable(kTips);
  CScopeDlg::OnInitDialog();
  InitControls();
  // Both rectangles start as the window's own. barRect_ stands for the bar at full height, tab row
  // included, and appliedRect_ for what the window has now, so the Reposition at the end moves the
  // window just when its result differs.
  barRect_ = GetDialogRect();
  appliedRect_ = barRect_;
  const struct {
    CScopeButton* button;
    uint32_t image;
    int32_t action;
  } keys[] = {{&run_, kRunImage, kRunAction},
              {&stop_, kStopImage, kStopAction},
              {&clear_, kClearImage, kClearAction}};
  for (const auto& k : keys) k.button->SetImage(k.image, 1);
  print_.SetImage(kPrintImage, 1);
  brightness_.SetImage(kBrightnessImage, 1);
  brightness_.SetDialogToOpen(kBrightnessDialog, kBrightnessOpenMode, 1);
  CScopeButton* const group[] = {&run_, &stop_, nullptr};
  CScopeButton::GroupButtons(group);
  setupHorizontal_.SetImage(kHorizontalImage);
  setupHorizontal_.SetDialogToOpen(kHorizontalDialog, kSetupOpenMode, 1);
  // A first face; SetTriggerIcon, reached through BindRecords below, replaces it with the one for
  // the current source.
  setupTrigger_.SetImage(kNoTriggerImage);
  setupTrigger_.SetDialogToOpen(kTriggerDialog, kSetupOpenMode, 1);
  triggerPicture_.MoveBy(0, -1);
  for (CScopeContinuous* f : {&scale_, &position_}) {
    f->SetTextColor(kFieldTextColour);
    f->SetBkColor(kLevelBkColour, true);
  }
  scale_.SetArrowImages(kScaleArrowLeft, kScaleArrowRight);
  level_.SetBkColor(kLevelBkColour, true);
  // Left, center and right get the values 0, 1 and 2. BindRecords ties all three to the same
  // reference record, so the value is what tells them apart.
  int32_t value = 0;
  for (CScopeButton* b : {&leftRef_, &centerRef_, &rightRef_}) {
    b->SetBitmaps(kRefNormalImage, kRefAltImage, 1);
    b->SetValue(value++);
  }
  topTabs_.SetTextColor(kTabTextColour);
  topTabs_.SetBkColor(kLevelBkColour, true);
  bottomTabs_.SetTextColor(kTabTextColour);
  bottomTabs_.SetBkColor(kBottomTabBkColour, true);
  // What the instrument showed while the bar was closed.
  ShowRunStopState(GetShownRunStopState());
  // Stored directly, without SetTriggerIcon, because BindRecords and ApplyFrontPanelStyle both
  // finish by calling it with these two members. They must therefore be set before those calls, or
  // the bar would come up with the icon and level of channel 1.
  source_ = GetShownTriggerSource();
  variant_ = GetShownTriggerVariant();
  BindRecords();
  UpdateCompanionDialogs();
  ApplyFrontPanelStyle();
  PlaceForMode();
  Reposition();
  return TRUE;
}

void CGratBottomDlg::OnControlChanged(CScopeCtrl* changed) {
  if (changed) return;
  // A window shown again shows what the instrument showed while it was hidden.
  ShowRunStopState(GetShownRunStopState());
  SetTriggerIcon(GetShownTriggerSource(), GetShownTriggerVariant());
}

void CGratBottomDlg::BindRecords() {
  const struct {
    CScopeButton* button;
    int32_t action;
  } keys[] = {{&run_, kRunAction}, {&stop_, kStopAction}, {&clear_, kClearAction}};
  for (const auto& k : keys) k.button->BindControlRecord(FindControl(kGroupRunActions, k.action), false);
  for (CScopeButton* b : {&leftRef_, &centerRef_, &rightRef_})
    b->BindControlRecord(FindControl(kGroupTimebase, kTbReference), true);
  // The sweep state is applied when it has changed or while the scale field has no record. The
  // second test matters on the first call: delayed_ starts at 0, so with the sweep off the fields
  // would otherwise stay unbound.
  const int32_t delayed = GetControlInt(kGroupTimebase, kTbDelayedSweep) != 0 ? 1 : 0;
  if (delayed != delayed_ || !scale_.GetControlRecord())
    OnDelayedSweep(delayed);
  // Run again with the stored source so that the level field takes its record if the settings have
  // appeared since the last call.
  SetTriggerIcon(source_, variant_);
}

// The four pictures work in two pairs. While running, the second run picture and the first stop
// picture show; when stopped, the first run picture and the second stop picture. The second
// picture of each kind stands 2 pixels further left and 1 higher, which sets off the active state.
// In graphical style all four are hidden.
void CGratBottomDlg::ApplyRunPictures() {
  const int32_t fp = frontPanel_;
  runPicture2_.Show(fp && running_ ? kShowLive : kShowHidden);
  stopPicture_.Show(fp && running_ ? kShowLive : kShowHidden);
  stopPicture2_.Show(fp && !running_ ? kShowLive : kShowHidden);
  runPicture_.Show(fp && !running_ ? kShowLive : kShowHidden);
}

void CGratBottomDlg::ShowRunStopState(int32_t running) {
  running_ = running ? 1 : 0;
  run_.SetCheck(running_);
  stop_.SetCheck(running_ ? 0 : 1);
  ApplyRunPictures();
}

void CGratBottomDlg::SetFrontPanelStyle(int32_t flag) {
  frontPanel_ = flag;
  ApplyFrontPanelStyle();
  UpdateScrollBar();
  UpdateCompanionDialogs();
}

// Changes visibility, arrows and read-only state but no positions; those follow the main window's
// mode through PlaceForMode and Reposition.
void CGratBottomDlg::ApplyFrontPanelStyle() {
  for (CScopeButton* b : {&run_, &stop_, &clear_, &print_, &setupHorizontal_, &setupTrigger_})
    b->Show(frontPanel_ ? kShowHidden : kShowLive);
  // Hidden in both styles, although the button keeps its image, dialog and place in the tables.
  brightness_.Show(kShowHidden);
  for (CScopeContinuous* f : {&scale_, &position_}) {
    f->Show(frontPanel_ ? kBottomShowReadOnly : kShowLive);
    f->ShowSpin(frontPanel_ ? 0 : 1);
  }
  ApplyRunPictures();
  triggerPicture_.Show(frontPanel_ ? kShowLive : kShowHidden);
  // Has to come after the calls above: they show the trigger button or picture by style alone, and
  // this hides them again when there is no trigger source.
  SetTriggerIcon(source_, variant_);
}

// A variant outside 0 to 2 counts as 0. Source 2 with variant 1 gives 634 when the channel is
// present and 637 when it is not; source 10 with variant 2 is digital and gives 2298. External and
// line sources fall to the last row.
uint32_t CGratBottomDlg::TriggerIconFor(int32_t source, int32_t variant, bool channelPresent) {
  if (variant < 0 || variant > 2) variant = 0;
  int32_t row = kNotPresentRow;
  if (source >= 0 && source < kChannels && channelPresent) row = source;
  else if (source >= kFirstDigitalSource && source <= kLastDigitalSource) row = kDigitalRow;
  return kIconTable[row][variant];
}

// Code 6 gives source 6 mod 4 = 2 with variant 2, and code 9 gives source 1 with variant 1. A
// negative code or one above 14 means no source. For code 14 the digital input is taken as a
// source number, so it has to lie in 4 to 35 to be treated as digital; it is not counted from 0.
void CGratBottomDlg::SetTriggerSourceCode(int32_t code, int32_t digitalInput) {
  int32_t source = kNoSource;
  if (code == kCodeExternal) source = kExternalSource;
  else if (code == kCodeLine) source = kLineSource;
  else if (code == kCodeDigital) source = digitalInput;
  else if (code >= 0 && code < kCodeExternal) source = code % kChannels;
  int32_t variant = 0;
  if (code >= kFirstVariantTwoCode && code < kFirstVariantOneCode) variant = 2;
  else if (code >= kFirstVariantOneCode && code < kCodeExternal) variant = 1;
  SetTriggerIcon(source, variant);
}

void CGratBottomDlg::SetTriggerIcon(int32_t source, int32_t variant) {
  // Stored before the window test, so TriggerSource reports the latest source even while the bar
  // has no window.
  source_ = source;
  variant_ = variant;
  if (!Hwnd()) return;
  const bool channel = ChannelPresentAndOn(source);
  const uint32_t icon = TriggerIconFor(source, variant, channel);
  setupTrigger_.SetImage(icon);
  triggerPicture_.SetBitmap(static_cast<int32_t>(icon), true);
  const bool none = source == kNoSource;
  // With no source neither the button nor the picture shows; otherwise the style picks one of the
  // two.
  setupTrigger_.Show(none || frontPanel_ ? kShowHidden : kShowLive);
  triggerPicture_.Show(!none && frontPanel_ ? kShowLive : kShowHidden);
  level_.SetTextColor(GetSourceColorIndex(source));
  // For channel source 2 the level record is in group 11, with id 20 for variant 2 and id 17 for
  // the others. A channel that is off, the line source and the digital inputs leave this null, and
  // so may a record that cannot be found.
  sControl* level = nullptr;
  if (channel)
    level = FindControl(kFirstChannelGroup + source,
                        variant == 2 ? kChannelSecondLevelId : kChannelLevelId);
  else if (source == kExternalSource)
    level = FindControl(kExternalLevelGroup, kExternalLevelId);
  const bool digital = source >= kFirstDigitalSource && source <= kLastDigitalSource;
  // The level field and the digital text have the same x in each mode, so showing one means hiding
  // the other. With neither a level record nor a digital source both stay hidden.
  if (level) {
    level_.BindControlRecord(level, true);
    level_.Show(frontPanel_ ? kBottomShowReadOnly : kShowLive);
    level_.ShowSpin(frontPanel_ ? 0 : 1);
    digitalText_.Show(kShowHidden);
  } else {
    level_.Show(kShowHidden);
    level_.ShowSpin(0);
    digitalText_.Show(digital ? kShowLive : kShowHidden);
  }
}

void CGratBottomDlg::OnDelayedSweep(int32_t on) {
  delayed_ = on;
  // The fields are rebound before the dialog manager is looked at, so they follow the sweep even
  // when no middle bar can be opened.
  scale_.BindControlRecord(FindControl(kGroupTimebase, on ? kTbDelayedScale : kTbScale), true);
  position_.BindControlRecord(FindControl(kGroupTimebase, on ? kTbDelayedPosition : kTbPosition),
                              true);
  if (!g_pDlgMgr) return;
  // Comparing the wanted state with the open one makes a repeated call harmless: if the middle bar
  // is already as it should be, the method returns without a new layout.
  const bool open = g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId) != nullptr;
  if (on && !open)
    g_pDlgMgr->OpenDialog(kGratMiddleDialogId, 0, cDlgMgr::kPane, -1, 0);
  else if (!on && open)
    g_pDlgMgr->CloseDialog(kGratMiddleDialogId, kMiddleBarCloseCode);
  else
    return;
  // The waveform pane places the middle bar between the other two, over the bar below.
  if (g_pWaveformWnd) g_pWaveformWnd->Layout();
  // Looked up afresh because the code above has just opened or closed it. The flags keep position,
  // size and activation, so the call changes just the stacking order and lifts the middle bar over
  // this one after the layout.
  if (CDlgInterface* middle = g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId); middle && middle->Hwnd())
    ui::SetWindowPos(middle->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CGratBottomDlg::PlaceForMode() {
  if (!Hwnd()) return;
  const int32_t column = BarLayoutColumn();
  // Controls are matched by window id, and those without a window are passed over. Each keeps its
  // current top, which Reposition sets.
  for (const sColumnX& p : kPlaceX)
    for (const sDlgCtrlEntry& row : ControlTable())
      if (row.control && row.control->Hwnd() && ui::GetDlgCtrlID(row.control->Hwnd()) == p.id)
        row.control->MoveTo(p.x[column], row.control->GetRect().top);
  if (level_.Hwnd()) {
    // The resource's rectangle holds the field and its arrows.
    const RECT home = level_.InitialRect();
    const RECT now = level_.GetRect();
    level_.Resize(home.right - home.left - level_.StripWidth() + kLevelFieldWidening,
                  now.bottom - now.top);
  }
}

// Settles the tab layout first, because the row positions, the bar's height and the companion
// dialogs depend on it. The tabs go on top just when there are tabs, the mode is graphical and the
// measurement area is hidden.
void CGratBottomDlg::Reposition() {
  if (!Hwnd()) return;
  const bool graphical = BarLayoutColumn() != kBarColumnFrontPanel;
  const bool tabs = graphical && tabMask_ != 0;
  RECT bar = barRect_;
  const int32_t layout = tabLayout_;
  tabLayout_ = kTabsBelow;
  if (tabs) {
    if (g_pMainFrame && g_pMainFrame->HasUiFlags(UI_NO_MEAS_AREA)) tabLayout_ = kTabsOnTop;
    topTabs_.Show(tabLayout_ == kTabsOnTop ? kShowLive : kShowHidden);
    bottomTabs_.Show(tabLayout_ == kTabsBelow ? kShowLive : kShowHidden);
  } else {
    topTabs_.Show(kShowHidden);
    bottomTabs_.Show(kShowHidden);
    // The bar shrinks from above and its bottom edge stays put: 450 to 495 becomes 467 to 495.
    bar.top += kTabRowHeight;
  }
  const size_t column = tabLayout_ == kTabsOnTop ? 0 : 1;
  // A control already at its y is left alone, which spares needless moves when this is called
  // repeatedly.
  for (const sRowY& p : kPlaceY)
    for (const sDlgCtrlEntry& row : ControlTable())
      if (row.control && row.control->Hwnd() && ui::GetDlgCtrlID(row.control->Hwnd()) == p.id &&
          row.control->GetRect().top != p.y[column])
        row.control->MoveTo(row.control->GetRect().left, p.y[column]);
  if (tabs) {
    ChooseTabPanels();
  } else {
    // Without tabs no panel belongs to the bar, so the pointers are cleared instead of keeping the
    // last tab's panels. In graphical mode a Scales panel still shown is suspended; front-panel
    // mode leaves it as it is.
    primaryPanel_ = secondaryPanel_ = nullptr;
    if (graphical)
      if (sTextWin* scales = FindTextWin("Scales"); IsTextWinShown(scales)) SuspendTextWin(scales);
  }
  // The window is touched just when the rectangle differs from the one applied last.
  if (bar.left != appliedRect_.left || bar.top != appliedRect_.top ||
      bar.right != appliedRect_.right || bar.bottom != appliedRect_.bottom) {
    SetBarRect(bar);
    appliedRect_ = bar;
  }
  // Left to the end, when the new layout, the panels and the bar's rectangle are in place, and
  // done just if the layout switched.
  if (tabLayout_ != layout) UpdateCompanionDialogs();
}

// The window takes the given rectangle as it is, while barRect_ takes its left, right and bottom
// but keeps the full height. After Reposition passes 467 to 495 for a bar 45 high, the window is
// 28 high and barRect_ again starts at 450, so the next call does not take the tab row off twice.
void CGratBottomDlg::SetBarRect(const RECT& rect) {
  const int32_t height = barRect_.bottom - barRect_.top;
  barRect_.left = rect.left;
  barRect_.right = rect.right;
  barRect_.bottom = rect.bottom;
  barRect_.top = rect.bottom - height;
  MoveDialog(rect.left, rect.top);
  ResizeDialog(rect.right - rect.left, rect.bottom - rect.top);
}

void CGratBottomDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopeDlg::OnStdButton(button, id);
  if (id != kPrintId) return;
  // The pointer leaves the bar upwards, over the screen the print takes.
  print_.SetHighlight(kHighlightNone);
  POINT at{};
  ui::GetCursorPos(&at);
  const RECT bar = GetDialogRect();
  // Moving up by the whole height plus 2 brings the pointer above the bar from anywhere inside it:
  // with a bar from 450 to 495, a pointer at 490 goes to 443.
  at.y -= (bar.bottom - bar.top) + kPrintPointerLift;
  ui::input::MouseMove(at);
  // SendMessage returns after the view has handled the command, so the pointer has to be moved
  // before this line to be out of the way.
  if (const HWND view = GetScopeViewWindow())
    ui::SendMessage(view, WM_COMMAND, MAKEWPARAM(kPrintCommand, 0), 0);
}

// A wheel turn the base dialog does not use is offered to the measurement pane, so results can be
// scrolled with the pointer on the bar. Without a view or pane it counts as unhandled.
bool CGratBottomDlg::OnWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  if (CScopeDlg::OnWheel(keyFlags, delta, x, y)) return true;
  CScopeWnd* results = g_pScopeView ? g_pScopeView->GetPane(kPaneMeasurement) : nullptr;
  return results && results->OnPaneWheel(keyFlags, delta, x, y);
}

// The left edges of the scale and level fields divide the bar in three. In graphical mode they are
// at 199 and 497, so x 100 gives the control menu, 300 the horizontal one and 497 the trigger one.
// The level field's position counts even while it is hidden.
int32_t CGratBottomDlg::ContextMenuAt(POINT client) const {
  if (client.x < scale_.GetRect().left) return kControlMenu;
  if (client.x < level_.GetRect().left) return kHorizontalMenu;
  return source_ == kNoSource ? 0 : kTriggerMenu;
}

// The accent matches the background given to the visible tab row in OnInitDialog, so the two
// colours have to be changed together. Without tabs or in front-panel mode the default of -1 draws
// none.
sBarFrame CGratBottomDlg::Frame() const {
  sBarFrame frame;
  // The tab row's colour runs on into the frame's bottom line.
  if (BarLayoutColumn() != kBarColumnFrontPanel && tabMask_ != 0)
    frame.bottomAccent = tabLayout_ == kTabsOnTop ? kLevelBkColour : kBottomTabBkColour;
  return frame;
}

// Returning false passes the message on; a handled one sets the result and returns true.
bool CGratBottomDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_ERASEBKGND) return EraseBarBackground(*this, reinterpret_cast<HDC>(wParam), Frame(), result);
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->code != TCN_SELCHANGE) return false;
    // Selection changes from any other tab control are left unanswered.
    if (hdr->hwndFrom != topTabs_.Hwnd() && hdr->hwndFrom != bottomTabs_.Hwnd()) return false;
    OnTabChange(hdr->hwndFrom);
    *result = 0;
    return true;
  }
  if (msg == kMarkIndicatorMessage) {
    MarkTab(static_cast<int32_t>(wParam));
    *result = 0;
    return true;
  }
  if (msg != WM_RBUTTONUP) return false;
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The menu is chosen while the point is still in client coordinates, since the field edges are
  // too; the conversion to the screen is for the pop-up alone. A click where there is no menu is
  // answered all the same.
  if (const int32_t menu = ContextMenuAt(at)) {
    ui::ClientToScreen(Hwnd(), &at);
    CMainFrame::TrackContextMenu(menu, at);
  }
  *result = 0;
  return true;
}

void ShowMarkerIndicator(int32_t indicator) {
  auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                        : nullptr;
  // Without an open bar the mark is dropped, not kept for a bar opened later.
  if (!bar || !bar->Hwnd()) return;
  // MarkTab works on the bar's controls, so it runs on the GUI thread. Another thread posts the
  // indicator and goes on without waiting; OnDialogMessage then makes the same call.
  if (IsGuiThread())
    bar->MarkTab(indicator);
  else
    ui::PostMessage(bar->Hwnd(), CGratBottomDlg::kMarkIndicatorMessage,
                    static_cast<WPARAM>(indicator), 0);
}

// Nothing is queued here: with a bar open the change is made before the function returns. A state
// of 0 or 1 returns 0 even when no bar is open, while a state of 5 changes nothing and returns 4.
int32_t QueueDelayedSweep(int32_t state) {
  if (state != 0 && state != 1) return state - 1;
  if (auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(
                                  kGratBottomDialogId))
                            : nullptr)
    bar->OnDelayedSweep(state);
  return 0;
}
