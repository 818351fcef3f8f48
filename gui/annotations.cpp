/*
 * Keeps the user's annotations in one global list, with a bit mask of occupied slots and a set of
 * defaults that new ones inherit. CreateAnnotation and the delete functions change the list and
 * the mask together, and a label's slot is also the index of its setup record. Menu commands reach
 * a label through OnLabelMessage and OnCommand, and style changes end in StyleChanged, which
 * repaints, records and saves. On a recall the records are read first and the labels rebuilt from
 * them. When the grids change, RelayoutAnnotations scales each label's centre from its old region
 * into the new one.
 */
#include "gui/annotations.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/instrument_info.h"
#include "gui/main_frame.h"
#include "gui/signal_labels.h"
#include "gui/status_label.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/annotation_records.h"
#include "settings/setup_slots.h"

namespace {

// Maps menu commands to palette indexes; the last entry, with command 0, matches no real command.
constexpr sAnnotationColour kAnnotAnnotationColours[] = {
    {32539, 21}, {32540, 22}, {32541, 23}, {32542, 24}, {32543, 28},
    {32544, 29}, {32545, 41}, {32546, 54}, {32677, 25}, {32678, 26},
    {0, -1},
};
// These two entries are removed from the menu unless the instrument has mixed signals.
constexpr UINT kAnnotDigitalColourCommands[] = {32677, 32678};
constexpr UINT kAnnotFunction3Command = 32541;
constexpr UINT kAnnotFunction4Command = 32542;
// The reset defaults: text colour, background, outline, font.
constexpr sAnnotationDefaults kAnnotResetDefaults{54, kLabelTransparentBackground, 0, kLabelFontLarge};
// Marks that no defaults have been chosen yet. CreateAnnotation tests the text colour alone and
// swaps in the reset defaults before the first label is built.
constexpr sAnnotationDefaults kAnnotInitialDefaults{kKeepColour, kKeepColour, kKeepOutline, kKeepFont};
// Inverted annotations draw their text in the opaque background's colour.
constexpr int32_t kAnnotInvertedText = kLabelOpaqueBackground;
// Automatic placement's steps, and the copy's offset.
constexpr int32_t kAnnotPlaceStepX = 10;
constexpr int32_t kAnnotPlaceStepY = 20;
constexpr int32_t kAnnotCopyOffset = 6;
// The limit is written out in the text of both messages, so they must change together with
// kMaxAnnotations.
constexpr const char* kAnnotFullMessage =
    "Sorry, you are already using the maximum\nof 12 annotations.\n\nPlease delete or reuse an "
    "existing annotation.";
constexpr const char* kAnnotFullWithHiddenMessage =
    "Sorry, you are already using the maximum of 12 annotations.\n(This includes annotations "
    "associated with the lower\n grid which are not currently visible.)\n\nPlease delete or "
    "reuse an existing annotation.";
constexpr const char* kAnnotDeleteAllMessage = "OK to delete all annotations?";
constexpr const char* kAnnotDeleteAllWithHiddenMessage =
    "OK to delete all annotations, including annotations associated\nwith the lower grid that "
    "are not currently visible?";
constexpr const char* kAnnotBlankAnnotationMessage =
    "Sorry, you may not enter blank annotation text.\nTo delete an annotation, right-click on it "
    "and\nchoose \"Delete Annotation\".\n";

// The list owns its labels: whoever takes a pointer out must also destroy it, as the two delete
// functions do.
std::vector<CTextLabel*> g_annotations;
// Bit n is set while slot n is taken. With labels in slots 0, 1 and 3 the mask is binary 1011.
uint32_t g_annotationSlots = 0;
sAnnotationDefaults g_annotationDefaults = kAnnotInitialDefaults;

// A label without a window counts as hidden too. The count only selects the wording of the
// messages, so that a user who sees fewer than twelve annotations learns where the others are.
int32_t AnnotHiddenAnnotationCount() {
  int32_t hidden = 0;
  for (const CTextLabel* a : g_annotations)
    if (!a->Hwnd() || !ui::IsWindowVisible(a->Hwnd())) ++hidden;
  return hidden;
}

// Strict comparisons let rectangles touch: one ending at 100 and another starting at 100 do not
// overlap.
bool AnnotOverlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The right and bottom edges are excluded, so a point on the border of two adjoining regions
// belongs to just one.
bool AnnotContains(const RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Walks the label diagonally, 10 right and 20 down at a time, until it covers no other annotation
// or its corner leaves the bounds. The label must already have its final size, as the overlap test
// uses its rectangle. Without a region under its corner, the whole screen is the bound.
void AnnotPlaceAutomatically(CTextLabel* label) {
  RECT rect = label->WindowRect();
  RECT region{};
  int32_t boundRight = ui::kScreenWidth, boundBottom = ui::kScreenHeight;
  if (label->FindRegion(rect.left, rect.top, -1, &region)) {
    boundRight = region.right;
    boundBottom = region.bottom;
  }
  int32_t x = rect.left, y = rect.top, dx = kAnnotPlaceStepX, dy = kAnnotPlaceStepY;
  bool mayFlip = true;
  while (x <= boundRight && y <= boundBottom && x >= 0 && y >= 0) {
    bool overlap = false;
    // The label is already in the list at this point, so it has to be left out or it would always
    // overlap itself.
    for (const CTextLabel* other : g_annotations)
      if (other != label && other->Hwnd() && AnnotOverlaps(other->WindowRect(), rect)) {
        overlap = true;
        break;
      }
    if (!overlap) break;
    // The direction turns back once at most, which keeps the walk from swinging forever. With a
    // right bound of 400, a label at (395, 120) would step to 405, so it goes back to (385, 100)
    // and then (375, 80) if those are covered.
    if (mayFlip && (x + dx > boundRight || y + dy > boundBottom)) {
      dx = -kAnnotPlaceStepX;
      dy = -kAnnotPlaceStepY;
      mayFlip = false;
    }
    x += dx;
    y += dy;
    rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  ui::SetWindowPos(label->Hwnd(), HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void AnnotPrepareAnnotationMenu(HMENU menu, void* context) {
  const auto* a = static_cast<const CTextLabel*>(context);
  for (const sAnnotationColour& c : kAnnotAnnotationColours) {
    // An inverted label holds its visible colour in the background field, so both fields are
    // compared.
    const bool on = c.colour == a->textColour_ || c.colour == a->background_;
    ui::CheckMenuItem(menu, c.command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
  }
  if (!g_InstrumentInfo.IsMixedSignal())
    for (UINT command : kAnnotDigitalColourCommands) ui::DeleteMenu(menu, command, MF_BYCOMMAND);
  // Any background other than the two special values is a real colour, which is what marks a label
  // as inverted.
  const UINT background = a->background_ == kLabelOpaqueBackground        ? kAnnotationOpaque
                          : a->background_ == kLabelTransparentBackground ? kAnnotationTransparent
                                                                          : kAnnotationInverted;
  for (UINT command : {kAnnotationOpaque, kAnnotationInverted, kAnnotationTransparent})
    ui::CheckMenuItem(menu, command, MF_BYCOMMAND | (command == background ? MF_CHECKED : MF_UNCHECKED));
  ui::EnableMenuItem(menu, kAnnotationTransparent,
                     MF_BYCOMMAND | (InWebRemoteControl() ? MF_GRAYED : MF_ENABLED));
  ui::CheckMenuItem(menu, kAnnotationSmall,
                    MF_BYCOMMAND | (a->font_ == kLabelFontSmall ? MF_CHECKED : MF_UNCHECKED));
  ui::CheckMenuItem(menu, kAnnotationLarge,
                    MF_BYCOMMAND | (a->font_ == kLabelFontSmall ? MF_UNCHECKED : MF_CHECKED));
  ui::CheckMenuItem(menu, kAnnotationOutline,
                    MF_BYCOMMAND | (a->outline_ == 1 ? MF_CHECKED : MF_UNCHECKED));
  // Inverting clears the outline in OnCommand, so the item is greyed for as long as the label is
  // inverted.
  ui::EnableMenuItem(menu, kAnnotationOutline,
                     MF_BYCOMMAND | (a->IsInverted() ? MF_GRAYED : MF_ENABLED));
  if (g_InstrumentInfo.IsTwoChannel()) {
    // Only the caption changes. The command id stays the same, so the colour lookup in OnCommand
    // still works.
    ui::ModifyMenu(menu, kAnnotFunction3Command, MF_BYCOMMAND | MF_STRING, kAnnotFunction3Command,
                   "Function &3 Color");
    ui::ModifyMenu(menu, kAnnotFunction4Command, MF_BYCOMMAND | MF_STRING, kAnnotFunction4Command,
                   "Function &4 Color");
  }
}

void AnnotSaveUnlessRecalling() { SaveSetupAfterLabelChange(); }

// The caller must have taken the label out of the list first. The record is freed before the save,
// so the saved setup no longer holds it, and the object goes last because freeing the record needs
// its slot.
void AnnotDestroyAnnotation(CTextLabel* a) {
  a->DestroyLabelWindow();
  a->RecordState(false);
  AnnotSaveUnlessRecalling();
  delete a;
}

}  // namespace

int32_t AnnotationColourOf(UINT command) {
  for (const sAnnotationColour& c : kAnnotAnnotationColours)
    if (c.command != 0 && c.command == command) return c.colour;
  return -1;
}

// Copies the current defaults, so CreateAnnotation has to replace the initial "keep" markers
// before it constructs a label.
CTextLabel::CTextLabel() {
  textColour_ = g_annotationDefaults.textColour;
  background_ = g_annotationDefaults.background;
  outline_ = g_annotationDefaults.outline;
  font_ = g_annotationDefaults.font;
}

// Resets the label and the shared defaults alike, so later annotations start from the reset look
// too. The outline is left as it is in both. Slots count from 0 but are shown from 1, so slot 2
// reads "Label 3".
int32_t CTextLabel::SetDefaultText() {
  char text[kLabelTextSize];
  std::snprintf(text, sizeof(text), "Label %d (right-click for options)", slot_ + 1);
  text_ = text;
  textColour_ = kAnnotResetDefaults.textColour;
  background_ = kAnnotResetDefaults.background;
  font_ = kAnnotResetDefaults.font;
  g_annotationDefaults.font = kAnnotResetDefaults.font;
  g_annotationDefaults.textColour = kAnnotResetDefaults.textColour;
  g_annotationDefaults.background = kAnnotResetDefaults.background;
  return 1;
}

void CTextLabel::ShowBlankTextMessage() {
  LabelMessageBox(kAnnotBlankAnnotationMessage, "Enter Text", MB_ICONEXCLAMATION);
}

void CTextLabel::RecordState(bool inUse) {
  if (!inUse) {
    FreeLabelRecord(slot_);
    return;
  }
  sLabelStateRecord r{};
  // The position comes from the window itself, so the record follows a drag or relayout without a
  // stored copy.
  const RECT w = WindowRect();
  r.inUse = 1;
  r.x = w.left;
  r.y = w.top;
  r.textColour = textColour_;
  r.background = background_;
  // The copy leaves out the last byte, and the zeroed record supplies the terminator when the text
  // is cut.
  std::strncpy(r.text, text_.c_str(), kLabelTextSize - 1);
  r.outline = outline_;
  r.font = font_;
  r.currentRegion = currentRegion_;
  r.homeRegion = homeRegion_;
  WriteLabelRecord(slot_, r);
}

// If the centre lies outside every region, both region numbers keep their old values. A label
// spanning two grids goes to the one that holds its centre.
void CTextLabel::OnDropped() {
  const RECT w = WindowRect();
  const int32_t cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
  for (int32_t i = 0; i < LabelRegionCount(); ++i)
    if (AnnotContains(CurrentLabelRegion(i), cx, cy)) {
      homeRegion_ = currentRegion_ = i;
      return;
    }
}

// Makes the label's colours the defaults for the next annotation, and repaints at once instead of
// waiting for the paint queue. The record is written before the save so that the saved setup
// includes the change.
void CTextLabel::StyleChanged() {
  g_annotationDefaults.textColour = textColour_;
  g_annotationDefaults.background = background_;
  if (Hwnd()) {
    ui::InvalidateRect(Hwnd(), nullptr, TRUE);
    ui::UpdateWindow(Hwnd());
  }
  RecordState(true);
  AnnotSaveUnlessRecalling();
}

bool CTextLabel::OnCommand(UINT command) {
  if (const int32_t colour = AnnotationColourOf(command); colour >= 0) {
    // In an inverted label the text field holds the opaque background colour and the visible
    // colour sits in the background field, so a colour command must change the latter.
    if (textColour_ == kAnnotInvertedText) {
      background_ = colour;
    } else {
      textColour_ = colour;
    }
    StyleChanged();
    return true;
  }
  const RECT w = WindowRect();
  switch (command) {
    case kAnnotationInverted:
      // Swaps the roles of the two fields, once only: a second pass would overwrite the kept
      // colour with the opaque value. Text 54 on transparent becomes opaque-coloured text on 54.
      if (textColour_ != kAnnotInvertedText) {
        background_ = textColour_;
        textColour_ = kAnnotInvertedText;
      }
      outline_ = 0;
      StyleChanged();
      return true;
    case kAnnotationOpaque:
    case kAnnotationTransparent:
      // Takes the visible colour back out of the background before that is overwritten. An
      // inverted label with background 21 becomes text 21 on the chosen background.
      if (textColour_ == kAnnotInvertedText) textColour_ = background_;
      background_ = command == kAnnotationOpaque ? kLabelOpaqueBackground : kLabelTransparentBackground;
      StyleChanged();
      return true;
    case kAnnotationOutline:
      outline_ = outline_ ? 0 : 1;
      g_annotationDefaults.outline = outline_;
      StyleChanged();
      return true;
    case kAnnotationSmall:
    case kAnnotationLarge:
      font_ = command == kAnnotationSmall ? kLabelFontSmall : kLabelFontLarge;
      g_annotationDefaults.font = font_;
      // Resizes around the same top left corner before the repaint, since the new font changes the
      // space the text needs.
      SizeToText(w.left, w.top);
      StyleChanged();
      return true;
    case kAnnotationAdd: {
      POINT at{};
      ui::GetCursorPos(&at);
      CreateAnnotation(at.x, at.y, nullptr, kKeepColour, kKeepColour, kKeepOutline, kKeepFont, 0, 0);
      return true;
    }
    case kAnnotationCopy:
      // The explicit style arguments also become the new defaults, so the next annotation added
      // will look like this copy.
      CreateAnnotation(w.left + kAnnotCopyOffset, w.top + kAnnotCopyOffset, text_.c_str(), textColour_,
                       background_, outline_, font_, currentRegion_, homeRegion_);
      return true;
    // This and the next command delete the object, so only the constant result may follow;
    // touching a member here would read freed memory.
    case kAnnotationDelete: DeleteAnnotation(this); return true;
    case kAnnotationDeleteAll: DeleteAllAnnotations(true); return true;
    default: return false;
  }
}

bool CTextLabel::OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_RBUTTONUP:
      *result = 0;
      TrackLabelMenuAtClick(Hwnd(), lParam, kAnnotationMenu, AnnotPrepareAnnotationMenu, this);
      return true;
    case kLabelDragEnded:
      OnDropped();
      *result = 1;
      return true;
    case WM_COMMAND:
      // The edit command is left to the caller by returning false, with the result untouched.
      if (LOWORD(wParam) == kLabelEditCommand) return false;
      *result = 0;
      // The object may be gone after a delete: nothing of it is touched afterwards.
      return OnCommand(LOWORD(wParam));
    default: return false;
  }
}

// Arguments that are not "keep" values change the new label and the shared defaults together.
// Ownership stays with the global list; the returned pointer is for use only until the label is
// deleted.
CTextLabel* CreateAnnotation(int32_t x, int32_t y, const char* text, int32_t textColour,
                             int32_t background, int32_t outline, int32_t font,
                             int32_t currentRegion, int32_t homeRegion) {
  RegisterLabelClass();
  if (static_cast<int32_t>(g_annotations.size()) >= kMaxAnnotations) {
    LabelMessageBox(AnnotHiddenAnnotationCount() > 0 ? kAnnotFullWithHiddenMessage : kAnnotFullMessage,
                    "Add Annotation", MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (g_annotationDefaults.textColour == kKeepColour) g_annotationDefaults = kAnnotResetDefaults;
  auto* a = new CTextLabel();
  g_annotations.push_back(a);
  // Takes the lowest free slot, so gaps from deletions are filled first: with 0, 1 and 3 taken,
  // the new label gets 2. The size check above ensures a free one, as each listed label holds one
  // bit.
  int32_t slot = 0;
  while (slot < kMaxAnnotations && (g_annotationSlots & (1u << slot))) ++slot;
  a->slot_ = slot;
  g_annotationSlots |= 1u << slot;
  if (text) {
    a->SetText(text);
  } else {
    char buffer[kLabelTextSize];
    std::snprintf(buffer, sizeof(buffer), "Annotation %d (right-click for options)", slot + 1);
    a->SetText(buffer);
  }
  if (textColour != kKeepColour) a->textColour_ = g_annotationDefaults.textColour = textColour;
  if (background != kKeepColour) a->background_ = g_annotationDefaults.background = background;
  if (outline != kKeepOutline) a->outline_ = g_annotationDefaults.outline = outline;
  if (font != kKeepFont) a->font_ = g_annotationDefaults.font = font;
  a->homeRegion_ = homeRegion;
  a->currentRegion_ = currentRegion;
  // Undoes the list entry and the slot bit before the object is freed, so neither refers to a
  // label that never got a window.
  if (!a->CreateLabelWindow()) {
    g_annotations.pop_back();
    g_annotationSlots &= ~(1u << slot);
    delete a;
    return nullptr;
  }
  // Sizing comes before automatic placement, which needs the real rectangle to test for overlaps.
  a->SizeToText(x, y);
  if (x == 0 && y == 0) AnnotPlaceAutomatically(a);
  ui::ShowWindow(a->Hwnd(), SW_SHOWNORMAL);
  RaiseBelowDialogs(a);
  return a;
}

// A pointer that is not in the list, null included, is ignored. The slot bit is cleared while the
// object still exists, because the slot number is read from it.
void DeleteAnnotation(CTextLabel* label) {
  for (auto it = g_annotations.begin(); it != g_annotations.end(); ++it)
    if (*it == label) {
      g_annotations.erase(it);
      g_annotationSlots &= ~(1u << label->slot_);
      AnnotDestroyAnnotation(label);
      return;
    }
}

void DeleteAllAnnotations(bool ask) {
  // With nothing to delete there is no question, and the defaults keep their values too.
  if (g_annotations.empty()) return;
  if (ask) {
    const char* question = AnnotHiddenAnnotationCount() > 0 ? kAnnotDeleteAllWithHiddenMessage : kAnnotDeleteAllMessage;
    if (LabelMessageBox(question, "Delete All Annotations", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
      return;
  }
  DestroyOpenLabelMenu();
  std::vector<CTextLabel*> all;
  // Emptying the global list first means that code running while the labels are destroyed finds no
  // half-deleted entries in it.
  all.swap(g_annotations);
  for (CTextLabel* a : all) AnnotDestroyAnnotation(a);
  g_annotationSlots = 0;
  g_annotationDefaults = kAnnotResetDefaults;
}

// Scales the centre, not the corner, because the label keeps its pixel size. Labels without a
// window or whose previous region is null stay where they are.
void RelayoutAnnotations() {
  for (CTextLabel* a : g_annotations) {
    const RECT old = PreviousLabelRegion(a->currentRegion_);
    if (IsNullRegion(old) || !a->Hwnd()) continue;
    const RECT w = a->WindowRect();
    const int32_t cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
    int32_t index = 0;
    // Returns to the home region if it exists, otherwise to the region under the centre, or region
    // 0 if there is none. The home number is not changed: a label with home 1 moves to region 0
    // when only one grid is left, and back to 1 when the second returns.
    if (a->homeRegion_ < LabelRegionCount()) {
      index = a->homeRegion_;
    } else {
      for (int32_t i = 0; i < LabelRegionCount(); ++i)
        if (AnnotContains(CurrentLabelRegion(i), cx, cy)) {
          index = i;
          break;
        }
    }
    a->currentRegion_ = index;
    const RECT now = CurrentLabelRegion(index);
    const int32_t hw = (w.right - w.left) / 2, hh = (w.bottom - w.top) / 2;
    const double oldWidth = old.right - old.left, oldHeight = old.bottom - old.top;
    // A region of zero width or height gives no ratio, so a factor of 1 avoids the division.
    const double sx = oldWidth != 0 ? (now.right - now.left) / oldWidth : 1.0;
    const double sy = oldHeight != 0 ? (now.bottom - now.top) / oldHeight : 1.0;
    // If a region from 0 to 800 shrinks to 0 to 400, a label 100 wide centred at 400 gets 0.5 *
    // 400 - 50 + 0.5 = 150.5, cut to 150. Adding 0.5 before cutting rounds positive positions to
    // the nearest pixel.
    const auto x = static_cast<int32_t>(std::trunc(sx * (cx - old.left) + now.left - hw + 0.5));
    const auto y = static_cast<int32_t>(std::trunc(sy * (cy - old.top) + now.top - hh + 0.5));
    ui::SetWindowPos(a->Hwnd(), HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void RedrawAnnotations() {
  for (CTextLabel* a : g_annotations)
    if (a->Hwnd()) {
      ui::InvalidateRect(a->Hwnd(), nullptr, TRUE);
      ui::UpdateWindow(a->Hwnd());
    }
}

const std::vector<CTextLabel*>& Annotations() { return g_annotations; }
sAnnotationDefaults AnnotationDefaults() { return g_annotationDefaults; }

int32_t RecreateAnnotationsFromSetup() {
  sLabelStateRecord records[kAnnotationSlots];
  // All records are copied before the deletion, because deleting a label also frees its record in
  // the setup.
  for (int32_t n = 0; n < kAnnotationSlots; ++n) records[n] = ReadLabelRecord(n);
  DeleteAllAnnotations(false);
  int32_t made = 0;
  for (int32_t n = 0; n < kAnnotationSlots; ++n) {
    const sLabelStateRecord& r = records[n];
    if (r.inUse == 0) continue;
    std::string why;
    if (!IsLabelRecordSound(r, ui::kScreenWidth, ui::kScreenHeight, &why)) {
      std::fprintf(stderr, "Vantor: annotation record %d skipped: %s\n", n, why.c_str());
      continue;
    }
    // Labels take the lowest free slot, not the number of their record: if only records 1 and 4
    // are in use, they become slots 0 and 1. A record at (0, 0) is placed automatically.
    if (CreateAnnotation(r.x, r.y, r.text, r.textColour, r.background, r.outline, r.font,
                         r.currentRegion, r.homeRegion))
      ++made;
  }
  return made;
}

// Passes false so that no confirmation box appears during shutdown.
void DestroyAllLabels() {
  DestroySignalLabels();
  DeleteAllAnnotations(false);
  CloseStatusLabel();
}

// ---- "Display Annotations"

namespace {

ui::DialogTemplate AnnotAnnotationsTemplate() {
  const DWORD text = WS_VISIBLE;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = DS_MODALFRAME | DS_SETFONT;
  t.cx = 267;
  t.cy = 113;
  t.caption = "Display Annotations";
  t.items = {
      {WC_STATIC,
       "Lumetra allows the creation of display labels for annotation\npurposes.  To add a new "
       "annotation, click on the button\nbelow.  Annotations may also be added by right-clicking "
       "in\nthe waveform display area or by right-clicking on an existing annotation.",
       25603, text, 0, 7, 5, 253, 34},
      {WC_STATIC,
       "To define an annotation's text, double-click on it and enter\nyour text.  Once created, "
       "annotations may be dragged to any\nlocation within the waveform display area.  An "
       "annotation's\ndisplay options may be assigned by right-clicking on the\nannotation.",
       25604, text, 0, 7, 39, 253, 42},
      {WC_STATIC,
       "Annotations appear on printouts and in screen saves, and are\nalso saved in instrument "
       "setups.",
       25605, text, 0, 7, 80, 200, 16},
      {WC_BUTTON, "Add\nAnnotation", CLabelDlg::kAddId, button, 0, 7, 96, 55, 14},
      {WC_BUTTON, "Delete All\nAnnotations", CLabelDlg::kDeleteAllId, button, 0, 68, 96, 55, 14},
      {WC_BUTTON, "Close", IDOK, button, 0, 205, 96, 55, 14},
  };
  return t;
}

}  // namespace

CLabelDlg::CLabelDlg()
    : CScopeDlg(kAnnotationDialogId, HWND()),
      add_(CScopeButton::kCaptionFixed),
      deleteAll_(CScopeButton::kCaptionFixed) {
  SetTemplate(AnnotAnnotationsTemplate());
  const sDlgCtrlEntry rows[] = {{&add_, kAddId, 1}, {&deleteAll_, kDeleteAllId, 1}, {}};
  SetControlTable(rows);
}

BOOL CLabelDlg::OnInitDialog() { return CScopeDlg::OnInitDialog(); }

// The position (0, 0) asks for automatic placement, which steps past annotations already there, so
// repeated presses do not stack labels. The base class then handles every button, Close included.
void CLabelDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kAddId)
    CreateAnnotation(0, 0, nullptr, kKeepColour, kKeepColour, kKeepOutline, kKeepFont, 0, 0);
  if (id == kDeleteAllId) DeleteAllAnnotations(true);
  CScopeDlg::OnStdButton(button, id);
}
