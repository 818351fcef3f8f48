// Text windows drawn over the waveform area: the status line (one process-wide window) and the
// text panels. Every operation returns at once for a missing window. Texts are display-font
// bytes; a row keeps at most 106 characters, clipped to the window's width.
//
// The windows keep their rows as text; the drawing is added here.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sTextWin {
  sTextWin(int32_t rows, int32_t columns);

  int32_t Rows() const { return static_cast<int32_t>(rows_.size()); }
  int32_t Columns() const { return columns_; }
  // Row r as it reads now (blanks where nothing was written).
  std::string RowText(int32_t row) const;

  // For the functions below.
  mutable std::mutex lock;
  std::vector<std::string> rows_;
  int32_t columns_;
  int32_t color = 0;
  int32_t cursorRow = 0;
  int32_t cursorColumn = 0;
};

// The status-line window (null while there is none).
extern sTextWin* g_pStatusLine;

// Writes at most 106 characters at (row, column), clipped to the window.
void PrintTextWinAt(sTextWin* win, int32_t row, int32_t column, const char* text);
// The colour (palette index) of the following writes.
void SetTextWinColor(sTextWin* win, int32_t paletteIndex);
// Blanks the rest of a row.
void ClearTextWinToEnd(sTextWin* win, int32_t row, int32_t column);
// Blanks every cell and resets the cursor.
void RefreshTextWin(sTextWin* win);
int32_t GetTextWinRows(const sTextWin* win);
