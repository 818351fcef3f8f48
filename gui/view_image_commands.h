// The view's commands of screen images, the clipboard, printing and the quick key, and its
// one-shot timers: each runs its work a second after the command that asked for it, with the
// mouse pointer hidden meanwhile (so that the dialog that asked has gone from the screen).
#pragma once
#include <cstdint>
#include <span>

#include "gui/view_commands.h"
#include "platform/ui/windef.h"

// The timers: 1 the Save Screen dialog's save, 2 a print, 3 the print preview, 4 the e-mail.
constexpr UINT_PTR kSaveScreenTimer = 1, kPrintTimer = 2, kPreviewTimer = 3, kEmailTimer = 4;
constexpr UINT kViewTimerDelayMs = 1000;
// The commands.
constexpr UINT kEditCopyCommand = 57634;
constexpr UINT kFilePrintCommand = 57607, kMenuPrintCommand = 700, kPrintPreviewCommand = 57609;

std::span<const sViewCommand> ImageCommands();
// Arms a timer of the view and hides the pointer; false when there is no view.
bool ArmViewTimer(UINT_PTR id);
// The view's timer `id` came due: true when it was one of the four.
bool RunViewTimer(UINT_PTR id);
// The capture's bracket: the acquisition pauses and the controls are shown as they are; then the
// change is committed (which resumes it).
void PauseForCapture();
void EndCapturePause();
// The clipboard copy (57634): the capture goes to the clipboard, message 89.
void CopyScreenToClipboard();
// Whether the Print Screen key copies the screen: with Ctrl and without Alt always; with Alt on
// the scope's screen, or with Ctrl and Alt elsewhere, only over a window of the main window that
// is no dialog (or a kept dialog); never without Ctrl or Alt.
bool PrintScreenCopies(bool ctrl, bool alt, POINT cursor, HWND mainWindow);
// The preview window shows the current page (made when needed); Hide removes it.
void ShowPrintPreview();
void HidePrintPreview();
// The View Macro File dialog (25734) shows the macro's position afresh, when it is open.
void RefreshMacroListing();
