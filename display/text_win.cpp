#include "display/text_win.h"

#include <algorithm>
#include <cstring>

sTextWin* g_pStatusLine = nullptr;

namespace {
constexpr int32_t kMaxWrite = 106;
}

sTextWin::sTextWin(int32_t rows, int32_t columns)
    : rows_(static_cast<size_t>(std::max(rows, 0)),
            std::string(static_cast<size_t>(std::max(columns, 0)), ' ')),
      columns_(std::max(columns, 0)) {}

std::string sTextWin::RowText(int32_t row) const {
  std::lock_guard<std::mutex> hold(lock);
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) return {};
  return rows_[static_cast<size_t>(row)];
}

void PrintTextWinAt(sTextWin* win, int32_t row, int32_t column, const char* text) {
  if (!win || !text) return;
  std::lock_guard<std::mutex> hold(win->lock);
  if (row < 0 || row >= static_cast<int32_t>(win->rows_.size())) return;
  if (column < 0 || column >= win->columns_) return;
  std::string& line = win->rows_[static_cast<size_t>(row)];
  const size_t room = static_cast<size_t>(win->columns_ - column);
  const size_t n = std::min({std::strlen(text), static_cast<size_t>(kMaxWrite), room});
  line.replace(static_cast<size_t>(column), n, text, n);
  win->cursorRow = row;
  win->cursorColumn = column + static_cast<int32_t>(n);
}

void SetTextWinColor(sTextWin* win, int32_t paletteIndex) {
  if (!win) return;
  std::lock_guard<std::mutex> hold(win->lock);
  win->color = paletteIndex;
}

void ClearTextWinToEnd(sTextWin* win, int32_t row, int32_t column) {
  if (!win) return;
  std::lock_guard<std::mutex> hold(win->lock);
  if (row < 0 || row >= static_cast<int32_t>(win->rows_.size())) return;
  if (column < 0 || column >= win->columns_) return;
  std::string& line = win->rows_[static_cast<size_t>(row)];
  line.replace(static_cast<size_t>(column), std::string::npos,
               static_cast<size_t>(win->columns_ - column), ' ');
}

void RefreshTextWin(sTextWin* win) {
  if (!win) return;
  std::lock_guard<std::mutex> hold(win->lock);
  for (std::string& line : win->rows_) line.assign(static_cast<size_t>(win->columns_), ' ');
  win->cursorRow = 0;
  win->cursorColumn = 0;
}

int32_t GetTextWinRows(const sTextWin* win) { return win ? win->Rows() : 0; }
