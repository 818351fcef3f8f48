/*
 * Keeps one small dialog on one record through one of eight value fields, and changes it in place
 * when a caller asks for another record, look or title. SetAdjustTarget compares each request with
 * the stored state and turns the differences into change bits; UpdateAdjust carries out the steps
 * those bits name. Requests made before the window exists are only stored, and OnInitDialog
 * applies them together. The functions that open, close or time the dialog reach it through
 * g_pDlgMgr and do nothing when that is null.
 */
#include "gui/adjust_dialog.h"

#include <algorithm>
#include <cstring>

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/undo_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control.h"

namespace {

// A value field shown with its value but taking no input.
constexpr int32_t kShowReadOnly = 2;
// The field kinds in field order, and the arrow images of the kinds with a pair of arrows.
constexpr int32_t kFieldKinds[CAdjustDlg::kFieldCount] = {0, 1, 2, 3, 4, 5, 260, 261};
constexpr uint32_t kVerticalArrows[2] = {221, 222};
constexpr uint32_t kHorizontalArrows[2] = {220, 219};

// Field i gets control id kFirstFieldId + i and the top kFieldTops[i], so both follow the order of
// kFieldKinds. Index 4, which is kind 4, is the narrower one: 73 units instead of 113.
ui::DialogTemplate AdjustTemplate() {
  using Dlg = CAdjustDlg;
  const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
  constexpr int kFieldWidth = 113, kNarrowWidth = 73, kFieldHeight = 14;
  constexpr int kFieldTops[Dlg::kFieldCount] = {13, 33, 51, 68, 87, 105, 123, 141};
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 120;
  t.cy = 162;
  t.caption = "Adjusting";
  t.items.push_back({WC_STATIC, "Control Name", Dlg::kTitleId, WS_VISIBLE, 0, 3, 3, 91, 8});
  for (int32_t i = 0; i < Dlg::kFieldCount; ++i)
    t.items.push_back({WC_EDIT, "", Dlg::kFirstFieldId + i, edit, 0, 3, kFieldTops[i],
                       i == 4 ? kNarrowWidth : kFieldWidth, kFieldHeight});
  return t;
}

bool HasArrowPair(int32_t kind) {
  return kind == 4 || kind == 5 || kind == CAdjustDlg::kMiddleVertical ||
         kind == CAdjustDlg::kMiddleHorizontal;
}

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

int32_t CloseAdjustDialog() {
  return g_pDlgMgr ? g_pDlgMgr->CloseDialog(kAdjustDialogId, kAdjustDialogEndCode) : 0;
}

// False leaves the message to the caller: for any other key or message, and also for Escape when
// there was no open box to close.
bool EscapeClosesAdjustDialog(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE) return false;
  return CloseAdjustDialog() != 0;
}

void RestartAdjustDialogTimer(int32_t seconds) {
  if (CDlgInterface* dialog = g_pDlgMgr ? g_pDlgMgr->GetDialog(kAdjustDialogId) : nullptr)
    dialog->SetAutoClose(seconds, kAutoCloseTimerMode);
}

// The pointers lead into the same object, so a plain copy of it still points to the rows of the
// original until it is bound again.
void BindAdjustRows(sAdjustDlgRows* dialog) {
  if (!dialog) return;
  for (int32_t i = 0; i < kAdjustRowCount; ++i) dialog->table[i] = &dialog->rows[i];
}

// ---- the dialog

CAdjustDlg::CAdjustDlg()
    : CScopeDlg(kAdjustDialogId, HWND()),
      fields_{{CScopeContinuous(kFieldKinds[0]), CScopeContinuous(kFieldKinds[1]),
               CScopeContinuous(kFieldKinds[2]), CScopeContinuous(kFieldKinds[3]),
               CScopeContinuous(kFieldKinds[4]), CScopeContinuous(kFieldKinds[5]),
               CScopeContinuous(kFieldKinds[6]), CScopeContinuous(kFieldKinds[7])}},
      current_(&fields_[FieldIndexOf(kDefaultKind)]) {
  SetTemplate(AdjustTemplate());
  // Two rows more than there are fields: the title, and an empty row that ends the table, since
  // SetControlTable gets no count.
  sDlgCtrlEntry rows[kFieldCount + 2];
  for (int32_t i = 0; i < kFieldCount; ++i) rows[i] = {&fields_[static_cast<size_t>(i)], kFirstFieldId + i, 1};
  rows[kFieldCount] = {&title_, kTitleId, 0};
  rows[kFieldCount + 1] = {};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

// Kinds 0 to 5 are their own index, 260 gives 6 and 261 gives 7. The answer may index fields_ only
// once -1 is ruled out.
int32_t CAdjustDlg::FieldIndexOf(int32_t kind) {
  for (int32_t i = 0; i < kFieldCount; ++i)
    if (kFieldKinds[i] == kind) return i;
  return -1;
}

uint32_t CAdjustDlg::SetAdjustTarget(sControl* record, const sAdjustStyle* style,
                                     const sAdjustColours* colours, const char* title,
                                     bool compact) {
  uint32_t bits = 0;
  // Records are compared by address. The bit is kept aside because each style branch below assigns
  // the bits afresh.
  const uint32_t r = record != target_ ? kRebind : 0;
  target_ = record;
  // A kind without a field keeps the current field.
  if (style && FieldIndexOf(style->kind) < 0) style = &style_;
  if (style) {
    // A rejected kind has made style point to style_ itself, so this branch finds equal images and
    // leaves only the rebind bit.
    if (style->kind == style_.kind) {
      const bool imagesDiffer = style->image1 != style_.image1 || style->image2 != style_.image2;
      style_ = *style;
      bits = imagesDiffer ? (kImages | r) : r;
    } else {
      style_ = *style;
      // Another kind means another field object, which may still carry other images, so the images
      // count as changed even when their numbers are equal.
      bits = kStyle | kImages | r;
    }
  } else {
    // The old style is copied first because the reset wipes what the comparison needs. The default
    // has both images at 0, so a non-zero old image is a change.
    const sAdjustStyle old = style_;
    style_ = sAdjustStyle();
    if (old.kind == kDefaultKind)
      bits = (old.image1 != 0 || old.image2 != 0) ? (kImages | r) : r;
    else
      bits = kStyle | kImages | r;
  }
  // Null becomes the pair of -1 before the comparison, so passing null twice reports no second
  // change.
  const sAdjustColours wanted = colours ? *colours : sAdjustColours();
  if (wanted.text != colours_.text || wanted.back != colours_.back) {
    colours_ = wanted;
    bits |= kColours;
  }
  // The title field holds 79 characters: a longer one is cut.
  const std::string newTitle = title ? std::string(title, strnlen(title, kTitleMax)) : std::string();
  // The cut comes before the comparison, so titles that differ only after the 79th character count
  // as equal.
  if (newTitle != titleText_) {
    titleText_ = newTitle;
    bits |= kTitle;
  }
  if (compact != compact_) {
    compact_ = compact;
    bits |= kCompact;
  }
  if (Hwnd()) UpdateAdjust(bits);
  return bits;
}

void CAdjustDlg::ApplyImages() {
  const int32_t kind = style_.kind;
  if (!HasArrowPair(kind)) return;
  const bool vertical = kind == 4 || kind == kMiddleVertical;
  const uint32_t* defaults = vertical ? kVerticalArrows : kHorizontalArrows;
  // Each side falls back on its own: kind 5 with images 0 and 300 gets 220 and 300.
  current_->SetArrowImages(style_.image1 ? static_cast<uint32_t>(style_.image1) : defaults[0],
                           style_.image2 ? static_cast<uint32_t>(style_.image2) : defaults[1]);
}

void CAdjustDlg::ApplyColours() {
  current_->SetTextColor(colours_.text);
  current_->SetBkColor(colours_.back, true);
  // The arrows are controls with colours of their own, so they are set besides the field. The
  // single spin button is coloured only when there is no arrow pair.
  if (CScopeCustomSpin* pair = current_->ArrowPair()) {
    for (CScopeCustomSpin* arrow : pair->Members()) {
      arrow->SetTextColor(colours_.text);
      arrow->SetBkColor(colours_.back, true);
    }
  } else if (CScopeSpinButton* spin = current_->SpinButton()) {
    spin->SetTextColor(colours_.text);
    spin->SetBkColor(colours_.back, true);
  }
}

void CAdjustDlg::UpdateAdjust(uint32_t bits) {
  if (bits & kStyle) {
    current_->Show(kShowHidden);
    // The old field lets go of the record before current_ moves on; afterwards current_ no longer
    // names it and it would stay bound.
    current_->BindControlRecord(nullptr, false);
    // The index cannot be -1: style_ starts with kind 4, and SetAdjustTarget stores only kinds
    // that have a field.
    current_ = &fields_[static_cast<size_t>(FieldIndexOf(style_.kind))];
    current_->BindControlRecord(target_, true);
    ApplyImages();
    ApplyColours();
    current_->Show(compact_ ? kShowReadOnly : kShowLive);
    current_->ShowSpin(compact_ ? 0 : 1);
    // These three steps are done by now. kStyle stays set because the layout test below still
    // needs it.
    bits &= ~(kRebind | kImages | kColours);
  }
  if (bits & kRebind) current_->BindControlRecord(target_, true);
  if (bits & kImages) ApplyImages();
  if (bits & kColours) ApplyColours();
  if (bits & kTitle) {
    // The record's name stands in for an empty title on the screen only; titleText_ stays empty.
    std::string shown = titleText_;
    if (shown.empty() && target_ && target_->name && *target_->name) shown = *target_->name;
    title_.SetText(shown);
    title_.FitToText();
  }
  if (bits & (kCompact | kStyle)) Layout();
  if (Hwnd()) ui::UpdateWindow(Hwnd());
}

// Both modes work out the size from base_ and not from the present size, so repeated switches do
// not add up. base_ goes with the first field at full width, so the difference to the current
// field is taken off: base 200, first field 180 and current field 120 give 140.
void CAdjustDlg::Layout() {
  const HWND h = Hwnd();
  if (!h) return;
  const int32_t firstFull = Width(fields_[0].GetRect(kAllMembers));
  const LONG_PTR style = ui::GetWindowLongPtr(h, GWL_STYLE);
  if (compact_) {
    // Windows keeps the old frame after a style change until SetWindowPos is called with
    // SWP_FRAMECHANGED, so the two calls belong together.
    ui::SetWindowLongPtr(h, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION));
    ui::SetWindowPos(h, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const int32_t edit = Width(current_->GetRect(0));
    ResizeDialog(Width(base_) - (firstFull - edit), Height(base_) - ui::kCaptionHeight);
    current_->Show(kShowReadOnly);
    current_->ShowSpin(0);
  } else {
    ui::SetWindowLongPtr(h, GWL_STYLE, style | static_cast<LONG_PTR>(WS_CAPTION));
    ui::SetWindowPos(h, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const int32_t full = Width(current_->GetRect(kAllMembers));
    ResizeDialog(Width(base_) - (firstFull - full), Height(base_));
    current_->Show(kShowLive);
    current_->ShowSpin(1);
  }
}

BOOL CAdjustDlg::OnInitDialog() {
  InitControls();
  FinishInit();
  // Only the title and the first row remain; every field waits at the first one's place.
  const RECT second = fields_[1].GetRect(kAllMembers);
  RECT client{};
  ui::GetClientRect(Hwnd(), &client);
  // The growth is negative here: a second row at 60 and a client bottom at 300 take 240 off the
  // height, so the client area ends where the second row began.
  GrowDialog(0, second.top - client.bottom);
  // Must follow the shrink, because Layout derives its sizes from this rectangle.
  base_ = GetDialogRect();
  // Read before the loop, which moves the first field too.
  const RECT first = fields_[0].GetRect(0);
  for (CScopeContinuous& field : fields_) {
    field.Show(kShowHidden);
    field.MoveTo(first.left, first.top);
  }
  UpdateAdjust(kAll);
  return TRUE;
}

// ---- opening and closing

void OpenAdjustDlg(sControl* record, int32_t position, const sAdjustStyle* style,
                   const sAdjustColours* colours, const char* title) {
  cDlgMgr* mgr = g_pDlgMgr;
  auto* dialog = mgr ? dynamic_cast<CAdjustDlg*>(mgr->GetDialog(kAdjustDialogId)) : nullptr;
  if (!dialog) return;
  const bool graphical = g_pMainFrame && g_pMainFrame->HasUiFlags(UI_GRAPHICAL);
  // Comes before the opening so that OnInitDialog finds the values; a box already open shows them
  // at once. Without a main frame the box is compact.
  dialog->SetAdjustTarget(record, style, colours, title, !graphical);
  // The two boxes never show at once.
  mgr->CloseDialog(kUndoDialogId, kAdjustDialogEndCode);
  mgr->OpenDialog(kAdjustDialogId, cDlgMgr::kMainWindowId, cDlgMgr::kBeside, position,
                  kAdjustDialogEndCode);
}

int32_t CloseAttachedAdjustDlg(sControl* record) {
  cDlgMgr* mgr = g_pDlgMgr;
  auto* dialog = mgr ? dynamic_cast<CAdjustDlg*>(mgr->GetOpenDialog(kAdjustDialogId)) : nullptr;
  // A box showing another record stays open, so a caller that names its record closes only its own
  // box.
  if (!dialog || (record && record != dialog->Target())) return 0;
  mgr->CloseDialog(kAdjustDialogId, kAdjustDialogEndCode);
  return 1;
}
