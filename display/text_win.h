// Text windows: character-cell areas (rows x columns, a colour attribute per cell, a cursor,
// scrolling, and a state: hidden, shown, suspended) in fixed places of the screen. Their owners
// (measurements, markers, mask test, status line and others) write into them with the functions
// below; a shown window draws changed text at once through its pane's text output
// (cTextWinNeighbours). The information windows below the grid share one area: showing one
// suspends the others of its group, hiding it brings back the suspended one with the smallest
// sort key.
//
// Every function takes a null window and then does nothing (answering 0, null or -1 as noted).
// Out-of-range rows, columns and colours are ignored; texts are cut at 106 characters and at the
// window's width.
//
// The table of the 20 windows (g_TextPanels, in the order every operation over all windows
// visits them): 0 "Measurements", 1 "Marker Meas", 2 "Msg", 3 "Run until", 4 "Num averages",
// 5 "Sample rate", 6 "Memory depth", 7 "Peak Detect", 8 "Full debug", 9 "Text", 10 "Scales",
// 11 "Color Grade", 12 "Navigation", 13 "Debug", 14 "Mask Test", 15 "Histogram", 16 "Limit test",
// 17 "Markers", 18 "Logic", 19 "User". The containers "Status area", "Waveform area" and
// "Measurement area" and the window "DSP Normalization" are not in it.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/signal_set.h"
#include "platform/ui/windef.h"

constexpr int32_t kTextWinHidden = 0;
constexpr int32_t kTextWinShown = 1;
constexpr int32_t kTextWinSuspended = 2;
constexpr int32_t kTextWinMaxText = 106;
constexpr int32_t kTextWinNoOwner = 10;
constexpr uint8_t kTextWinHighlight = 0x80;

struct sTextWin;
using TextWinHook = void (*)(sTextWin* win);

struct sTextWinState {
  int32_t state = kTextWinHidden;
  int32_t hold = 0;
  int32_t cursorRow = 0;
  int32_t cursorColumn = 0;
  int32_t firstShown = 0;
  sSignalSet rowSet{128};  // rows on screen of a window with fixed rows (empty: by position)
  uint8_t attribute = 0;   // colour in bits 0-6, bit 7 highlighted
  uint8_t background = 0;
};

struct sTextRow {
  char* characters = nullptr;
  uint8_t* attributes = nullptr;
  uint8_t* backgrounds = nullptr;  // may be null
};

struct sTextWin {
  // A free-standing window of its own with rows x columns cells, font 0, 6 x 12 cells, shown,
  // default colours 36 on 39 (for owners that keep a window of their own, and tests).
  sTextWin(int32_t rows, int32_t columns);
  // A window of the table (InitTextWins fills it).
  sTextWin() = default;
  sTextWin(const sTextWin&) = delete;
  sTextWin& operator=(const sTextWin&) = delete;

  int32_t Rows() const { return rows; }
  int32_t Columns() const { return columns; }
  // Row r's characters as they read now (empty outside the rows or for a child).
  std::string RowText(int32_t row) const;

  int32_t child = 0;
  int32_t pane = 0;
  int32_t group = 0;
  int32_t mode = 0;
  char name[20] = {};
  int32_t font = 0;
  int32_t sortKey = 0;
  int32_t owner = 0;
  int32_t fixedRows = 0;
  int32_t visibleRows = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t colour = 36;
  int32_t background = 39;
  int32_t cellWidth = 6;
  int32_t cellHeight = 12;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0, y = 0;
  int32_t textX = 0, textY = 0;
  sTextWinState* state = nullptr;
  sTextRow* rowRecords = nullptr;
  sTextWin* const* under = nullptr;  // null-ended
  sTextWin* parent = nullptr;
  TextWinHook drawHook = nullptr;
  TextWinHook eraseHook = nullptr;
  TextWinHook showHook = nullptr;
  TextWinHook hideHook = nullptr;
  TextWinHook ownerRefreshHook = nullptr;

  // The rows in use and shown of a text panel's owner (text_panels.h).
  mutable std::mutex lock;

  // Storage of the cells and records (InitTextWin lays the records over any buffers); a child
  // window keeps here what it drew instead ('\0': a cell it has not drawn).
  std::vector<char> ownCharacters;
  std::vector<uint8_t> ownAttributes, ownBackgrounds;
  std::vector<sTextRow> ownRows;
  // A window of many rows gets its cells when something first writes or draws into it: until
  // then every cell reads blank and the cells' storage takes no memory (cellCapacity rows).
  bool cellsDeferred = false;
  int32_t cellCapacity = 0;
  sTextWinState ownState;
  std::vector<sTextWin*> ownUnder;
};

// The pane text output and the neighbours of the text windows (installed by the application).
class cTextWinOutput {
 public:
  virtual ~cTextWinOutput() = default;
  // Text in palette colours at (x, y) of the pane.
  virtual void DrawText(int32_t /*pane*/, int32_t /*x*/, int32_t /*y*/, std::string_view /*text*/,
                        int32_t /*colour*/, int32_t /*background*/, bool /*highlighted*/,
                        int32_t /*font*/) {}
  // A rectangle of the pane filled with a palette colour.
  virtual void FillRect(int32_t /*pane*/, const RECT& /*rect*/, int32_t /*colour*/) {}
};

class cTextWinNeighbours : public cTextWinOutput {
 public:
  // The erase hook of "Text" and "Full debug". The default is right: erasing fills the window's
  // area in colour 39 already, and the panes under these two windows redraw themselves.
  virtual void EraseHook(sTextWin* /*win*/) {}
  // The bottom graticule pane learns the group bits of an information window.
  virtual void BottomPaneGroupBits(int32_t /*bits*/) {}
  // A pending redraw flushed: the waveform window is laid out and the bottom pane restacked.
  virtual void LayoutAfterRedraw() {}
  // An information window was shown, suspended or hidden (on the thread that did it): the
  // bottom graticule pane's tabs follow at the next layout of the waveform window.
  virtual void InfoWindowsChanged() {}
  // The display-mode mask changes: acquisition pauses first when it runs.
  virtual void PauseAcquisition() {}
  // The owner id whose windows the bottom graticule pane shows now (10: none).
  virtual int32_t BottomPaneOwner() { return kTextWinNoOwner; }
  // A pane's origin on the screen (layout 0: 0 results, 1 waveform area, 2 and 3 status line).
  virtual POINT PaneOrigin(int32_t pane);
};
cTextWinNeighbours& TextWinNeighbours();
void InstallTextWinNeighbours(std::unique_ptr<cTextWinNeighbours> impl);

// ---- the table

constexpr int32_t kTextWinCount = 24;
constexpr int32_t kTextPanelCount = 20;
// The 24 windows (filled by InitTextWins) and their names.
sTextWin* FindTextWin(std::string_view name);
// Fills the 24 windows and the table of 20, and points g_pStatusLine at "Msg". Start-up.
void InitTextWins();
// Every window back to hidden and empty (tests); the table stays.
void ResetTextWins();
// The 20 windows of the table (null before InitTextWins).
extern sTextWin* g_TextPanels[kTextPanelCount];
// The status line: the "Msg" window (null while there is none).
extern sTextWin* g_pStatusLine;
// The shared character-cell window the diagnostics write into ("Text"); null before start-up.
extern sTextWin* g_pDiagTextPanel;

// ---- contents and cursor

void PrintTextWinAt(sTextWin* win, int32_t row, int32_t column, const char* text);
void WriteTextWin(sTextWin* win, const char* text);
void WriteTextWinLine(sTextWin* win, const char* text);
void ClearTextWinToEnd(sTextWin* win, int32_t row, int32_t column);
void ClearTextWinRow(sTextWin* win, int32_t row);
void ClearTextWin(sTextWin* win);
// Gives a window whose cells wait for the first write (the long "Full debug" window) its
// cells now, blank, keeping its state; false when it has them already or makes none.
bool MakeTextWinCells(sTextWin* win);
// Lays the row records over the buffers (rows x (columns + 1) bytes each; `backgrounds` may be
// null), resets the state to hidden and clears.
void InitTextWin(sTextWin* win, char* characters, uint8_t* attributes, uint8_t* backgrounds);
void SetTextWinCursor(sTextWin* win, int32_t row, int32_t column);
int32_t GetTextWinCursorRow(const sTextWin* win);
int32_t GetTextWinCursorCol(const sTextWin* win);
const char* GetTextWinText(const sTextWin* win, int32_t row, int32_t column);
// Palette indexes 20-67 only; bit 7 (highlight) is kept.
void SetTextWinColor(sTextWin* win, int32_t colour);
int32_t GetTextWinColor(const sTextWin* win);
void SetTextWinHighlight(sTextWin* win, int32_t on);
int32_t IsTextWinHighlighted(const sTextWin* win);
void ReplaceTextWinColor(sTextWin* win, int32_t from, int32_t to);
void ReplaceTextWinBackground(sTextWin* win, int32_t from, int32_t to, int32_t firstColumn,
                              int32_t lastColumn);
void SetTextWinPosition(sTextWin* win, int32_t x, int32_t y);

// ---- shape and scrolling

int32_t GetTextWinRows(const sTextWin* win);
int32_t GetTextWinVisibleRows(const sTextWin* win);
int32_t GetTextWinScrollRow(const sTextWin* win);
void SetTextWinRows(sTextWin* win, int32_t n);
void SetTextWinVisibleRows(sTextWin* win, int32_t n);
void SetTextWinScroll(sTextWin* win, int32_t n);
void ScrollTextWin(sTextWin* win, int32_t direction, int32_t n);

// ---- state

void ShowTextWin(sTextWin* win);
void HideTextWin(sTextWin* win);
void SuspendTextWin(sTextWin* win);
void SuspendTextWinGroup(int32_t mask);
void SuspendTextWinGroupOf(sTextWin* win);
void ShowNextSuspendedTextWin(sTextWin* win);
bool IsTextWinHidden(const sTextWin* win);
bool IsTextWinShown(const sTextWin* win);
bool IsTextWinSuspended(const sTextWin* win);
void RefreshTextWin(sTextWin* win);
void RefreshTopTextWin(sTextWin* win);
void RefreshAllTextWins();
void RedrawTextWinChildren(sTextWin* win);
// Draws the window's rows that are on screen through `out` (nothing unless shown, not held and
// allowed by the mode mask); a child window draws again what it drew.
void DrawTextWin(sTextWin* win, cTextWinOutput& out);
// Every shown window through `out` (the pane's repaint).
void PaintTextWins(cTextWinOutput& out);

// ---- owners, modes, lists

void SetTextWinOwner(int32_t id);
void SetTextWinOwnerOf(const sTextWin* win);
int32_t GetTextWinOwner();
// The owner of `second` when that is the bottom pane's current owner or the current owner, else
// the owner of `win` (10 for null windows).
int32_t GetTextWinOwnerPreferring(const sTextWin* win, const sTextWin* second);
void RunTextWinCallbacks();
void ClearTextWinRedraw();
bool IsTextWinRedrawPending();
void SetTextWinMode(int32_t mask);
int32_t GetTextWinMode();
struct sTextWinListEntry {
  const char* name;
  int32_t sortKey;
  int32_t owner;
};
int32_t ListTextWins(int32_t mask, sTextWinListEntry* out, int32_t capacity);
int32_t GetInfoWindowFlags();
// The first shown, not held window of the 20 whose rectangle holds the point (screen
// coordinates), and the column under it; null when none.
sTextWin* TextWinHitTest(POINT point, int32_t* column);
