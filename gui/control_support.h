// What the custom controls share about their records and their dialogs: the choices of a
// multiple-choice record and which of them are allowed, the "Undo/Redo" dialog that a change
// from a control closes, the graphical interface mode, the 3-D frame of a drawn face and the
// wait cursor of a press.
#pragma once
#include <cstdint>

#include "platform/ui/cursor.h"
#include "platform/ui/paint.h"
#include "settings/control.h"

// A button that shows a picture in place of its caption (the button style bit).
constexpr DWORD kButtonPictureStyle = 0x80;

// The dialog a change made with a control closes (end code 2).
constexpr int32_t kUndoDialogId = 298;
// The standard button ids of a dialog (no OnControlChanged after their press).
bool IsStdButtonId(int32_t id);

// The record's choices; null unless it is a multiple-choice record with entries and a value.
const sOneOfNValue* RecordChoices(const sControl* record);
// Whether the value is in the record's allowed set (every value when it has none; with a set,
// negative values and values past its highest member never are).
bool ChoiceAllowed(const sOneOfNValue& v, int32_t value);
// The entry's name, or null.
const char* EntryName(const sOneOfNEntry& entry);

// Closes the "Undo/Redo" dialog with end code 2.
void CloseUndoDialog();
// Whether the main frame shows the graphical interface (so without a frame).
bool InGraphicalMode();

// The 3-D frame of a face in the system colours highlight (20), shadow (16) and dark shadow
// (21): raised, or sunken when pressed.
void DrawFaceFrame(HDC dc, const RECT& r, bool sunken);

class CScopeCtrl;
// The pointer over a field that a click opens a keypad for: inside the field's area it takes the
// mouse capture and the value-field cursor (while the dialog manager lets the field's dialog
// take input, the field is enabled and clickable); leaving the area gives both back.
void HoverClickableField(const CScopeCtrl& field, bool inside, bool clickable);
// A press on such a field gives the capture back (arrow cursor).
void ReleaseFieldCapture(HWND field);
// A combo box's list opened or closed (CBN_DROPDOWN, CBN_CLOSEUP): the dialog's time-out stops
// while it is open, and *dropped follows. False for any other notification.
bool FollowDropDown(CScopeCtrl& combo, uint16_t code, int32_t* dropped);

// Whether Shift was held with the input being handled.
bool ShiftKeyHeld();

// The wait cursor while a press runs.
class cWaitCursor {
 public:
  cWaitCursor();
  ~cWaitCursor();
  cWaitCursor(const cWaitCursor&) = delete;
  cWaitCursor& operator=(const cWaitCursor&) = delete;

 private:
  HCURSOR previous_;
};
