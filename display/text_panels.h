// The text panels over the screen: the table of 20 text windows (text_win.h). Panel 10 is the
// "Scales" window, which holds the setup summary (an owner whose panel is not made yet makes a
// window of its own in its place). A panel's owner keeps, besides its cells, the number of rows
// in use and the number of rows shown. Every operation returns at once for a missing panel.
#pragma once
#include <cstdint>
#include <mutex>

#include "display/text_win.h"

constexpr int32_t kSetupSummaryPanel = 10;  // "Scales"

struct sTextPanelRows {
  int32_t inUse = 0;  // rows in use, set by the owner
  int32_t shown = 0;  // rows on screen
};
inline sTextPanelRows g_TextPanelRows[kTextPanelCount];

// Panel n, or null (outside 0-19 or not made).
inline sTextWin* GetTextPanel(int32_t n) { return n >= 0 && n < kTextPanelCount ? g_TextPanels[n] : nullptr; }

inline int32_t TextPanelIndex(const sTextWin* win) {
  for (int32_t n = 0; win && n < kTextPanelCount; ++n)
    if (g_TextPanels[n] == win) return n;
  return -1;
}

// The number of rows in use (clipped to the panel's rows).
inline void SetTextWinRowCount(sTextWin* win, int32_t rows) {
  const int32_t n = TextPanelIndex(win);
  if (n < 0) return;
  std::lock_guard<std::mutex> hold(win->lock);
  const int32_t max = win->Rows();
  g_TextPanelRows[n].inUse = rows < 0 ? 0 : rows > max ? max : rows;
}
// Shows that many rows of the panel (clipped to the panel's rows).
inline void ShowTextWinRows(sTextWin* win, int32_t rows) {
  const int32_t n = TextPanelIndex(win);
  if (n < 0) return;
  std::lock_guard<std::mutex> hold(win->lock);
  const int32_t max = win->Rows();
  g_TextPanelRows[n].shown = rows < 0 ? 0 : rows > max ? max : rows;
}
inline int32_t GetTextWinRowCount(const sTextWin* win) {
  const int32_t n = TextPanelIndex(win);
  return n < 0 ? 0 : g_TextPanelRows[n].inUse;
}
inline int32_t GetTextWinShownRows(const sTextWin* win) {
  const int32_t n = TextPanelIndex(win);
  return n < 0 ? 0 : g_TextPanelRows[n].shown;
}
