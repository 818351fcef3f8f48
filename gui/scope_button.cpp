// The push button (declared in gui/scope_controls.h): presses, groups, the choice menu, the
// auto-repeat and the owner-drawn face.
#include <algorithm>
#include <string>

#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

// The longest caption a face shows.
constexpr size_t kCaptionMax = 80;
// Room for a record's caption.
constexpr size_t kNameSize = 256;
// The solid colour of a state-coloured button in highlight state 2.
constexpr int32_t kButtonHighlightColour = 20;
// End codes after which a button that opened a dialog presses its record.
constexpr int32_t kEndOk = 1;
constexpr int32_t kEndPageButton = 12325;

}  // namespace

CScopeButton::CScopeButton(int32_t displayMode) : displayMode_(displayMode) {}

// The hook's callback holds this object's address, so it is released before the members go. The
// menu belongs to the button and is destroyed with it.
CScopeButton::~CScopeButton() {
  hook_.Release();
  if (menu_) ui::DestroyMenu(menu_);
}

// ---- setters

int32_t CScopeButton::SetImage(uint32_t imageId, int32_t transparent) {
  // Only the first picture given to an attached button clears the caption and adds the picture
  // style; a later one merely replaces the id. Subclass zeroes both picture ids, so a picture has
  // to be set after attaching to last.
  if (hwnd_ && !imageId_ && imageId) {
    SetText("");
    ui::SetWindowLongPtr(hwnd_, GWL_STYLE, ui::GetWindowLongPtr(hwnd_, GWL_STYLE) | kButtonPictureStyle);
  }
  imageId_ = imageId;
  transparent_ = transparent;
  if (hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  EnableHighlight(0);
  return 1;
}

int32_t CScopeButton::SetDisabledImage(uint32_t imageId) {
  disabledImageId_ = imageId;
  // The disabled picture shows on a disabled button only, so an enabled one has nothing to
  // repaint.
  if (hwnd_ && !ui::IsWindowEnabled(hwnd_)) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  return 1;
}

void CScopeButton::SetBitmaps(uint32_t normal, uint32_t alternate, int32_t transparent) {
  normalBitmap_ = normal;
  alternateBitmap_ = alternate;
  transparent_ = transparent;
  // DrawItem uses these faces only when both ids are non-zero, and the highlight needs the pair as
  // well as transparency. One id alone leaves the ordinary face and switches the highlight off.
  EnableHighlight(normal && alternate && transparent ? 1 : 0);
}

// Stores what Press reads later. A detached dialog opens with parent id 0 instead of this button's
// dialog. A non-zero applyFirst sets the record before the dialog opens; otherwise the record
// waits for a confirming end code.
uint32_t CScopeButton::SetDialogToOpen(uint32_t dialogId, int32_t openMode, int32_t detached,
                                       int32_t applyFirst) {
  const uint32_t previous = dialogToOpen_;
  dialogToOpen_ = dialogId;
  openMode_ = openMode;
  detached_ = detached;
  applyFirst_ = applyFirst;
  return previous;
}

// The value -1 means the button stands for no particular choice. Any other value ties it to one
// choice, which changes both what Press does and how LooksPressed decides.
int32_t CScopeButton::SetValue(int32_t value) {
  const int32_t previous = value_;
  value_ = value;
  return previous;
}

int32_t CScopeButton::SetStateColoring(int32_t flag) {
  const int32_t previous = stateColoring_;
  stateColoring_ = flag;
  return previous;
}

int32_t CScopeButton::SetDisplayMode(int32_t mode, int32_t mapperArgument, ImageMapper mapper) {
  const int32_t previous = displayMode_;
  // A refused mode leaves everything as it was. The caller gets the current mode back either way,
  // so the return value does not reveal a refusal.
  if (mode > kImageFromValue) return previous;
  // Leaving the fixed caption is one-way, because a mode that follows the record has already
  // replaced the caption or picture.
  if (mode == kCaptionFixed && displayMode_ != kCaptionFixed) return previous;
  displayMode_ = mode;
  mapperArgument_ = mapperArgument;
  mapper_ = mapper;
  UpdateFromRecord();
  return previous;
}

// ---- groups

int32_t CScopeButton::GetCheck() const {
  // The check lives in one of two places: in the window once AddToGroup has made it a check box,
  // otherwise in ownCheck_, which counts only while the button has group partners.
  if (nativeCheck_) return hwnd_ ? static_cast<int32_t>(ui::SendMessage(hwnd_, BM_GETCHECK, 0, 0)) : 0;
  return group_.empty() ? 0 : ownCheck_;
}

int32_t CScopeButton::SetCheck(int32_t state) {
  const int32_t previous = GetCheck();
  if (nativeCheck_) {
    if (hwnd_) ui::SendMessage(hwnd_, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (!group_.empty()) {
    ownCheck_ = state;
    if (hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  } else {
    // A button with neither a native check nor partners has no check to set, so the request is
    // dropped.
    return 0;
  }
  return previous;
}

void CScopeButton::AddToGroup(CScopeButton* const* list) {
  // The list ends at its first null pointer and the button leaves itself out. With {A, B, C,
  // null}, A keeps {B, C}. A list naming just this button leaves group_ empty, which the rest of
  // the class reads as no group at all.
  group_.clear();
  for (; list && *list; ++list)
    if (*list != this) group_.push_back(*list);
  // A button with a picture, or with faces of its own for either state, draws its check itself;
  // one without shows its check as a pressed-in face.
  if (imageId_ || (normalBitmap_ && alternateBitmap_) || !hwnd_) return;
  LONG_PTR style = ui::GetWindowLongPtr(hwnd_, GWL_STYLE);
  // The button type is a number held in these bits, not a set of flags, so the old type must be
  // cleared before the new one goes in.
  style &= ~static_cast<LONG_PTR>(BS_TYPEMASK);
  // BS_CHECKBOX does not toggle itself on a click, so the check moves only when Press calls
  // SetCheck.
  style |= BS_PUSHLIKE | BS_CHECKBOX;
  ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style);
  ui::InvalidateRect(hwnd_, nullptr, TRUE);
  nativeCheck_ = 1;
}

void CScopeButton::GroupButtons(CScopeButton* const* list) {
  for (CScopeButton* const* b = list; b && *b; ++b) (*b)->AddToGroup(list);
  // The first button of the list starts checked and the others unchecked. SetCheck neither touches
  // a record nor notifies the dialog, so this sets up the look alone.
  for (CScopeButton* const* b = list; b && *b; ++b) (*b)->SetCheck(b == list ? 1 : 0);
}

// ---- attachment and refresh

void CScopeButton::Subclass(HWND parent, int32_t id) {
  // Attaching may happen more than once, so the previous hook, pictures and menu are dropped
  // before the base class attaches to the window.
  hook_.Release();
  imageId_ = 0;
  disabledImageId_ = 0;
  if (menu_) {
    ui::DestroyMenu(menu_);
    menu_ = nullptr;
  }
  CScopeCtrl::Subclass(parent, id);
  // A button presses a momentary record or chooses among a multiple-choice record's entries;
  // any other record leaves it passive.
  if (record_ && !IsMomentary(record_) && !RecordChoices(record_)) record_ = nullptr;
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  if (RecordChoices(record_)) {
    // The menu is created empty and filled each time it opens. Its mere existence is what makes
    // Press offer choices for a button whose value is -1.
    menu_ = ui::CreatePopupMenu();
    UpdateFromRecord();
  }
}

void CScopeButton::Unsubclass() {
  // The timer is stopped while hwnd_ still names the window it was set on, so this comes before
  // the base class detaches.
  StopRepeat();
  hook_.Release();
  pressed_ = 0;
  CScopeCtrl::Unsubclass();
}

void CScopeButton::UpdateFromRecord() {
  if (!record_ || !hwnd_) return;
  if (displayMode_ == kCaptionFromRecord) {
    char text[kNameSize] = "";
    if (IsMomentary(record_)) {
      if (record_->name && *record_->name) SetText(*record_->name);
    } else if (RecordChoices(record_) && GetOneOfNText(record_, text, sizeof text, 0)) {
      SetText(text);
    }
  } else if (displayMode_ == kImageFromValue && RecordChoices(record_)) {
    const int32_t value = GetOneOfNValue(record_);
    // Without a mapper the record's value is itself the picture id: value 3 asks for picture 3.
    // With one, the mapper turns its argument and the value into the id.
    const uint32_t image = mapper_ ? mapper_(mapperArgument_, value) : static_cast<uint32_t>(value);
    SetImage(image, transparent_);
  }
  if (value_ != -1) ui::InvalidateRect(hwnd_, nullptr, TRUE);  // the pressed look follows
}

// ---- the press

void CScopeButton::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  // The second click of a fast pair arrives as a double click. Counting it as a press keeps quick
  // clicking from losing every other one.
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return;
  Press(dialog);
}

// The kinds of press are tried in a fixed order: group member, choice menu, plain button that may
// open a dialog, button with a value of its own. It is reached from OnCommand and from the repeat
// timer.
void CScopeButton::Press(CDlgInterface* dialog) {
  const int32_t id = id_;
  if (!group_.empty()) {
    // Pressing the member that is already checked changes neither the record nor the checks,
    // though OnControlChanged below may still be called.
    if (!GetCheck()) {
      if (record_) {
        cWaitCursor wait;
        UiSetControl(record_);
      }
      SetCheck(1);
      for (CScopeButton* other : group_) other->SetCheck(0);
      if (dialog) dialog->OnStdButton(this, id);
    }
  } else if (menu_ && value_ == -1) {
    ShowChoiceMenu();
  } else if (value_ == -1) {
    // With no dialog to open, the record is set at once. With one, it is set here if applyFirst_
    // is non-zero, and otherwise only after the dialog has ended.
    if (record_ && (!dialogToOpen_ || applyFirst_)) {
      cWaitCursor wait;
      UiSetControl(record_);
    }
    if (dialog) dialog->OnStdButton(this, id);
    // The target is read after OnStdButton has run, so a handler that calls SetDialogToOpen
    // decides what this very press opens.
    if (dialogToOpen_ && g_pDlgMgr) {
      const int32_t parentId = detached_ || !dialog ? 0 : dialog->GetDialogId(1);
      if (dialog) dialog->OnBeforeOpenDialog(this);
      const int32_t result = g_pDlgMgr->OpenDialog(static_cast<int32_t>(dialogToOpen_), parentId,
                                                   openMode_, cDlgMgr::kUserTimeout, IDCANCEL);
      const int32_t kept = dialog ? dialog->OnAfterOpenDialog(this, result) : 0;
      // The late press needs a confirming end code, 1 or 12325, and a zero answer from
      // OnAfterOpenDialog. A non-zero answer holds the record back.
      if (record_ && !applyFirst_ && !kept && (result == kEndOk || result == kEndPageButton)) {
        cWaitCursor wait;
        UiSetControl(record_);
      }
    }
  } else if (InGraphicalMode()) {
    // A button with its own value selects only in graphical mode. Outside it, neither the record
    // nor OnStdButton is reached.
    if (record_) {
      cWaitCursor wait;
      UiSelectNthChoice(record_, value_);
    }
    if (dialog) dialog->OnStdButton(this, id);
  }
  if (dialog && !IsStdButtonId(id)) dialog->OnControlChanged(this);
}

// ---- the choice menu

void CScopeButton::FillChoiceMenu() {
  // Cleared together with the menu, because position k in menuValues_ must belong to command
  // kFirstChoiceCommand + k.
  menuValues_.clear();
  if (!menu_) return;
  while (ui::GetMenuItemCount(menu_) > 0) ui::DeleteMenu(menu_, 0, MF_BYPOSITION);
  const sOneOfNValue* v = RecordChoices(record_);
  if (!v) return;
  // This style bit decides the fate of choices that are not allowed now: with it they are listed
  // greyed, without it they are left out.
  const bool showAll = (v->style & kOneOfNShowAll) != 0;
  for (int32_t i = 0; i < v->count; ++i) {
    const sOneOfNEntry& e = v->entries[i];
    const bool allowed = ChoiceAllowed(*v, e.value);
    if (!allowed && !showAll) continue;
    const char* name = EntryName(e);
    // A nameless entry takes no command number. If entries 0, 1 and 2 are allowed and 1 has no
    // name, menuValues_ becomes {0, 2} and the second command means value 2.
    if (!name) continue;
    UINT flags = MF_STRING;
    if (!allowed) flags |= MF_GRAYED;
    if (e.value == *v->current) flags |= MF_CHECKED;
    // The size before push_back is the index the new value is about to get, so append and push
    // must stay in this order.
    ui::AppendMenu(menu_, flags, kFirstChoiceCommand + menuValues_.size(), name);
    menuValues_.push_back(e.value);
  }
}

void CScopeButton::ShowChoiceMenu() {
  // Refilled at each opening, so the check mark and the allowed choices match the record as it is
  // now.
  FillChoiceMenu();
  POINT at{};
  ui::GetCursorPos(&at);
  // TPM_RETURNCMD hands the chosen command back here instead of sending it to the window.
  // Dismissing the menu gives 0, which the range test below turns away.
  const UINT command = static_cast<UINT>(ui::TrackPopupMenu(
      menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, hwnd_, nullptr));
  // Every item shown selects the choice it shows.
  if (command < kFirstChoiceCommand || command - kFirstChoiceCommand >= menuValues_.size()) return;
  if (!record_) return;
  cWaitCursor wait;
  UiSetControlValue(record_, menuValues_[command - kFirstChoiceCommand]);
}

// ---- auto-repeat and the pressed face

bool CScopeButton::CursorInside() const {
  POINT at{};
  ui::GetCursorPos(&at);
  ui::ScreenToClient(hwnd_, &at);
  RECT r{};
  ui::GetClientRect(hwnd_, &r);
  // Right and bottom edges are outside: in a client area 40 wide, x = 39 is inside and x = 40 is
  // not.
  return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

void CScopeButton::StartRepeat() {
  // A running timer is left alone, so the many mouse moves over a held button do not keep
  // restarting its period.
  if (!autoRepeat_ || repeatTimer_ || !hwnd_) return;
  repeatTimer_ = ui::SetTimer(hwnd_, kRepeatTimerId, kRepeatMs, nullptr);
}

void CScopeButton::StopRepeat() {
  if (!repeatTimer_) return;
  if (ui::IsWindow(hwnd_)) ui::KillTimer(hwnd_, kRepeatTimerId);
  // Cleared even if the window is already gone, since StartRepeat refuses to run while it is
  // non-zero.
  repeatTimer_ = 0;
}

bool CScopeButton::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case OCM_DRAWITEM:
      if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      *result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      RestartDialogTimeout();
      *result = hook_.Default(msg, wParam, lParam);
      if (ownCheck_ && hwnd_) ui::SendMessage(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
      StartRepeat();
      pressed_ = 1;
      return true;
    case WM_MOUSEMOVE:
      // For a press begun on this button, dragging off pauses the repeat and dragging back resumes
      // it.
      if (pressed_ && (wParam & MK_LBUTTON)) {
        RECT r{};
        ui::GetClientRect(hwnd_, &r);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
          StartRepeat();
        else
          StopRepeat();
      }
      TrackPointer();
      return false;
    case WM_TIMER: {
      if (wParam != kRepeatTimerId) return false;
      // A negative key state means the button is down now. If it is up, or the pointer has left, a
      // release is sent to the window so the press ends even when the real one went elsewhere.
      if (CursorInside() && ui::GetAsyncKeyState(VK_LBUTTON) < 0) {
        Press(GetParentDialog());
      } else {
        POINT at{};
        ui::GetCursorPos(&at);
        ui::ScreenToClient(hwnd_, &at);
        ui::SendMessage(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
      }
      *result = 0;
      return true;
    }
    case WM_LBUTTONUP: {
      // For a button that draws its own check, this keeps the face pressed while the default
      // handling below delivers the click. Once Press has set ownCheck_, the flag is no longer
      // needed and is cleared.
      if (!group_.empty() && !nativeCheck_ && drawnPressed_) {
        RECT r{};
        ui::GetClientRect(hwnd_, &r);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) releasedInside_ = 1;
      }
      StopRepeat();
      pressed_ = 0;
      *result = hook_.Default(msg, wParam, lParam);
      releasedInside_ = 0;
      return true;
    }
    case WM_DESTROY:
      StopRepeat();
      return false;
    default:
      return false;
  }
}

// ---- drawing

bool CScopeButton::LooksPressed(UINT itemState) const {
  // A value button looks pressed exactly while its record holds that value, whatever the mouse is
  // doing: with value_ 2, it rises as soon as the record changes to 3.
  if (value_ != -1 && RecordChoices(record_)) return GetOneOfNValue(record_) == value_;
  return (itemState & ODS_SELECTED) != 0 || ownCheck_ != 0 || releasedInside_ != 0;
}

void CScopeButton::DrawImage(gfx::Canvas& dc, uint32_t id, const RECT& r, int32_t shift) {
  CScopeBitmap picture;
  if (!picture.LoadResource(id)) return;
  const SIZE size = picture.GetSize();
  // Centred, then moved a pixel right and down when pressed. A picture 16 wide on a face 40 wide
  // starts 12 from the left, or 13 when pressed.
  const int32_t x = r.left + (r.right - r.left - size.cx) / 2 + shift;
  const int32_t y = r.top + (r.bottom - r.top - size.cy) / 2 + shift;
  if (transparent_)
    picture.DrawTransparent(dc, x, y, CScopeBitmap::kTopLeftKey, true);
  else
    picture.Draw(dc, x, y);
}

void CScopeButton::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc) return;
  const RECT r = item.rcItem;
  const bool pressed = LooksPressed(item.itemState);
  // Kept for WM_LBUTTONUP, which needs to know how the face last looked.
  drawnPressed_ = pressed ? 1 : 0;
  if (normalBitmap_ && alternateBitmap_) {
    CScopeBitmap face;
    if (!face.LoadResource(pressed ? alternateBitmap_ : normalBitmap_)) return;
    if (transparent_)
      face.DrawTransparent(*dc, r.left, r.top, CScopeBitmap::kTopLeftKey, true);
    else
      face.Draw(*dc, r.left, r.top);
    // Paired bitmaps are the whole face, so the fill, frame, picture and caption below are
    // skipped.
    return;
  }
  dc->FillSolidRect(r, PaletteColorRef(GetBrushColor()));
  DrawFaceFrame(dc, r, pressed);
  const int32_t shift = pressed ? 1 : 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // Without a disabled picture, a disabled button keeps showing its normal one.
  const uint32_t image = disabled && disabledImageId_ ? disabledImageId_ : imageId_;
  if (image) {
    DrawImage(*dc, image, r, shift);
    return;
  }
  std::string caption = GetText();
  if (caption.size() > kCaptionMax) caption.resize(kCaptionMax);
  dc->SetTextColor(disabled ? ui::GetSysColor(COLOR_GRAYTEXT) : PaletteColorRef(GetTextColor()));
  dc->SetBkColor(PaletteColorRef(GetBkColor()));
  dc->SetBkMode(TRANSPARENT);
  RECT text{r.left + shift, r.top + shift, r.right + shift, r.bottom + shift};
  // A caption with a line break is drawn in its lines, as a multi-line one is.
  const bool lines = caption.find_first_of("\r\n") != std::string::npos;
  if (lines || (hwnd_ && (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & BS_MULTILINE))) {
    // DT_VCENTER works for single lines only, so the text is measured in a copy of the rectangle
    // and centred by hand: 26 high in a face 40 high starts 7 down.
    RECT measured = text;
    dc->DrawText(caption, measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    const LONG height = measured.bottom - measured.top;
    text.top += (text.bottom - text.top - height) / 2;
    dc->DrawText(caption, text, DT_CENTER | DT_WORDBREAK);
  } else {
    dc->DrawText(caption, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// ---- colours

HBRUSH CScopeButton::ApplyColors(HDC dc) {
  HBRUSH brush = CScopeCtrl::ApplyColors(dc);
  if (!dc) return brush;
  // With the highlight enabled but in its resting state, the button takes its dialog's colours and
  // so blends into the background.
  if (HighlightEnabled() && HighlightState() == kHighlightNone) {
    if (CDlgInterface* dialog = GetParentDialog()) {
      dc->SetBkColor(PaletteColorRef(dialog->GetBkColorIndex()));
      return PaletteBrush(dialog->GetBrushColorIndex());
    }
    return brush;
  }
  // The highlight colours below need both transparency and state colouring; lacking either, the
  // base class's brush stands.
  if (!transparent_ || !stateColoring_) return brush;
  if (HighlightState() == kHighlightPattern) {
    dc->SetBkColor(PaletteColorRef(GetBkColor()));
    dc->SetBkMode(TRANSPARENT);
    return GetHighlightBrush();
  }
  if (HighlightState() == kHighlightSolid) {
    dc->SetBkColor(PaletteColorRef(kButtonHighlightColour));
    dc->SetBkMode(OPAQUE);
    return PaletteBrush(kButtonHighlightColour);
  }
  return brush;
}
