// The "Adjusting" dialog (dialog 388): its close through the dialog manager, its auto-close timer
// and its row table.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/windef.h"

constexpr int32_t kAdjustDialogId = 388;
constexpr int32_t kAdjustDialogEndCode = 2;
constexpr int32_t kAutoCloseTimerMode = 2;

// A dialog's auto-close timer: the seconds and mode it was last given, and whether its window
// timer runs.
class cAutoCloseTimer {
 public:
  static constexpr UINT_PTR kTimerId = 0x388;

  // The dialog's window (null while it has none).
  void SetWindow(HWND window) { window_ = window; }
  HWND Window() const { return window_; }
  // Stores seconds and mode; when the window exists, kills a running timer first (stopping there
  // when that fails) and, for seconds above 0, starts the window timer with seconds x 1000 ms.
  void Set(int32_t seconds, int32_t mode);
  int32_t Seconds() const { return seconds_; }
  int32_t Mode() const { return mode_; }
  bool Running() const { return running_; }

 private:
  HWND window_;
  int32_t seconds_ = 0;
  int32_t mode_ = 0;
  bool running_ = false;
};

// What the routines here need of the "Adjusting" dialog object, which installs its own when it is
// built. Default: no dialog is registered.
class cAdjustDialogNeighbours {
 public:
  virtual ~cAdjustDialogNeighbours() = default;
  // The auto-close timer of the registered dialog (null while none is registered).
  virtual cAutoCloseTimer* AutoCloseTimer() { return nullptr; }
};
cAdjustDialogNeighbours& AdjustDialogNeighbours();
void InstallAdjustDialogNeighbours(std::unique_ptr<cAdjustDialogNeighbours> impl);

// Closes dialog 388 with end code 2 through the dialog manager; 1 when it was open, else 0.
int32_t CloseAdjustDialog();
// When dialog 388 is registered, restarts its auto-close timer with these seconds and mode 2;
// nothing otherwise.
void RestartAdjustDialogTimer(int32_t seconds);

// The row table of the "Adjusting" dialog: eight row records and the eight pointers to them
// through which the dialog walks its rows.
struct sAdjustRow {
  int32_t group = 0;
  int32_t id = 0;
  HWND label;
  HWND value;
};
constexpr int32_t kAdjustRowCount = 8;
struct sAdjustDlgRows {
  sAdjustRow rows[kAdjustRowCount];
  sAdjustRow* table[kAdjustRowCount] = {};
};
// Entry i of the table points to row i (nothing for null).
void BindAdjustRows(sAdjustDlgRows* dialog);
