// The "Undo/Redo" box (dialog 298), a small floating box whose two buttons send the view's undo
// and redo commands after a change that can be undone (a zoom, an autoscale), and the "Zoom
// Instructions" page (dialog 297) about zooming with the mouse.
#pragma once
#include <cstdint>
#include <string>

#include "gui/control_support.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kZoomDialogId = 297;
// The view's zoom commands.
constexpr UINT kUndoZoomCommand = 32471;
constexpr UINT kRedoZoomCommand = 32472;
// The time-out the zoom callers give the box.
constexpr int32_t kUndoBoxSeconds = 5;

class CUndoDlg : public CScopeDlg {
 public:
  static constexpr int32_t kUndoId = 56698;
  static constexpr int32_t kRedoId = 56713;
  static constexpr size_t kTitleMax = 11;
  static constexpr size_t kLabelMax = 8;
  static constexpr int32_t kDefaultX = 490, kDefaultY = 90;

  CUndoDlg();
  void SetCommands(UINT undo, UINT redo);
  // Null restores "Undo/Redo"; a longer title is cut at 11 characters.
  void SetTitle(const char* text);
  // Null restores "Undo" or "Redo"; longer labels are cut at 8 characters.
  void SetButtonLabels(const char* undo, const char* redo);
  void SetUndoEnabled(bool flag);
  void SetRedoEnabled(bool flag);
  // The buttons as the two flags allow (nothing until both windows exist).
  void UpdateButtons();

  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  const std::string& Title() const { return title_; }
  const std::string& UndoLabel() const { return undoLabel_; }
  const std::string& RedoLabel() const { return redoLabel_; }
  CScopeButton& UndoButton() { return undo_; }
  CScopeButton& RedoButton() { return redo_; }
  // Where the commands go (the view's window unless set).
  static void SetCommandTarget(HWND target);

 private:
  CScopeButton undo_;
  CScopeButton redo_;
  UINT undoCommand_ = 0;
  UINT redoCommand_ = 0;
  bool canUndo_ = true;
  bool canRedo_ = true;
  std::string title_;
  std::string undoLabel_;
  std::string redoLabel_;
};

class CZoomDlg : public CScopeDlg {
 public:
  static constexpr int32_t kFrameId = 26656;
  static constexpr int32_t kTextIds[3] = {25299, 25300, 25301};
  CZoomDlg();

 private:
  CScopeGroupTitle frame_;
  CScopeTitle texts_[3];
};

// Opens the "Undo/Redo" box in the graphical interface (the knob adjust box closes first), with
// the commands, title, flags and labels (null: the defaults), with this time-out; the manager's
// answer, 0 outside the graphical interface or without the dialog.
int32_t ShowUndoDialog(UINT undoCommand, UINT redoCommand, const char* title, int32_t canUndo,
                       int32_t canRedo, const char* undoLabel, const char* redoLabel,
                       int32_t position);

// The view's "Undo Zoom" and "Redo Zoom": the history steps, the box shows what can follow and
// the settings are committed. False for any other command.
bool RunZoomCommand(UINT command);
// The "Undo/Redo" box after a zoom: what the zoom history can take back or apply again.
void ShowZoomUndoBox();
