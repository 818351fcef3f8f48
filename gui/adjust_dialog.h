// The "Adjusting" dialog (dialog 388): its close through the dialog manager, its inactivity
// time-out and its row table.
#pragma once
#include <cstdint>

#include "platform/ui/windef.h"

constexpr int32_t kAdjustDialogId = 388;
constexpr int32_t kAdjustDialogEndCode = 2;
constexpr int32_t kAutoCloseTimerMode = 2;

// Closes dialog 388 with end code 2 through the dialog manager; 1 when it was open, else 0.
int32_t CloseAdjustDialog();
// When dialog 388 is registered, restarts its inactivity time-out with these seconds and end
// code 2 (CDlgInterface::SetAutoClose); nothing otherwise.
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
