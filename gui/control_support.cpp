/*
 * Gives the custom controls a common set of helpers for reading choice records, drawing frames and
 * handling the pointer. The helpers keep no state of their own: hovering relies on the system's
 * mouse capture to know whether a field is already active, and a drop-down's open state lives in
 * the caller's variable. Those that use the dialog manager or main frame also work before these
 * exist.
 */
#include "gui/control_support.h"

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace {
// The interface mode flag of the graphical interface.
constexpr uint32_t kGraphicalUiFlag = 1;
}  // namespace

bool IsStdButtonId(int32_t id) {
  for (int32_t std : kStdButtonIds)
    if (std == id) return true;
  return false;
}

// Checks everything a caller would otherwise test, so one null check is enough before reading
// entries, count and current. The result points into the record and is valid only as long as the
// record's value is.
const sOneOfNValue* RecordChoices(const sControl* record) {
  if (!IsOneOfN(record) || !record->value) return nullptr;
  const sOneOfNValue& v = record->value->oneofn;
  return v.entries && v.count > 0 && v.current ? &v : nullptr;
}

bool ChoiceAllowed(const sOneOfNValue& v, int32_t value) {
  if (!v.allowed) return true;
  // The range is tested first, so Contains is asked only about values from 0 to the highest
  // member.
  return value >= 0 && static_cast<uint32_t>(value) <= v.allowed->highest &&
         v.allowed->Contains(value);
}

const char* EntryName(const sOneOfNEntry& entry) {
  // The name is held through a second pointer, and either level may be null.
  return entry.name && *entry.name ? *entry.name : nullptr;
}

void CloseUndoDialog() {
  if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kUndoDialogId, IDCANCEL);
}

bool InGraphicalMode() {
  const CMainFrame* frame = g_pMainFrame;
  return !frame || frame->HasUiFlags(kGraphicalUiFlag);
}

void DrawFaceFrame(HDC dc, const RECT& r, bool sunken) {
  // A face under two pixels wide or high has no room for the frame.
  if (!dc || r.right - r.left < 2 || r.bottom - r.top < 2) return;
  const COLORREF light = ui::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ui::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = ui::GetSysColor(COLOR_3DDKSHADOW);
  const COLORREF topLeft = sunken ? dark : light;
  const COLORREF bottomRight = sunken ? light : dark;
  // Outer lines: top and left, then bottom and right.
  dc->FillSolidRect(RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  dc->FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  // These lines run the full length and own the shared corners. For a face from 0, 0 to 10, 10 the
  // top line covers x 0 to 8, while the bottom line covers x 0 to 9 at y 9.
  dc->FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  dc->FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  // The inner shadow: bottom and right when raised, top and left when sunken.
  if (sunken) {
    dc->FillSolidRect(RECT{r.left + 1, r.top + 1, r.right - 2, r.top + 2}, shadow);
    dc->FillSolidRect(RECT{r.left + 1, r.top + 1, r.left + 2, r.bottom - 2}, shadow);
  } else {
    dc->FillSolidRect(RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, shadow);
    dc->FillSolidRect(RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, shadow);
  }
}

void HoverClickableField(const CScopeCtrl& field, bool inside, bool clickable) {
  const HWND h = field.Hwnd();
  if (!h) return;
  // Holding the capture marks the field as entered, so repeated moves inside or outside it change
  // nothing.
  const bool held = ui::GetCapture() == h;
  if (inside && !held) {
    CDlgInterface* dialog = field.GetParentDialog();
    // A field without a parent dialog is refused, but a missing dialog manager does not block it.
    const bool allowed =
        dialog && (!g_pDlgMgr || g_pDlgMgr->CanActivate(dialog->GetDialogId(0), false));
    if (allowed && clickable && ui::IsWindowEnabled(h)) {
      // With the capture held, the field goes on receiving mouse moves outside its area, which is
      // how leaving it is noticed.
      ui::SetCapture(h);
      ui::SetCursor(ui::LoadCursor(nullptr, MAKEINTRESOURCE(kValueFieldCursorId)));
    }
  } else if (!inside && held) {
    ReleaseFieldCapture(h);
  }
}

void ReleaseFieldCapture(HWND field) {
  // Leaves a capture held by another window alone.
  if (!field || ui::GetCapture() != field) return;
  ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
  ui::ReleaseCapture();
}

// For the two codes handled here, dropped must not be null; for others it is left untouched.
bool FollowDropDown(CScopeCtrl& combo, uint16_t code, int32_t* dropped) {
  if (code == CBN_DROPDOWN) {
    combo.StopDialogTimeout();
    *dropped = 1;
    return true;
  }
  if (code == CBN_CLOSEUP) {
    combo.RestartDialogTimeout();
    *dropped = 0;
    return true;
  }
  return false;
}

// The high bit of the key state means the key is down, which makes the value negative.
bool ShiftKeyHeld() { return ui::GetKeyState(VK_SHIFT) < 0; }

// SetCursor returns the cursor it replaces, so nested wait cursors unwind to the first one.
cWaitCursor::cWaitCursor() : previous_(ui::SetCursor(ui::LoadCursor(nullptr, IDC_WAIT))) {}
cWaitCursor::~cWaitCursor() { ui::SetCursor(previous_); }
