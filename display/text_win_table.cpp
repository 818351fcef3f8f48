// The text windows of the screen and the table of 20.
#include <algorithm>
#include <cstring>

#include "display/text_win.h"

// These pointers lead into g_windows and stay null until InitTextWins looks the names up.
sTextWin* g_TextPanels[kTextPanelCount] = {};
sTextWin* g_pStatusLine = nullptr;
sTextWin* g_pDiagTextPanel = nullptr;

namespace {

// The rows of kSpecs fill these fields by position, so a field added or moved here shifts the
// values of all rows. Read this way, "Scales" is in pane 0 and group 3 with sort key 100 and owner
// 8, and shows 6 of its 12 rows.
struct sTextWinSpec {
  const char* name;
  int32_t pane, group, mode, sortKey, owner;
  int32_t fixedRows, visibleRows, rows, columns;
  int32_t colour, background;
  int32_t width, height;
  int32_t x, y, textX, textY;
  int32_t child;
};

constexpr int32_t kFramed = 59;  // the mode bits of the waveform-area windows
// The window that shows the acquisition mode, and the text it shows.
constexpr const char* kAcquisitionModeWindow = "Peak Detect";

// In the order of the records; positions are relative to the pane.
constexpr sTextWinSpec kSpecs[kTextWinCount] = {
    {"Memory depth", 2, 0, 0, 0, 0, 0, 1, 1, 14, 36, 39, 87, 12, 78, 14, 78, 14, 0},
    {"Num averages", 2, 0, 0, 0, 0, 0, 1, 1, 14, 36, 39, 87, 12, 78, 14, 78, 14, 0},
    {"Peak Detect", 2, 0, 0, 0, 0, 0, 1, 1, 14, 36, 39, 87, 12, 78, 14, 78, 14, 0},
    {"Sample rate", 2, 0, 0, 0, 0, 0, 1, 1, 12, 36, 39, 75, 12, 2, 14, 2, 14, 0},
    {"Run until", 2, 0, 0, 0, 0, 0, 1, 1, 21, 36, 39, 129, 12, 439, 14, 439, 14, 0},
    {"DSP Normalization", 3, 0, 0, 0, 0, 0, 1, 1, 19, 36, 39, 117, 12, 405, 14, 405, 14, 0},
    {"Msg", 2, 0, 0, 0, 0, 0, 1, 1, 91, 36, 39, 546, 12, 2, 0, 2, 0, 0},
    {"Status area", 2, 0, 0, 0, 0, 0, 2, 2, 92, 36, 39, 552, 24, 0, 0, 0, 0, 0},
    {"Text", 1, 0, kFramed, 0, 0, 0, 30, 30, 80, 36, 39, 480, 360, 2, 1, 3, 1, 0},
    {"Full debug", 1, 0, kFramed, 0, 0, 0, 30, 20000, 85, 36, 39, 513, 360, 0, 0, 50, 0, 0},
    {"User", 1, 0, 0, 0, 0, 0, 40, 40, 106, 36, 32, 640, 480, 0, 0, 1, 0, 1},
    {"Waveform area", 1, 0, kFramed, 0, 0, 0, 30, 30, 92, 36, 39, 552, 360, 0, 0, 0, 0, 0},
    {"Measurements", 0, 3, 0, 0, 1, 1, 6, 32, 92, 35, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Marker Meas", 0, 0, 0, 10, 2, 1, 6, 32, 26, 35, 39, 156, 72, 16, 1, 16, 1, 0},
    {"Markers", 0, 2, 0, 20, 2, 0, 6, 6, 66, 29, 39, 397, 72, 172, 1, 172, 1, 0},
    {"Logic", 0, 2, 0, 30, 3, 0, 6, 6, 92, 29, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Histogram", 0, 3, 0, 40, 4, 0, 6, 6, 93, 35, 39, 558, 72, 0, 1, 0, 1, 0},
    {"Mask Test", 0, 3, 0, 50, 5, 0, 6, 6, 92, 35, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Limit test", 0, 2, 0, 60, 6, 0, 1, 1, 66, 35, 39, 397, 72, 172, 1, 172, 1, 0},
    {"Color Grade", 0, 3, 0, 70, 7, 0, 6, 6, 92, 35, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Scales", 0, 3, 0, 100, 8, 1, 6, 12, 89, 35, 39, 538, 72, 30, 1, 30, 1, 0},
    {"Navigation", 0, 3, 0, 110, 9, 0, 6, 6, 92, 35, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Debug", 0, 0, 0, 0, 0, 0, 6, 6, 92, 35, 39, 552, 72, 16, 1, 16, 1, 0},
    {"Measurement area", 0, 0, 0, 0, 0, 0, 6, 6, 92, 36, 39, 552, 72, 0, 0, 0, 0, 0},
};

// The table of 20, by name.
constexpr const char* kPanelOrder[kTextPanelCount] = {
    "Measurements", "Marker Meas", "Msg",        "Run until",  "Num averages",
    "Sample rate",  "Memory depth", "Peak Detect", "Full debug", "Text",
    "Scales",       "Color Grade",  "Navigation",  "Debug",      "Mask Test",
    "Histogram",    "Limit test",   "Markers",     "Logic",      "User"};

// Unused places of beneath are null, and SetUnder stops at the first null. A list longer than
// seven needs a larger array here and more arguments in TextWinTableBuild.
struct sUnder {
  const char* window;
  const char* beneath[7];
};
constexpr const char* kInfoBeneath[] = {"Measurements", "Markers", "Marker Meas"};
constexpr sUnder kUnder[] = {
    {"Status area", {"Peak Detect", "Sample rate", "DSP Normalization", "Msg"}},
    {"Peak Detect", {"Num averages"}},
    {"Num averages", {"Memory depth"}},
    {"DSP Normalization", {"Run until"}},
    {"Waveform area", {"User"}},
    {"User", {"Full debug"}},
    {"Full debug", {"Text"}},
    {"Markers", {"Limit test"}},
    {"Measurement area", {"Mask Test", "Histogram", "Color Grade", "Scales", "Navigation", "Debug"}},
};
constexpr const char* kInfoCovers[] = {"Mask Test", "Histogram", "Color Grade", "Scales",
                                       "Navigation", "Debug"};

// The records stay in place for the whole run, and a reset refills them, so pointers handed out by
// FindTextWin stay valid.
sTextWin g_windows[kTextWinCount];
bool g_built = false;

void InfoShow(sTextWin* win) { SuspendTextWinGroupOf(win); }
void InfoHide(sTextWin* win) { ShowNextSuspendedTextWin(win); }
void InfoOwnerRefresh(sTextWin* win) {
  if (win) TextWinNeighbours().BottomPaneGroupBits(win->group);
}
void ErasePane(sTextWin* win) { TextWinNeighbours().EraseHook(win); }

// Rebuilds the null-terminated list of windows beneath w and makes w their parent. Clearing first
// keeps a second build from doubling the list. Names that are not found are skipped. A window
// named in several lists keeps the parent set last.
void SetUnder(sTextWin& w, std::initializer_list<const char*> names) {
  w.ownUnder.clear();
  for (const char* n : names) {
    if (!n) break;
    if (sTextWin* u = FindTextWin(n)) {
      w.ownUnder.push_back(u);
      u->parent = &w;
    }
  }
  w.ownUnder.push_back(nullptr);
  // Taken only after the last push_back, because growing the vector may move its storage.
  w.under = w.ownUnder.data();
}

// Works in two passes: the first fills each record from its spec and gives it its cells, the
// second links the windows by name. It runs again on a reset, so it must overwrite whatever
// earlier use left in these fields.
void TextWinTableBuild() {
  for (int32_t i = 0; i < kTextWinCount; ++i) {
    const sTextWinSpec& s = kSpecs[i];
    sTextWin& w = g_windows[i];
    // The last byte of name is not written here and must stay zero to end the string.
    std::strncpy(w.name, s.name, sizeof w.name - 1);
    w.child = s.child;
    w.pane = s.pane;
    w.group = s.group;
    w.mode = s.mode;
    w.font = s.pane == 1 ? 1 : 0;
    w.sortKey = s.sortKey;
    w.owner = s.owner;
    w.fixedRows = s.fixedRows;
    w.visibleRows = s.visibleRows;
    w.rows = s.rows;
    w.columns = s.columns;
    w.colour = s.colour;
    w.background = s.background;
    w.width = s.width;
    w.height = s.height;
    w.x = s.x;
    w.y = s.y;
    w.textX = s.textX;
    w.textY = s.textY;
    w.state = &w.ownState;
    w.ownState = sTextWinState{};
    // Holds for groups 2 and 3, such as "Markers" and "Scales"; windows of group 0, such as
    // "Marker Meas" and "Debug", get no hooks here.
    if (s.group & 3) {
      w.showHook = InfoShow;
      w.hideHook = InfoHide;
      w.ownerRefreshHook = InfoOwnerRefresh;
    }
    const std::string_view name = s.name;
    if (name == "Text" || name == "Full debug") w.eraseHook = ErasePane;
    if (w.child) {
      // A child draws without cells; it remembers what it drew for its pane's repaints.
      w.rowRecords = nullptr;
      // Each row takes one entry more than its columns: 40 rows of 106 columns need 40 * 107 =
      // 4280 entries.
      const size_t drawn = static_cast<size_t>(w.rows) * static_cast<size_t>(w.columns + 1);
      w.ownCharacters.assign(drawn, '\0');
      w.ownAttributes.assign(drawn, 0);
      w.ownBackgrounds.assign(drawn, 0);
      continue;
    }
    if (name == "Full debug") {
      // The long debug window keeps no backgrounds of its own, and gets its 20,000 rows when
      // something is first written into it.
      std::vector<char>().swap(w.ownCharacters);
      // Swapping with an empty vector gives the memory back, which clear() need not do. After a
      // reset the window again holds no cells, however much was written before.
      std::vector<uint8_t>().swap(w.ownAttributes);
      std::vector<uint8_t>().swap(w.ownBackgrounds);
      std::vector<sTextRow>().swap(w.ownRows);
      w.rowRecords = nullptr;
      w.cellsDeferred = true;
      w.cellCapacity = w.rows;
      ClearTextWin(&w);
      continue;
    }
    w.cellsDeferred = false;
    // The vectors are sized before InitTextWin receives their data pointers. Assigning them again
    // may move the storage, so each build must also call InitTextWin again.
    const size_t cells = static_cast<size_t>(w.rows) * static_cast<size_t>(w.columns + 1);
    w.ownCharacters.assign(cells, ' ');
    w.ownAttributes.assign(cells, 0);
    w.ownBackgrounds.assign(cells, 0);
    InitTextWin(&w, w.ownCharacters.data(), w.ownAttributes.data(), w.ownBackgrounds.data());
    // The acquisition-mode indicator is only ever shown or suspended: its text is written here.
    if (name == kAcquisitionModeWindow) {
      // The copy is cut to the window's columns: here min(11, 14) = 11 characters. No terminator
      // is copied, so the rest of the row stays as it was. It writes through rowRecords and
      // therefore has to follow InitTextWin.
      const size_t n = std::min(std::strlen(kAcquisitionModeWindow), static_cast<size_t>(w.columns));
      std::memcpy(w.rowRecords[0].characters, kAcquisitionModeWindow, n);
    }
  }
  // Linking waits until all records have their names, since FindTextWin compares those. The result
  // is used without a null check, so each window name in kUnder and kInfoCovers must match a name
  // in kSpecs exactly.
  for (const sUnder& u : kUnder) {
    sTextWin* w = FindTextWin(u.window);
    SetUnder(*w, {u.beneath[0], u.beneath[1], u.beneath[2], u.beneath[3], u.beneath[4],
                  u.beneath[5], u.beneath[6]});
  }
  // These six windows get the same three beneath them. Because the last parent wins,
  // "Measurements", "Markers" and "Marker Meas" end up with "Debug" as parent.
  for (const char* n : kInfoCovers) {
    sTextWin* w = FindTextWin(n);
    SetUnder(*w, {kInfoBeneath[0], kInfoBeneath[1], kInfoBeneath[2]});
  }
  g_built = true;
}

}  // namespace

// Compares whole names, case included, and returns null when none matches.
sTextWin* FindTextWin(std::string_view name) {
  for (sTextWin& w : g_windows)
    if (name == w.name) return &w;
  return nullptr;
}

// May be called repeatedly: the records are built only the first time, and the pointers are looked
// up again to the same records.
void InitTextWins() {
  if (!g_built) TextWinTableBuild();
  for (int32_t i = 0; i < kTextPanelCount; ++i) g_TextPanels[i] = FindTextWin(kPanelOrder[i]);
  g_pStatusLine = FindTextWin("Msg");
  g_pDiagTextPanel = FindTextWin("Text");
}

// Does nothing before the first InitTextWins. Afterwards it refills the records in place, so
// g_TextPanels and the two single pointers need no new lookup; owner, mode and pending redraws are
// then put back as well.
void ResetTextWins() {
  if (!g_built) return;
  TextWinTableBuild();
  SetTextWinOwner(kTextWinNoOwner);
  SetTextWinMode(0);
  ClearTextWinRedraw();
}
