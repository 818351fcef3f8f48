/*
 * Keeps text windows as rows of characters and attributes and draws them in runs through the
 * installed neighbours. A print first stores its text, then draws it if the window is shown, not
 * held by a window above it and allowed by the mode. Child windows remember their drawing instead
 * of keeping cells, and deferred windows make their cells when first needed. Showing a window
 * holds and erases those under it, and hiding or suspending it releases them. State changes only
 * mark a redraw, which RunTextWinCallbacks passes on to the layout.
 */
#include "display/text_win.h"

#include <algorithm>
#include <cstring>

#include "core/contract.h"

namespace {

constexpr int32_t kFirstTextColour = 20;
constexpr int32_t kLastTextColour = 67;
// The low seven bits of an attribute are the colour, with 0 meaning the window's own colour. The
// highlight lies outside these bits, so either can change without the other.
constexpr uint8_t kColourBits = 0x7F;
constexpr int32_t kEraseColour = 39;
constexpr int32_t kInfoGroups = 3;
constexpr char kBlank = ' ';

cContract<cTextWinNeighbours> g_textWinNeighbours;
cTextWinNeighbours& TextWinN() { return g_textWinNeighbours.Get(); }

int32_t g_owner = kTextWinNoOwner;
bool g_redrawPending = false;
int32_t g_mode = 0;

// True also for a deferred window whose rowRecords are still null, so a caller must rule out
// CellsPending or call MakeDeferredCells before it touches a row.
bool HasCells(const sTextWin* w) { return w && !w->child && (w->rowRecords || w->cellsDeferred); }
// Cells not yet made: every one reads blank in the default colours.
bool CellsPending(const sTextWin* w) { return w->cellsDeferred && !w->rowRecords; }

// A child window keeps no cells, but it remembers what it drew, so that its pane draws it again
// at every repaint. A cell it never drew, or cleared with plain blanks, shows what lies beneath.
constexpr char kUndrawn = '\0';
bool KeepsDrawing(const sTextWin* w) { return w && w->child && !w->ownCharacters.empty(); }
// Each row takes one place more than it has columns, for its terminator. With 85 columns, row 2,
// column 3 is at 2 * 86 + 3 = 175.
size_t CellIndex(const sTextWin* w, int32_t row, int32_t column) {
  return static_cast<size_t>(row) * static_cast<size_t>(w->columns + 1) +
         static_cast<size_t>(column);
}

// The caller clips row, column and n, as PrintTextWinAt does; nothing is checked here. Blanks
// count as undrawn only while both the attribute and the background are 0, so coloured blanks are
// kept and drawn again.
void RememberDrawn(sTextWin* w, int32_t row, int32_t column, const char* text, size_t n) {
  if (!KeepsDrawing(w)) return;
  const sTextWinState& s = *w->state;
  const bool plainColours = s.attribute == 0 && s.background == 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t at = CellIndex(w, row, column) + i;
    w->ownCharacters[at] = plainColours && text[i] == kBlank ? kUndrawn : text[i];
    w->ownAttributes[at] = s.attribute;
    w->ownBackgrounds[at] = s.background;
  }
}

void ForgetDrawn(sTextWin* w) {
  // Clearing the characters is enough, since an undrawn cell is skipped whatever its colours are.
  if (KeepsDrawing(w)) std::fill(w->ownCharacters.begin(), w->ownCharacters.end(), kUndrawn);
}
// All mode bits of the window must be set in the current mode. A window with mode 0 is allowed in
// every mode.
bool ModeAllows(const sTextWin* w) { return (g_mode & w->mode) == w->mode; }
bool Drawable(const sTextWin* w) {
  return w->state->state == kTextWinShown && !w->state->hold && ModeAllows(w);
}

// The screen row of `row`, or -1 when the row is not on screen.
int32_t ScreenRow(const sTextWin* w, int32_t row) {
  const sTextWinState& s = *w->state;
  int32_t sr = row;
  // Without fixed rows the window is a plain slice: with firstShown 10 and 6 visible rows, rows 10
  // to 15 land on screen rows 0 to 5.
  if (w->fixedRows == 0) {
    sr = row - s.firstShown;
  } else if (row >= w->fixedRows) {
    // Below the fixed rows, the set tells which rows are shown. With 2 fixed rows scrolled by 3,
    // firstShown is 5 and row 5 lands on 5 - (5 - 2) = 2, right under the fixed ones. An empty
    // set, as ClearTextWin leaves it, means unscrolled, and each row keeps its own number.
    if (!s.rowSet.IsEmpty()) {
      if (!s.rowSet.Contains(row)) return -1;
      sr = row - (s.firstShown - w->fixedRows);
    }
  }
  return sr >= 0 && sr < w->visibleRows ? sr : -1;
}

// The largest row count the window can be given. It stays the same when `rows` is reduced, so a
// shortened window can grow back to its full size.
int32_t Capacity(const sTextWin* w) {
  if (!w->ownRows.empty()) return static_cast<int32_t>(w->ownRows.size());
  return w->cellsDeferred ? w->cellCapacity : w->rows;
}

// Makes a deferred window's cells, all blank, keeping its state (cursor, scroll, colours).
void MakeDeferredCells(sTextWin* w) {
  // The row records point into the vectors, which must not be resized afterwards. No background
  // cells are made, so DrawCells uses the background of the state.
  if (!CellsPending(w)) return;
  const size_t stride = static_cast<size_t>(w->columns + 1);
  const size_t rowCount = static_cast<size_t>(w->cellCapacity);
  w->ownCharacters.assign(rowCount * stride, kBlank);
  w->ownAttributes.assign(rowCount * stride, 0);
  w->ownRows.assign(rowCount, sTextRow{});
  for (size_t r = 0; r < rowCount; ++r) {
    w->ownRows[r].characters = w->ownCharacters.data() + r * stride;
    w->ownRows[r].attributes = w->ownAttributes.data() + r * stride;
    // The terminator lets GetTextWinText hand out a pointer into the row that ends with the row.
    w->ownCharacters[r * stride + stride - 1] = '\0';
  }
  w->rowRecords = w->ownRows.data();
}

void Erase(sTextWin* w) {
  TextWinN().FillRect(w->pane, RECT{w->x, w->y, w->x + w->width, w->y + w->height}, kEraseColour);
  if (w->eraseHook) w->eraseHook(w);
}

// Draws cells [first, last) of a row through `out`, in runs of one attribute and background.
void DrawCells(sTextWin* w, cTextWinOutput& out, const sTextRow& r, int32_t screenRow,
               int32_t first, int32_t last) {
  int32_t c = first;
  while (c < last) {
    const uint8_t attr = r.attributes[c];
    const uint8_t back = r.backgrounds ? r.backgrounds[c] : w->state->background;
    // Grows the run while both colours stay equal, so "ab" in one colour followed by "cd" in
    // another takes two calls, at columns 0 and 2. Starting at c + 1 makes each pass advance by at
    // least one cell.
    int32_t e = c + 1;
    while (e < last && r.attributes[e] == attr &&
           (r.backgrounds ? r.backgrounds[e] : w->state->background) == back)
      ++e;
    const int32_t colour = (attr & kColourBits) ? (attr & kColourBits) : w->colour;
    const int32_t background = back ? back : w->background;
    out.DrawText(w->pane, c * w->cellWidth + w->textX, screenRow * w->cellHeight + w->textY,
                 std::string_view(r.characters + c, static_cast<size_t>(e - c)), colour, background,
                 (attr & kTextWinHighlight) != 0, w->font);
    c = e;
  }
}

void DrawRun(sTextWin* w, cTextWinOutput& out, int32_t row, int32_t screenRow, int32_t first,
             int32_t last) {
  DrawCells(w, out, w->rowRecords[row], screenRow, first, last);
}

void Redraw(sTextWin* w) {
  if (!Drawable(w)) return;
  // The hook runs first, so the cells are drawn over whatever it paints and include any text it
  // prints.
  if (w->drawHook) w->drawHook(w);
  DrawTextWin(w, TextWinN());
}

void ResetRowSet(sTextWin* w) {
  sTextWinState& s = *w->state;
  s.rowSet.Clear();
  if (w->fixedRows > 0)
    for (int32_t r = 0; r < std::min(w->rows, w->visibleRows); ++r) s.rowSet.Add(r);
  s.firstShown = w->fixedRows;
}

// A new shape drops the scroll position and starts again at the top, since the old first row need
// not fit the new row counts.
void AfterShapeChange(sTextWin* w) {
  if (w->fixedRows > 0) ResetRowSet(w);
  w->state->firstShown = w->fixedRows;
  if (w->group & kInfoGroups) TextWinN().BottomPaneGroupBits(w->group);
  if (w->state->state == kTextWinShown) Redraw(w);
}

// Holds and erases everything beneath, at all depths, until RedrawTextWinChildren releases it.
// Each `under` list ends with a null entry, and the lists must not form a cycle or the recursion
// would not end.
void EraseUnder(sTextWin* w) {
  for (sTextWin* const* u = w->under; u && *u; ++u) {
    (*u)->state->hold = 1;
    Erase(*u);
    EraseUnder(*u);
  }
}

// A window changed its state: its area is drawn again at the next flush, and the tabs of the
// information windows follow.
void StateChanged(const sTextWin* w) {
  g_redrawPending = true;
  if (w->group & kInfoGroups) TextWinN().InfoWindowsChanged();
}

void FlushRedraw() {
  if (!g_redrawPending) return;
  // Cleared before the call, so a state change made during the layout stays pending for the next
  // flush.
  g_redrawPending = false;
  TextWinN().LayoutAfterRedraw();
}

}  // namespace

// The panes' places in the front-panel interface: the windows' positions are relative to their
// pane (the measurement results right of the 6-pixel left decoration, as the waveform pane is).
POINT cTextWinNeighbours::PaneOrigin(int32_t pane) {
  switch (pane) {
    case 0: return POINT{6, 408};
    case 1: return POINT{6, 28};
    default: return POINT{0, 0};
  }
}

cTextWinNeighbours& TextWinNeighbours() { return TextWinN(); }
void InstallTextWinNeighbours(std::unique_ptr<cTextWinNeighbours> impl) {
  g_textWinNeighbours.Install(std::move(impl));
}

sTextWin::sTextWin(int32_t rowCount, int32_t columnCount) {
  rows = std::max(rowCount, 0);
  columns = std::max(columnCount, 0);
  visibleRows = rows;
  width = columns * cellWidth;
  height = rows * cellHeight;
  std::strncpy(name, "own", sizeof name - 1);
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns + 1);
  ownCharacters.assign(cells, kBlank);
  ownAttributes.assign(cells, 0);
  ownBackgrounds.assign(cells, 0);
  // The state pointer must be set before InitTextWin, which writes through it. InitTextWin leaves
  // the window hidden, so it is marked as shown only afterwards.
  state = &ownState;
  InitTextWin(this, ownCharacters.data(), ownAttributes.data(), ownBackgrounds.data());
  ownState.state = kTextWinShown;
}

// Reads the cells whatever the window's state, unlike GetTextWinText. Pending cells are answered
// with blanks and are not made just for reading.
std::string sTextWin::RowText(int32_t row) const {
  if (!HasCells(this) || row < 0 || row >= rows) return {};
  if (CellsPending(this)) return std::string(static_cast<size_t>(columns), kBlank);
  return std::string(rowRecords[row].characters, static_cast<size_t>(columns));
}

// ---- contents and cursor

void PrintTextWinAt(sTextWin* win, int32_t row, int32_t column, const char* text) {
  if (!win || !text) return;
  if (row < 0 || row >= win->rows || column < 0 || column >= win->columns) return;
  sTextWinState& s = *win->state;
  if (s.state == kTextWinHidden) return;
  // The text is cut, never wrapped: "XYZ" at column 90 of 91 gives min(3, 106, 1) = 1 character.
  // The cut also protects the row's terminator.
  const size_t n = std::min({std::strlen(text), static_cast<size_t>(kTextWinMaxText),
                             static_cast<size_t>(win->columns - column)});
  if (HasCells(win)) {
    MakeDeferredCells(win);
    sTextRow& r = win->rowRecords[row];
    std::memcpy(r.characters + column, text, n);
    std::memset(r.attributes + column, s.attribute, n);
  }
  // Remembered before the drawing checks, so what is printed into a held child window appears at a
  // later repaint.
  RememberDrawn(win, row, column, text, n);
  if (!Drawable(win)) return;
  const int32_t sr = ScreenRow(win, row);
  if (sr < 0) return;
  if (HasCells(win)) {
    DrawRun(win, TextWinN(), row, sr, column, column + static_cast<int32_t>(n));
    return;
  }
  // A window without cells has nothing to read back, so its text goes straight to the screen in
  // the current colours.
  const int32_t colour = (s.attribute & kColourBits) ? (s.attribute & kColourBits) : win->colour;
  TextWinN().DrawText(win->pane, column * win->cellWidth + win->textX,
                      sr * win->cellHeight + win->textY, std::string_view(text, n), colour,
                      s.background ? s.background : win->background,
                      (s.attribute & kTextWinHighlight) != 0, win->font);
}

void WriteTextWin(sTextWin* win, const char* text) {
  if (!win || !text) return;
  sTextWinState& s = *win->state;
  // The last scrollable row on screen. With 6 visible rows, 2 of them fixed and no scroll,
  // firstShown is 2 and the result is 2 + 6 - 2 - 1 = 5.
  const int32_t lastShown = s.firstShown + win->visibleRows - win->fixedRows - 1;
  // Scrolling can send the cursor back to row 0, so the print below has to read the cursor after
  // this.
  if (s.cursorRow > lastShown) ScrollTextWin(win, 1, s.cursorRow - lastShown);
  PrintTextWinAt(win, s.cursorRow, s.cursorColumn, text);
  // The cursor moves by the whole text even where the print was cut, and stops at the column
  // count. From there further writes print nothing until it is set back.
  const int64_t next = int64_t{s.cursorColumn} + static_cast<int64_t>(std::strlen(text));
  s.cursorColumn = static_cast<int32_t>(std::min<int64_t>(next, win->columns));
}

void WriteTextWinLine(sTextWin* win, const char* text) {
  if (!win || !text) return;
  WriteTextWin(win, text);
  sTextWinState& s = *win->state;
  ClearTextWinToEnd(win, s.cursorRow, s.cursorColumn);
  // With 6 rows all visible, a line on row 5 gives next = 6, which becomes 5 again. The row then
  // has not moved and must not be cleared, or the line just written would be lost.
  int32_t next = s.cursorRow + 1;
  // At the last row: back to the top, unless every row is on screen (then the line stays).
  if (next >= win->rows) next = win->visibleRows >= win->rows ? win->rows - 1 : 0;
  const bool moved = next != s.cursorRow;
  s.cursorRow = next;
  s.cursorColumn = 0;
  // Empties the cells of the next row without drawing, so its old text stays on screen until
  // something is drawn there.
  if (moved) ClearTextWinRow(win, next);
}

// A row on screen is cleared by printing blanks, which updates cells and picture together. Other
// rows are cleared in the cells alone.
void ClearTextWinToEnd(sTextWin* win, int32_t row, int32_t column) {
  if (!win || row < 0 || row >= win->rows) return;
  if (ScreenRow(win, row) >= 0) {
    static const std::string blanks(static_cast<size_t>(kTextWinMaxText), kBlank);
    // The blanks are printed with attribute 0, which makes a child window with a plain background
    // forget those cells. The caller's colour and highlight are then put back.
    const uint8_t saved = win->state->attribute;
    win->state->attribute = 0;
    PrintTextWinAt(win, row, column, blanks.c_str());
    win->state->attribute = saved;
    return;
  }
  // A row scrolled out of view keeps what stands before the column (a line just written there).
  const int32_t width = std::min(kTextWinMaxText, win->columns);
  if (!HasCells(win) || column < 0 || column >= width) return;
  MakeDeferredCells(win);
  const size_t from = static_cast<size_t>(column);
  const size_t n = static_cast<size_t>(width - column);
  std::memset(win->rowRecords[row].characters + from, kBlank, n);
  std::memset(win->rowRecords[row].attributes + from, win->state->attribute, n);
}

void ClearTextWinRow(sTextWin* win, int32_t row) {
  if (!HasCells(win) || row < 0 || row >= win->rows) return;
  MakeDeferredCells(win);
  const size_t n = static_cast<size_t>(std::min(kTextWinMaxText, win->columns));
  std::memset(win->rowRecords[row].characters, kBlank, n);
  std::memset(win->rowRecords[row].attributes, win->state->attribute, n);
}

// True only when this call made the cells; a second call finds them in place and returns false.
bool MakeTextWinCells(sTextWin* win) {
  if (!win || win->child || !CellsPending(win)) return false;
  MakeDeferredCells(win);
  return true;
}

// Clears the contents, cursor and scroll without drawing; the current colour and highlight remain.
// Pending cells already read blank, so they are not made here.
void ClearTextWin(sTextWin* win) {
  if (!win) return;
  sTextWinState& s = *win->state;
  s.cursorRow = s.cursorColumn = 0;
  s.firstShown = win->fixedRows;
  s.rowSet.Clear();
  if (!HasCells(win) || CellsPending(win)) return;
  // Goes through the full capacity, not just `rows`, so rows cut off by SetTextWinRows do not
  // bring old text back when the window grows again.
  for (int32_t r = 0; r < Capacity(win); ++r) {
    std::memset(win->rowRecords[r].characters, kBlank, static_cast<size_t>(win->columns));
    std::memset(win->rowRecords[r].attributes, 0, static_cast<size_t>(win->columns));
  }
}

// Each buffer needs rows * (columns + 1) places and must outlive the window's use of it, since the
// row records only point into it. The backgrounds may be null.
void InitTextWin(sTextWin* win, char* characters, uint8_t* attributes, uint8_t* backgrounds) {
  if (!win || !characters || !attributes) return;
  win->state->state = kTextWinHidden;
  win->state->hold = 0;
  win->state->attribute = 0;
  win->state->background = 0;
  const size_t stride = static_cast<size_t>(win->columns + 1);
  win->ownRows.assign(static_cast<size_t>(win->rows), sTextRow{});
  for (size_t r = 0; r < win->ownRows.size(); ++r) {
    win->ownRows[r].characters = characters + r * stride;
    win->ownRows[r].attributes = attributes + r * stride;
    win->ownRows[r].backgrounds = backgrounds ? backgrounds + r * stride : nullptr;
    characters[r * stride + static_cast<size_t>(win->columns)] = '\0';
    if (backgrounds) std::memset(backgrounds + r * stride, win->background, stride);
  }
  win->rowRecords = win->ownRows.data();
  // Comes last, as it reaches the cells through the row records set just above.
  ClearTextWin(win);
}

void SetTextWinCursor(sTextWin* win, int32_t row, int32_t column) {
  if (!win) return;
  // Row and column are checked separately, so a bad row still lets a good column through.
  if (row >= 0 && row < win->rows) win->state->cursorRow = row;
  if (column >= 0 && column < win->columns) win->state->cursorColumn = column;
}
int32_t GetTextWinCursorRow(const sTextWin* win) { return win ? win->state->cursorRow : -1; }
int32_t GetTextWinCursorCol(const sTextWin* win) { return win ? win->state->cursorColumn : -1; }

const char* GetTextWinText(const sTextWin* win, int32_t row, int32_t column) {
  if (!HasCells(win) || win->state->state == kTextWinHidden) return nullptr;
  if (row < 0 || row >= win->rows || column < 0 || column >= win->columns) return nullptr;
  // Making the cells does not change what the window reads as, which is why a const window may be
  // cast here.
  MakeDeferredCells(const_cast<sTextWin*>(win));
  return win->rowRecords[row].characters + column;
}

void SetTextWinColor(sTextWin* win, int32_t colour) {
  if (!win || colour < kFirstTextColour || colour > kLastTextColour) return;
  uint8_t& a = win->state->attribute;
  a = static_cast<uint8_t>((a & kTextWinHighlight) | colour);
}
int32_t GetTextWinColor(const sTextWin* win) {
  return win ? win->state->attribute & kColourBits : -1;
}

void SetTextWinHighlight(sTextWin* win, int32_t on) {
  if (!win) return;
  uint8_t& a = win->state->attribute;
  a = static_cast<uint8_t>(on ? (a | kTextWinHighlight) : (a & kColourBits));
}
int32_t IsTextWinHighlighted(const sTextWin* win) {
  return win && (win->state->attribute & kTextWinHighlight) ? 1 : 0;
}

// Changes the cells only; the caller redraws. Cells with colour 0 are changed whatever `from` is,
// and blanks are left alone.
void ReplaceTextWinColor(sTextWin* win, int32_t from, int32_t to) {
  if (!HasCells(win) || CellsPending(win) || to < 0 || to > kColourBits) return;
  for (int32_t r = 0; r < win->rows; ++r) {
    sTextRow& row = win->rowRecords[r];
    for (int32_t c = 0; c < win->columns; ++c) {
      if (row.characters[c] == kBlank || row.characters[c] == '\0') continue;
      const int32_t colour = row.attributes[c] & kColourBits;
      if (colour == from || colour == 0)
        row.attributes[c] = static_cast<uint8_t>((row.attributes[c] & kTextWinHighlight) | to);
    }
  }
}

void ReplaceTextWinBackground(sTextWin* win, int32_t from, int32_t to, int32_t firstColumn,
                              int32_t lastColumn) {
  if (!HasCells(win) || CellsPending(win) || to < 0 || to > 0xFF) return;
  const int32_t first = std::max(firstColumn, 0);
  // A negative last column means up to the end of the row. As with the text colours, a background
  // of 0 is replaced too.
  const int32_t last = lastColumn < 0 ? win->columns - 1 : std::min(lastColumn, win->columns - 1);
  for (int32_t r = 0; r < win->rows; ++r) {
    uint8_t* back = win->rowRecords[r].backgrounds;
    if (!back) continue;
    for (int32_t c = first; c <= last; ++c)
      if (back[c] == from || back[c] == 0) back[c] = static_cast<uint8_t>(to);
  }
}

void SetTextWinPosition(sTextWin* win, int32_t x, int32_t y) {
  if (!win) return;
  // Frame and text origin move to the same point, so any margin there was between them is gone.
  win->x = win->textX = x;
  win->y = win->textY = y;
}

// ---- shape and scrolling

int32_t GetTextWinRows(const sTextWin* win) { return HasCells(win) ? win->rows : 0; }
int32_t GetTextWinVisibleRows(const sTextWin* win) { return win ? win->visibleRows : 0; }
int32_t GetTextWinScrollRow(const sTextWin* win) {
  return win ? win->state->firstShown - win->fixedRows : 0;
}

void SetTextWinRows(sTextWin* win, int32_t n) {
  if (!win) return;
  // Rows beyond the capacity have no cells, so the count is clipped to it.
  n = std::clamp(n, 0, Capacity(win));
  if (n == win->rows) return;
  win->rows = n;
  AfterShapeChange(win);
}

void SetTextWinVisibleRows(sTextWin* win, int32_t n) {
  if (!win) return;
  n = std::max(n, 0);
  if (n == win->visibleRows) return;
  win->visibleRows = n;
  AfterShapeChange(win);
}

void SetTextWinScroll(sTextWin* win, int32_t n) {
  if (!win) return;
  n = std::clamp(n, 0, win->rows);
  sTextWinState& s = *win->state;
  const int32_t f = win->fixedRows;
  if (f == 0) {
    s.firstShown = n;
  } else {
    // The fixed rows always stay in the set. With 2 of them, 6 visible rows and n = 3, it becomes
    // 0, 1, 5, 6, 7 and 8, which ScreenRow places on screen rows 0 to 5.
    s.rowSet.Clear();
    for (int32_t r = 0; r < f; ++r) s.rowSet.Add(r);
    for (int32_t r = n + f; r < n + win->visibleRows && r < win->rows; ++r) s.rowSet.Add(r);
    s.firstShown = n + f;
  }
  if (s.state == kTextWinShown) Redraw(win);
}

void ScrollTextWin(sTextWin* win, int32_t direction, int32_t n) {
  if (!win) return;
  sTextWinState& s = *win->state;
  // A child window does not scroll; its cursor goes back to the top instead.
  if (win->child) {
    s.cursorRow = 0;
    return;
  }
  if (win->fixedRows == 0) {
    if (direction == 1) {
      s.firstShown += n;
      // Scrolling past the last full page wraps to the top and takes the cursor along. With 20
      // rows and 6 visible, 14 is the last first row, and 15 becomes 0.
      if (s.firstShown > win->rows - win->visibleRows) s.firstShown = s.cursorRow = 0;
    } else {
      s.firstShown = std::max(s.firstShown - n, 0);
    }
    if (s.state == kTextWinShown) Redraw(win);
    return;
  }
  const int32_t scroll = s.firstShown - win->fixedRows;
  SetTextWinScroll(win, direction == 1 ? scroll + n : std::max(scroll - n, 0));
}

// ---- state

void ShowTextWin(sTextWin* win) {
  if (!win || win->state->state == kTextWinShown) return;
  sTextWinState& s = *win->state;
  // A window above covers this one, so only the state is noted; RedrawTextWinChildren draws it
  // once the hold ends.
  if (s.hold) {
    s.state = kTextWinShown;
    StateChanged(win);
    return;
  }
  EraseUnder(win);
  // Runs while the window is not yet marked as shown, so a hook that suspends the window's group
  // does not suspend the window itself.
  if (win->showHook) win->showHook(win);
  const int32_t was = s.state;
  s.state = kTextWinShown;
  // A suspended window kept its cells and is drawn in full. A hidden one lost its contents when it
  // was hidden, so only its hook draws.
  if (was == kTextWinSuspended) {
    Redraw(win);
  } else if (win->drawHook && ModeAllows(win)) {
    win->drawHook(win);
  }
  StateChanged(win);
}

void HideTextWin(sTextWin* win) {
  if (!win || win->state->state == kTextWinHidden) return;
  if (!win->state->hold) {
    Erase(win);
    RedrawTextWinChildren(win);
  }
  if (HasCells(win)) ClearTextWin(win);
  ForgetDrawn(win);
  // The hook must run before the state changes, since ShowNextSuspendedTextWin does nothing for a
  // window that is no longer shown.
  if (win->hideHook) win->hideHook(win);
  win->state->state = kTextWinHidden;
  StateChanged(win);
}

void SuspendTextWin(sTextWin* win) {
  if (!win || win->child || win->state->state == kTextWinSuspended) return;
  const bool wasShown = win->state->state == kTextWinShown;
  // Set before the hide hook, the other way round from HideTextWin, so a hook that calls
  // ShowNextSuspendedTextWin brings up no other window here. The contents are kept for the next
  // showing.
  win->state->state = kTextWinSuspended;
  if (wasShown && !win->state->hold) {
    if (win->hideHook) win->hideHook(win);
    Erase(win);
    RedrawTextWinChildren(win);
  }
  StateChanged(win);
}

void SuspendTextWinGroup(int32_t mask) {
  for (sTextWin* w : g_TextPanels)
    if (w && (w->group & mask) && w->state->state == kTextWinShown) SuspendTextWin(w);
}

void SuspendTextWinGroupOf(sTextWin* win) {
  if (win) SuspendTextWinGroup(win->group);
}

void ShowNextSuspendedTextWin(sTextWin* win) {
  if (!win || win->state->state != kTextWinShown) return;
  sTextWin* next = nullptr;
  for (sTextWin* w : g_TextPanels) {
    if (!w || !(w->group & kInfoGroups) || w->state->state != kTextWinSuspended) continue;
    // The strict comparison lets the earlier panel win among equal sort keys.
    if (!next || w->sortKey < next->sortKey) next = w;
  }
  // When "Scales" has the lowest key nothing is shown at all; the next candidate is not tried.
  if (next && std::strcmp(next->name, "Scales") != 0) ShowTextWin(next);
}

bool IsTextWinHidden(const sTextWin* win) { return !win || win->state->state == kTextWinHidden; }
bool IsTextWinShown(const sTextWin* win) { return win && win->state->state == kTextWinShown; }
bool IsTextWinSuspended(const sTextWin* win) {
  return win && win->state->state == kTextWinSuspended;
}

void RefreshTextWin(sTextWin* win) {
  if (!win) return;
  // The cells are emptied first, so what appears is what the draw hook prints anew.
  ClearTextWin(win);
  Redraw(win);
}

void RefreshTopTextWin(sTextWin* win) {
  if (HasCells(win)) Redraw(win);
}

void RefreshAllTextWins() {
  for (sTextWin* w : g_TextPanels) RefreshTopTextWin(w);
}

void RedrawTextWinChildren(sTextWin* win) {
  if (!win) return;
  for (sTextWin* const* u = win->under; u && *u; ++u) {
    sTextWin* w = *u;
    w->state->hold = 0;
    // A shown window is redrawn and goes on covering those beneath it, which stay held. A hidden
    // one covers nothing, so the release passes through to the windows under it.
    if (w->state->state == kTextWinShown) {
      Erase(w);
      Redraw(w);
    } else if (w->state->state == kTextWinHidden) {
      RedrawTextWinChildren(w);
    }
  }
}

namespace {

// What a child window drew: the runs of drawn cells of each row on screen.
void DrawRemembered(sTextWin* w, cTextWinOutput& out) {
  for (int32_t row = 0; row < w->rows; ++row) {
    const int32_t sr = ScreenRow(w, row);
    if (sr < 0) continue;
    const size_t base = CellIndex(w, row, 0);
    const sTextRow r{w->ownCharacters.data() + base, w->ownAttributes.data() + base,
                     w->ownBackgrounds.data() + base};
    int32_t c = 0;
    while (c < w->columns) {
      int32_t e = c;
      while (e < w->columns && r.characters[e] != kUndrawn) ++e;
      // Undrawn cells split a row: "ab", two undrawn cells and "c" are drawn as columns 0 to 1 and
      // column 4, leaving the gap as it is on screen.
      if (e > c) DrawCells(w, out, r, sr, c, e);
      c = e + 1;
    }
  }
}

}  // namespace

void DrawTextWin(sTextWin* win, cTextWinOutput& out) {
  if (win && KeepsDrawing(win) && Drawable(win)) {
    DrawRemembered(win, out);
    return;
  }
  if (!HasCells(win) || !Drawable(win)) return;
  // Drawing reads the row records, so a deferred window gets its cells here if nothing has made
  // them before.
  MakeDeferredCells(win);
  const sTextWinState& s = *win->state;
  const int32_t from = win->fixedRows > 0 ? 0 : s.firstShown;
  for (int32_t row = from; row < win->rows; ++row) {
    const int32_t sr = ScreenRow(win, row);
    if (sr < 0) {
      // Without fixed rows nothing further down can be visible, so a long window stops here
      // instead of walking all its rows. With fixed rows, gaps in the set are skipped and the walk
      // goes on.
      if (win->fixedRows == 0 && row - s.firstShown >= win->visibleRows) break;
      continue;
    }
    DrawRun(win, out, row, sr, 0, win->columns);
  }
}

void PaintTextWins(cTextWinOutput& out) {
  // Windows beneath others first: the table, then the window outside it, then the containers.
  for (sTextWin* w : g_TextPanels) DrawTextWin(w, out);
  for (const char* name : {"DSP Normalization", "Status area", "Waveform area", "Measurement area"})
    DrawTextWin(FindTextWin(name), out);
}

// ---- owners, modes, lists

void SetTextWinOwner(int32_t id) { g_owner = id; }
void SetTextWinOwnerOf(const sTextWin* win) { g_owner = win ? win->owner : kTextWinNoOwner; }
int32_t GetTextWinOwner() { return g_owner; }
int32_t GetTextWinOwnerPreferring(const sTextWin* win, const sTextWin* second) {
  // The second window is preferred if its owner is that of the bottom pane or the current one;
  // otherwise the first window answers.
  if (second && (second->owner == TextWinN().BottomPaneOwner() || second->owner == g_owner))
    return second->owner;
  return win ? win->owner : kTextWinNoOwner;
}

void RunTextWinCallbacks() {
  FlushRedraw();
  for (sTextWin* w : g_TextPanels)
    if (w && w->owner == g_owner && w->ownerRefreshHook) w->ownerRefreshHook(w);
  // The owner counts for one round only. The second flush passes on the state changes made by the
  // hooks.
  g_owner = kTextWinNoOwner;
  FlushRedraw();
}

void ClearTextWinRedraw() { g_redrawPending = false; }
bool IsTextWinRedrawPending() { return g_redrawPending; }

void SetTextWinMode(int32_t mask) {
  TextWinN().PauseAcquisition();
  g_mode = mask;
}
int32_t GetTextWinMode() { return g_mode; }

int32_t ListTextWins(int32_t mask, sTextWinListEntry* out, int32_t capacity) {
  int32_t n = 0;
  for (sTextWin* w : g_TextPanels) {
    if (!w || !(w->group & mask)) continue;
    // Counts on past the capacity, so the result may exceed the entries stored, and a null `out`
    // just counts. The stored ones are the first in table order, not those with the lowest keys.
    if (out && n < capacity) out[n] = sTextWinListEntry{w->name, w->sortKey, w->owner};
    ++n;
  }
  if (out) {
    std::stable_sort(out, out + std::min(n, capacity),
                     [](const sTextWinListEntry& a, const sTextWinListEntry& b) {
                       return a.sortKey < b.sortKey;
                     });
  }
  return n;
}

int32_t GetInfoWindowFlags() {
  // Suspended windows count as well as shown ones: Measurements and Markers suspended by Mask Test
  // give 1 + 2 + 16 = 0x13.
  auto on = [](const char* name) {
    const sTextWin* w = FindTextWin(name);
    return w && (IsTextWinShown(w) || IsTextWinSuspended(w));
  };
  int32_t flags = 0;
  if (on("Measurements")) flags |= 1;
  if (on("Markers")) flags |= 2;
  if (on("Logic")) flags |= 4;
  if (on("Histogram")) flags |= 8;
  if (on("Mask Test")) flags |= 16;
  if (on("Limit test")) flags |= 32;
  if (on("Color Grade")) flags |= 64;
  if (on("Navigation")) flags |= 256;
  // Tested last because "Scales" counts only beside at least one other window.
  if (flags && on("Scales")) flags |= 128;
  return flags;
}

sTextWin* TextWinHitTest(POINT point, int32_t* column) {
  for (sTextWin* w : g_TextPanels) {
    if (!w || !Drawable(w)) continue;
    const POINT o = TextWinN().PaneOrigin(w->pane);
    const LONG left = o.x + w->x, top = o.y + w->y;
    if (point.x < left || point.y < top || point.x >= left + w->width || point.y >= top + w->height)
      continue;
    // The column counts from the text origin, not the frame: at x = 47 with textX 2, pane origin 0
    // and 6-pixel cells it is 45 / 6 = 7. A cell width of 0 is raised to 1 to avoid dividing by
    // zero.
    if (column) *column = (point.x - w->textX - o.x) / std::max(w->cellWidth, 1);
    return w;
  }
  return nullptr;
}
