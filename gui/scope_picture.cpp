/*
 * Runs two dialog controls: a picture that paints one bitmap, and a button that drives a row of
 * such pictures as the choices of one multiple-choice record. On subclassing, the cycle takes over
 * the items after its button in the dialog group, makes itself their owner and registers their
 * windows with the dialog. A click on a picture goes through its owner to the record, and
 * UpdateFromRecord reads the record's value and picks a bitmap id for each picture it matches to
 * an entry. Painting has two steps that share the last size: the erase clears the area of the
 * earlier bitmap, then the paint draws the current one.
 */
#include "gui/scope_picture.h"

#include <algorithm>
#include <string>
#include <utility>

#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {
// The longest caption a cycle's face draws.
constexpr size_t kFaceCaptionMax = 79;
}  // namespace

// ---- picture

CScopePicture::CScopePicture(int32_t bitmapId) : bitmapId_(bitmapId) {
  // Id 0 loads nothing, so the last size starts at 0 x 0 and the first erase fills nothing.
  if (bitmapId_ != 0) bitmap_.LoadResource(static_cast<uint32_t>(bitmapId_));
  lastSize_ = bitmap_.IsLoaded() ? bitmap_.GetSize() : SIZE{};
}

CScopePicture::~CScopePicture() = default;

void CScopePicture::Subclass(HWND parent, int32_t id) {
  // The style changes on the plain item before the base class hooks it. Real size without centring
  // matches Paint and EraseBackground, which both work from the corner (0, 0).
  if (HWND item = ui::GetDlgItem(parent, id)) {
    const LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    ui::SetWindowLongPtr(item, GWL_STYLE,
                         (style & ~static_cast<LONG_PTR>(SS_CENTERIMAGE)) | SS_REALSIZEIMAGE);
  }
  CScopeHookedCtrl::Subclass(parent, id);
}

int32_t CScopePicture::SetBitmap(int32_t id, bool redraw) {
  // The same id returns before any load, so a bitmap whose colours changed under the same id needs
  // ReloadBitmap.
  if (id == bitmapId_) return 1;
  bitmapId_ = id;
  int32_t result = 1;
  // Id 0 leaves the old pixels in bitmap_, which is why Paint and EraseBackground test the id as
  // well as IsLoaded.
  if (id != 0) result = bitmap_.LoadResource(static_cast<uint32_t>(id)) ? 1 : 0;
  if (redraw) Redraw();
  return result;
}

int32_t CScopePicture::ReloadBitmap(bool redraw) {
  if (bitmapId_ == 0) return 0;
  const int32_t result = bitmap_.LoadResource(static_cast<uint32_t>(bitmapId_)) ? 1 : 0;
  if (redraw) Redraw();
  return result;
}

int32_t CScopePicture::SetTransparent(int32_t on, bool redraw) {
  const int32_t previous = transparent_;
  if (on == previous) return previous;
  transparent_ = on;
  if (redraw) Redraw();
  return previous;
}

// Changes the loaded pixels without a repaint.
void CScopePicture::ReplaceColor(int32_t from, int32_t to) { bitmap_.ReplaceColor(from, to); }

void CScopePicture::OverlayBitmap(CScopeBitmap* source, int32_t x, int32_t y, bool masked,
                                  const RECT* part) {
  if (!source || bitmapId_ == 0) return;
  // The source is drawn into bitmap_ itself, not on the screen, so later paints show it without
  // needing the source again.
  source->DrawInto(bitmap_, x, y, masked, nullptr, part);
}

int32_t CScopePicture::SetPictureMapper(int32_t enable, int32_t context, PictureMapper mapper) {
  // A refusal clears all three mapping fields, but the bitmap on show stays.
  if (!enable || !IsOneOfN(record_)) {
    mapContext_ = 0;
    mapper_ = nullptr;
    mapping_ = 0;
    return 0;
  }
  mapContext_ = context;
  mapper_ = mapper;
  mapping_ = 1;
  // Updates at once, so the picture shows the current entry without waiting for the record to
  // change.
  UpdateFromRecord();
  return 1;
}

void CScopePicture::SetCycleOwner(CScopePictureCycle* cycle, int32_t index) {
  owner_ = cycle;
  // A null cycle detaches the picture: the index goes to -1 whatever was passed, and the mouse is
  // no longer claimed in WM_NCHITTEST.
  ownerIndex_ = cycle ? index : -1;
}

void CScopePicture::OnPictureClicked() {
  if (owner_) owner_->SelectState(ownerIndex_);
}

void CScopePicture::Show(int32_t state) {
  if (!hwnd_) return;
  if (state == kShowHidden) {
    ui::ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  ui::ShowWindow(hwnd_, SW_SHOWNA);
  Redraw();
}

void CScopePicture::UpdateFromRecord() {
  // A bound record alone is not enough: without a mapping the picture keeps the bitmap it was
  // given. With one, picture id 5 that the mapper turns into 130 loads bitmap 130; without a
  // mapper function, 5 itself is the bitmap id.
  if (!record_ || !mapping_) return;
  int32_t id = GetOneOfNPictureId(record_);
  if (mapper_) id = mapper_(mapContext_, id);
  if (id == bitmapId_) return;
  bitmapId_ = id;
  if (id != 0) bitmap_.LoadResource(static_cast<uint32_t>(id));
  Redraw();
}

// Fills the area of the bitmap painted before, not of the current one. When a 40 x 30 bitmap gives
// way to one of 20 x 20, this erase fills 40 x 30 and stores 20 x 20 for the next; filling only
// the new size would leave strips of the old picture at the right and bottom.
void CScopePicture::EraseBackground(HDC dc) {
  CDlgInterface* dialog = GetParentDialog();
  if (dc && dialog && (lastSize_.cx > 0 || lastSize_.cy > 0)) {
    gfx::Brush brush;
    if (ui::ResolveBrush(dialog->GetDialogBrush(dc), &brush))
      dc->FillRect(RECT{0, 0, lastSize_.cx, lastSize_.cy}, brush);
  }
  lastSize_ = bitmapId_ != 0 && bitmap_.IsLoaded() ? bitmap_.GetSize() : SIZE{};
}

void CScopePicture::Paint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even with nothing to draw, because they validate the window;
  // otherwise WM_PAINT would keep coming.
  HDC dc = ui::BeginPaint(hwnd_, &ps);
  if (dc && bitmapId_ != 0 && bitmap_.IsLoaded()) {
    if (transparent_)
      bitmap_.DrawTransparent(*dc, 0, 0);
    else
      bitmap_.Draw(*dc, 0, 0);
  }
  ui::EndPaint(hwnd_, &ps);
}

bool CScopePicture::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_ERASEBKGND:
      // The result 1 tells the system that the background is done, so it does not erase again.
      EraseBackground(reinterpret_cast<HDC>(wParam));
      *result = 1;
      return true;
    case WM_PAINT:
      Paint();
      *result = 0;
      return true;
    // A static control without SS_NOTIFY answers HTTRANSPARENT, which passes the mouse to the
    // window below; HTCLIENT brings the button messages here.
    case WM_NCHITTEST:
      // A cycle's picture takes the mouse (its clicks select choices).
      if (!owner_) return false;
      *result = HTCLIENT;
      return true;
    case WM_LBUTTONDOWN:
      // Remembers that the press began on this picture, since a release without one is not a
      // click.
      pressed_ = owner_ ? 1 : 0;
      *result = 0;
      return owner_ != nullptr;
    case WM_LBUTTONUP: {
      if (!pressed_) return false;
      pressed_ = 0;
      RECT r{};
      ui::GetClientRect(hwnd_, &r);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CDlgInterface* dialog = GetParentDialog();
      // The right and bottom edges lie outside: in a client area 40 wide, x = 39 counts and x = 40
      // does not.
      const bool inside = at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
      if (inside && dialog) {
        // Only a picture registered with the dialog acts on clicks; the cycle's Subclass does the
        // registering.
        const std::vector<HWND>& registered = dialog->PictureItems();
        if (std::find(registered.begin(), registered.end(), hwnd_) != registered.end())
          OnPictureClicked();
      }
      *result = 0;
      return true;
    }
    default:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
  }
}

// ---- picture cycle

CScopePictureCycle::CScopePictureCycle() = default;
CScopePictureCycle::~CScopePictureCycle() = default;

// Finds the pictures by the dialog group, then sizes the id lists, hooks each picture and last of
// all binds the button. The update that comes with binding walks the pictures and lists, so they
// must be ready by then.
void CScopePictureCycle::Subclass(HWND parent, int32_t id) {
  HWND button = ui::GetDlgItem(parent, id);
  // The items of the button's group after it, in order.
  std::vector<HWND> group;
  // The group walk wraps round, so coming back to the button ends it: a button followed by three
  // items gives three pictures.
  for (HWND next = button ? ui::GetNextDlgGroupItem(parent, button, FALSE) : HWND();
       next && next != button; next = ui::GetNextDlgGroupItem(parent, next, FALSE))
    group.push_back(next);
  count_ = group.size();
  while (pictures_.size() < count_) pictures_.push_back(std::make_unique<CScopePicture>());
  // All three lists restart at 0, so SetImage and SetAltImage have to be called after this. Before
  // it the count is 0 and they refuse every state.
  selected_.assign(std::max(count_, selected_.size()), 0);
  normal_.assign(selected_.size(), 0);
  disabled_.assign(selected_.size(), 0);
  CDlgInterface* dialog = CDlgInterface::FromWindow(parent);
  for (size_t i = 0; i < count_; ++i) {
    CScopePicture& p = *pictures_[i];
    p.Subclass(parent, ui::GetDlgCtrlID(group[i]));
    // The owner index is the picture's place in the group, which SelectState later receives as the
    // choice number.
    p.SetCycleOwner(this, static_cast<int32_t>(i));
    p.EnableHighlight(0);
    if (dialog) dialog->RegisterPictureItem(p.Hwnd());
  }
  CScopeHookedCtrl::Subclass(parent, id);  // binds by id and updates
  // A cycle left without a record still gets one update, so its windows do not keep the state from
  // the dialog template.
  if (hwnd_ && !record_) UpdateFromRecord();
}

void CScopePictureCycle::Unsubclass() {
  // Goes over the whole vector, not just the first count_, because an earlier and larger group may
  // have left more pictures in it.
  for (const auto& p : pictures_) p->Unsubclass();
  CScopeHookedCtrl::Unsubclass();
}

int32_t CScopePictureCycle::SetImage(int32_t state, int32_t id) {
  if (!InRange(state)) return 0;
  // Only the table changes; the screen follows at the next UpdateFromRecord.
  return std::exchange(selected_[static_cast<size_t>(state)], id);
}

int32_t CScopePictureCycle::SetAltImage(int32_t state, int32_t id, bool alsoDisabled) {
  if (!InRange(state)) return 0;
  if (alsoDisabled) disabled_[static_cast<size_t>(state)] = id;
  return std::exchange(normal_[static_cast<size_t>(state)], id);
}

CScopePicture* CScopePictureCycle::GetPicture(int32_t state) const {
  return InRange(state) ? pictures_[static_cast<size_t>(state)].get() : nullptr;
}

void CScopePictureCycle::SelectState(int32_t state) {
  if (record_) UiSelectNthChoice(record_, state);
}

// Matches pictures to entries in one of three ways. With an allowed set and the show-all style,
// picture i is entry i and a forbidden one is disabled. With an allowed set and another style, the
// pictures are filled with the allowed entries only. Without a set, picture i is entry i and is
// enabled.
void CScopePictureCycle::UpdateFromRecord() {
  if (!hwnd_) return;
  const sOneOfNValue* v = RecordChoices(record_);
  if (!v) {
    ui::SendMessage(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
    ui::EnableWindow(hwnd_, FALSE);
    for (size_t i = 0; i < count_; ++i)
      if (pictures_[i]->Hwnd()) ui::EnableWindow(pictures_[i]->Hwnd(), FALSE);
    return;
  }
  const int32_t current = *v->current;
  const bool listed = v->allowed && v->style == kOneOfNShowAll;
  const bool narrowed = v->allowed && !listed;
  bool shown = false;
  size_t scan = 0;
  for (size_t i = 0; i < count_; ++i) {
    CScopePicture& p = *pictures_[i];
    const sOneOfNEntry* entry = nullptr;
    // The scan position carries over between pictures. With values 10, 20, 30 and 20 forbidden,
    // picture 0 takes 10, then picture 1 skips 20 and takes 30.
    if (narrowed) {
      while (scan < static_cast<size_t>(v->count) && !ChoiceAllowed(*v, v->entries[scan].value)) ++scan;
      if (scan >= static_cast<size_t>(v->count)) break;  // the rest stay as they are
      entry = &v->entries[scan++];
    } else if (i < static_cast<size_t>(v->count)) {
      entry = &v->entries[i];
    }
    if (!entry) {
      // More pictures than entries: nothing to show.
      ShowWindowState(p.Hwnd(), kShowHidden);
      continue;
    }
    const bool isCurrent = entry->value == current;
    shown = shown || isCurrent;
    if (listed) {
      const bool allowed = ChoiceAllowed(*v, entry->value);
      ui::EnableWindow(p.Hwnd(), allowed ? TRUE : FALSE);
      // The current value takes the selected bitmap even when it is not allowed. SetBitmap is told
      // not to repaint because Redraw follows, and that also repaints when the id is unchanged but
      // the enabled state is not.
      p.SetBitmap(isCurrent ? selected_[i] : allowed ? normal_[i] : disabled_[i], false);
      p.Redraw();
    } else {
      ui::EnableWindow(p.Hwnd(), TRUE);
      p.SetBitmap(isCurrent ? selected_[i] : normal_[i], true);
    }
  }
  // A value no picture shows lights the last picture.
  if (!shown && count_ > 0) pictures_[count_ - 1]->SetBitmap(selected_[count_ - 1], true);
}

void CScopePictureCycle::OnCommand(CDlgInterface*, int32_t, uint16_t code) {
  // The second of two quick presses arrives as a double click; without that code it would be lost.
  if ((code == BN_CLICKED || code == BN_DOUBLECLICKED) && record_) UiSelectNextChoice(record_);
}

void CScopePictureCycle::SetHelpId(int32_t id, int32_t mode) {
  CScopeCtrl::SetHelpId(id, mode);
  // Each picture keeps its own control id as its help id and takes only the mode from the cycle.
  for (size_t i = 0; i < count_; ++i) pictures_[i]->SetHelpId(pictures_[i]->Id(), mode);
}

void CScopePictureCycle::Show(int32_t state) {
  CScopeCtrl::Show(state);
  for (size_t i = 0; i < count_; ++i) pictures_[i]->Show(state);
}

void CScopePictureCycle::Redraw() {
  CScopeCtrl::Redraw();
  for (size_t i = 0; i < count_; ++i) pictures_[i]->Redraw();
}

void CScopePictureCycle::InitHomeRect() {
  CScopeCtrl::InitHomeRect();
  for (size_t i = 0; i < count_; ++i) pictures_[i]->InitHomeRect();
}

// Member numbers are one above picture indexes: with three pictures, member 1 is pictures_[0] and
// member 4 gives null.
CScopeCtrl* CScopePictureCycle::Part(int32_t member) const {
  if (member <= 0) return const_cast<CScopePictureCycle*>(this);
  return static_cast<size_t>(member) <= count_ ? pictures_[static_cast<size_t>(member) - 1].get() : nullptr;
}

void CScopePictureCycle::MoveTo(int32_t x, int32_t y, int32_t member) {
  if (member == kAllMembers) {
    // Read before the button moves, since the pictures shift by the button's displacement: a move
    // from (10, 10) to (30, 15) moves each by (20, 5) and keeps the layout.
    const RECT before = GetRect();
    CScopeCtrl::MoveTo(x, y);
    for (size_t i = 0; i < count_; ++i) pictures_[i]->MoveBy(x - before.left, y - before.top);
    return;
  }
  if (member == 0) return CScopeCtrl::MoveTo(x, y);
  if (CScopeCtrl* p = Part(member)) p->MoveTo(x, y);
}

void CScopePictureCycle::MoveBy(int32_t dx, int32_t dy, int32_t member) {
  if (member == kAllMembers || member == 0) CScopeCtrl::MoveBy(dx, dy);
  if (member == kAllMembers) {
    for (size_t i = 0; i < count_; ++i) pictures_[i]->MoveBy(dx, dy);
  } else if (member > 0) {
    if (CScopeCtrl* p = Part(member)) p->MoveBy(dx, dy);
  }
}

void CScopePictureCycle::Resize(int32_t width, int32_t height, int32_t member) {
  if (member <= 0) return CScopeCtrl::Resize(width, height);  // -1: the button alone
  if (CScopeCtrl* p = Part(member)) p->Resize(width, height);
}

void CScopePictureCycle::Grow(int32_t dx, int32_t dy, int32_t member) {
  if (member <= 0) return CScopeCtrl::Grow(dx, dy);
  if (CScopeCtrl* p = Part(member)) p->Grow(dx, dy);
}

void CScopePictureCycle::MoveHome(int32_t member) {
  if (member == kAllMembers || member == 0) CScopeCtrl::MoveHome();
  if (member == kAllMembers) {
    for (size_t i = 0; i < count_; ++i) pictures_[i]->MoveHome();
  } else if (member > 0) {
    if (CScopeCtrl* p = Part(member)) p->MoveHome();
  }
}

void CScopePictureCycle::MoveHomePos(int32_t member) {
  if (member == kAllMembers || member == 0) CScopeCtrl::MoveHomePos();
  if (member == kAllMembers) {
    for (size_t i = 0; i < count_; ++i) pictures_[i]->MoveHomePos();
  } else if (member > 0) {
    if (CScopeCtrl* p = Part(member)) p->MoveHomePos();
  }
}

void CScopePictureCycle::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  if (!dc) return;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const RECT r = item.rcItem;
  dc->FillSolidRect(r, PaletteColorRef(GetBkColor()));
  DrawFaceFrame(dc, r, pressed);
  std::string caption = hwnd_ ? ui::GetWindowTextString(hwnd_) : std::string();
  if (caption.size() > kFaceCaptionMax) caption.resize(kFaceCaptionMax);
  RECT text = r;
  // The caption shifts one pixel right and down with its size kept, so it seems to sink with the
  // frame.
  if (pressed) {
    text.left += 1;
    text.top += 1;
    text.right += 1;
    text.bottom += 1;
  }
  dc->SetTextColor(disabled ? ui::GetSysColor(COLOR_GRAYTEXT) : PaletteColorRef(GetTextColor()));
  dc->SetBkColor(PaletteColorRef(GetBkColor()));
  // DT_VCENTER works only for a single line, so a multi-line caption is measured first and centred
  // by hand: a block 26 high in a face 40 high starts 7 lower.
  const bool multiline = hwnd_ && (ui::GetWindowLongPtr(hwnd_, GWL_STYLE) & BS_MULTILINE) != 0;
  if (multiline) {
    RECT block = text;
    dc->DrawText(caption, block, DT_CALCRECT | DT_CENTER);
    const LONG height = block.bottom - block.top;
    text.top += (text.bottom - text.top - height) / 2;
    dc->DrawText(caption, text, DT_NOCLIP | DT_CENTER);
  } else {
    dc->DrawText(caption, text, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

bool CScopePictureCycle::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The dialog's draw request, reflected to the button; it is answered TRUE even when it carries
  // no item.
  if (msg == OCM_DRAWITEM) {
    if (lParam) DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return true;
  }
  return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
}
