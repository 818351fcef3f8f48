/*
 * Pops up the help topic of the bottom bar's active tab, lays out the help language dialog, and
 * turns the shown result panels into plain text. Text building starts in AppendTabPanelText, which
 * asks the installed neighbours object once for the set of shown panels and then fetches each
 * panel's title and rows, writing the blocks in a fixed order. Window lookups, control texts and
 * probe impedances go through that object's virtual methods, so a replacement given to
 * InstallTabPanelTextNeighbours changes what is read but not how it is laid out. The small tables
 * of ids decide the order of the controls and where their lines end.
 */
#include "gui/tab_help_dlg.h"

#include <algorithm>
#include <iterator>

#include "core/contract.h"
#include "display/text_panels.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/help_launcher.h"
#include "gui/view_service.h"
#include "platform/ui/controls.h"
#include "probes/probe.h"
#include "probes/probe_blocks.h"
#include "probes/probe_lookups.h"
#include "settings/control_db.h"
#include "settings/control_text.h"
#include "settings/control_values.h"

namespace tab_help_dlg {

// The position is the key: entry 0 belongs to tab 1, so tab 3 has topic 110 and tab 9 has topic
// 869. The numbers are not in ascending order and must not be sorted.
constexpr int32_t kTabTopics[] = {103, 104, 110, 105, 106, 107, 108, 109, 869};
constexpr int32_t kFirstTab = 1;
// Added to the topic to form the context number passed to the help viewer: topic 103 becomes
// 0x20067.
constexpr DWORD kTabHelpContextBase = 0x20000;
constexpr int32_t kHelpId = 32300, kContextHelpId = 32301;
// The closed list's height (the platform's combo box takes its field's height from the item).
constexpr int32_t kComboHeight = 12;

ui::DialogTemplate TabHelpTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 8;
  t.cy = 9;
  // The button covers the whole 8 by 9 dialog, which has no caption. Its size must change together
  // with cx and cy above.
  t.items = {{WC_BUTTON, "", CTabHelpDlg::kButtonId, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 8, 9}};
  return t;
}

ui::DialogTemplate HelpLanguageTemplate() {
  using Dlg = CHelpLanguageDlg;
  constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 34;
  t.y = 22;
  t.cx = 138;
  t.cy = 37;
  t.caption = "Select Help Language";
  // The order here is also the order in which the Tab key visits the controls. The "Language"
  // label has no tab stop and is passed over; "Close" is the default button, so it also answers
  // Enter.
  t.items = {
      {WC_COMBOBOX, "", Dlg::kLanguageId, kButton | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 4, 12, 84, kComboHeight},
      {WC_STATIC, "Language", Dlg::kTitleId, WS_VISIBLE, 0, 4, 3, 60, 8},
      {WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 94, 4, 40, 14},
      {WC_BUTTON, "Help", kHelpId, kButton, 0, 94, 20, 24, 14},
      {WC_BUTTON, "?", kContextHelpId, kButton, 0, 120, 20, 14, 14},
  };
  return t;
}

}  // namespace tab_help_dlg

int32_t TabHelpTopic(int32_t activeTab) {
  using namespace tab_help_dlg;
  // Tabs count from 1 and the table from 0. Tab 1 gives index 0 and topic 103; tab 0 gives -1 and
  // tab 10 gives 9, both outside the nine entries, so the result is 0.
  const int32_t index = activeTab - kFirstTab;
  return index >= 0 && index < static_cast<int32_t>(std::size(kTabTopics)) ? kTabTopics[index] : 0;
}

CTabHelpDlg::CTabHelpDlg() : CScopeDlg(kTabHelpDialogId, HWND()) {
  SetTemplate(tab_help_dlg::TabHelpTemplate(), false);
  const sDlgCtrlEntry rows[] = {{&button_, kButtonId, 0}, {}};
  SetControlTable(rows);
  static const sDlgTabEntry tips[] = {{kButtonId, "Tab Help"}, {}};
  SetToolTipTable(tips);
  SetDefaultPosition(kDefaultX, kDefaultY);
  SetFollowTransparency(false);
}

BOOL CTabHelpDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  button_.SetImage(kButtonImage, 0);
  return TRUE;
}

// Neither argument is looked at. Without a dialog manager, or without an open bottom bar of the
// expected class, the tab counts as 0; the topic is then 0 and the viewer gets the bare base
// 0x20000. With tab 3 active it gets 0x20000 + 110 = 0x2006E.
void CTabHelpDlg::OnStdButton(CScopeButton*, int32_t) {
  const auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                              : nullptr;
  const int32_t topic = TabHelpTopic(bar ? bar->GetActiveTab() : 0);
  HelpViewers().WinHelp(Hwnd(), kTabHelpFile, kHelpContextPopup,
                        tab_help_dlg::kTabHelpContextBase + static_cast<DWORD>(topic));
}

CHelpLanguageDlg::CHelpLanguageDlg() : CScopeDlg(kHelpLanguageDialogId, HWND()) {
  SetTemplate(tab_help_dlg::HelpLanguageTemplate());
  const sDlgCtrlEntry rows[] = {{&title_, kTitleId, 0}, {&language_, kLanguageId, 1}, {}};
  SetControlTable(rows);
}

// ---- the result panels' text

namespace tab_panel_text {

cContract<cTabPanelTextNeighbours> g_neighbours;

constexpr int32_t kHistogramGroup = 21, kHistogramModeId = 1, kHistogramModeShown = 1;
constexpr int32_t kHistogramIds[] = {2, 4, 5, 6, 7, 8, 9, 27};
// Ids after which a line ends; the others are followed by a blank. With kHistogramIds this gives
// four lines of two controls: 2 and 4, 5 and 6, 7 and 8, 9 and 27.
constexpr int32_t kHistogramLineEnds[] = {4, 6, 8, 27};
constexpr int32_t kMaskGroup = 23, kMaskSourceId = 1, kMaskImpedanceId = 76;
constexpr int32_t kMaskLimitGroup = 35, kMaskLimitId = 53;
// Written in this order, not by number. Id 76 stands second so that the probe impedance follows
// the source on its line.
constexpr int32_t kMaskIds[] = {1, 76, 2, 3, 4, 5, 23, 48, 72};
// Id 53 is not in kMaskIds: it belongs to the limit control of group 35, which AppendMaskControls
// writes last, on the same line as id 72.
constexpr int32_t kMaskLineEnds[] = {3, 5, 48, 53, 76};
constexpr int32_t kNoSource = -1, kLastChannel = 3;
constexpr const char* kImpedances[] = {"75 Ohms", "100 Ohms", "110 Ohms", "120 Ohms"};
constexpr int32_t kLogicLinesWithMarkers = 7;
// A probe of this type whose impedance setting cannot be read counts as setting 1, the first entry
// of kImpedances.
constexpr int32_t kProbeWithoutImpedanceReadout = 24, kImpedanceOfUnreadProbe = 1;

struct sPanelName {
  eTabTextPanel panel;
  const char* window;
};
// The names are the keys for FindTextWin, so they must match the windows' names exactly.
constexpr sPanelName kPanelWindows[] = {
    {eTabTextPanel::kMaskTest, "Mask Test"}, {eTabTextPanel::kHistogram, "Histogram"},
    {eTabTextPanel::kMarkers, "Markers"},    {eTabTextPanel::kLogic, "Logic"},
    {eTabTextPanel::kMarkerMeas, "Marker Meas"}, {eTabTextPanel::kResults, "Measurements"}};
// kMarkerMeas has no bit of its own: its rows are read as prefixes of the logic rows when markers
// and logic are both shown.
constexpr std::pair<uint32_t, eTabTextPanel> kPanelBits[] = {
    {kTabTextMarkers, eTabTextPanel::kMarkers},   {kTabTextLogic, eTabTextPanel::kLogic},
    {kTabTextResults, eTabTextPanel::kResults},   {kTabTextHistogram, eTabTextPanel::kHistogram},
    {kTabTextMaskTest, eTabTextPanel::kMaskTest}};

// Gives null for a panel missing from the table, so a new panel needs a row in kPanelWindows
// before it can be read.
sTextWin* WindowOf(eTabTextPanel panel) {
  for (const sPanelName& n : kPanelWindows)
    if (n.panel == panel) return FindTextWin(n.window);
  return nullptr;
}

bool Contains(const int32_t* first, const int32_t* last, int32_t id) {
  return std::find(first, last, id) != last;
}

// "markers" becomes "Markers&", and an empty title gives just "&". No line end is added, so
// whatever the caller appends next starts right after the ampersand.
std::string Heading(const sTabTextPanel& panel) {
  std::string title = panel.title;
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title + "&";
}

void AppendRows(std::string& out, const sTabTextPanel& panel) {
  for (const std::string& row : panel.rows) out += row + "\n";
}

// Writes the mask controls in the order of kMaskIds, each followed by a line end or a blank, and
// closes with the limit control. The source is read once at the start because it decides both its
// own text and whether the impedance appears.
void AppendMaskControls(std::string& out, cTabPanelTextNeighbours& n) {
  const int32_t source = n.ControlValue(kMaskGroup, kMaskSourceId);
  auto separator = [&out](int32_t id) { out += Contains(std::begin(kMaskLineEnds), std::end(kMaskLineEnds), id) ? "\n" : " "; };
  for (int32_t id : kMaskIds) {
    if (id == kMaskSourceId) {
      if (source == kNoSource) {
        out += "none";
      } else {
        std::string text = n.ControlText(kMaskGroup, id);
        // Drops whatever stands before "source" and capitalizes the word: "Test source Chan 1"
        // would become "Source Chan 1". A text without the word is kept whole.
        const size_t at = text.find("source");
        if (at != std::string::npos) text = "S" + text.substr(at + 1);
        out += text + " ";
      }
    } else if (id == kMaskImpedanceId) {
      // Impedance applies to sources 0 to 3. For the rest the loop goes on without calling
      // separator, so no line end is written and controls 2 and 3 continue on the source's line.
      if (source < 0 || source > kLastChannel) continue;
      const int32_t setting = n.ProbeImpedance(source);
      // Settings count from 1: 1 gives "75 Ohms" and 4 gives "120 Ohms". Setting 0 writes no text,
      // yet the line still ends below.
      if (setting >= 1 && setting <= static_cast<int32_t>(std::size(kImpedances)))
        out += std::string("Mask Test Probe Impedance ") + kImpedances[setting - 1];
    } else {
      out += n.ControlText(kMaskGroup, id);
    }
    separator(id);
  }
  out += n.ControlText(kMaskLimitGroup, kMaskLimitId);
  separator(kMaskLimitId);
}

}  // namespace tab_panel_text

uint32_t cTabPanelTextNeighbours::ShownPanels() {
  uint32_t bits = 0;
  for (const auto& [bit, panel] : tab_panel_text::kPanelBits)
    if (IsTextWinShown(tab_panel_text::WindowOf(panel))) bits |= bit;
  return bits;
}

// A missing window gives an empty title and no rows. Blank rows between filled ones are kept so
// that the rows stay in their places; those at the end are dropped, even when the owner counts
// them as in use.
sTabTextPanel cTabPanelTextNeighbours::Panel(eTabTextPanel panel) {
  sTabTextPanel out;
  const sTextWin* win = tab_panel_text::WindowOf(panel);
  if (!win) return out;
  out.title = win->name;
  // The rows its owner says are in use, else every row up to the last one with text; without
  // their trailing blanks.
  int32_t rows = GetTextWinRowCount(win);
  if (rows <= 0) rows = win->Rows();
  for (int32_t r = 0; r < rows && r < win->Rows(); ++r) {
    std::string row = win->RowText(r);
    // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    out.rows.push_back(std::move(row));
  }
  while (!out.rows.empty() && out.rows.back().empty()) out.rows.pop_back();
  return out;
}

std::string cTabPanelTextNeighbours::ControlText(int32_t group, int32_t id) {
  // Zeroed so that the result is an empty string if the formatter writes nothing.
  char text[256] = {};
  FormatControlText(FindControl(group, id), text, sizeof text);
  return text;
}

int32_t cTabPanelTextNeighbours::ControlValue(int32_t group, int32_t id) {
  return GetControlInt(group, id);
}

int32_t cTabPanelTextNeighbours::ProbeImpedance(int32_t channel) {
  const cProbe* probe = ProbeOfInput(channel);
  if (!probe) return 0;
  int32_t code = 0;
  // A failed reading matters for this one type; for the others the code is returned as it stands,
  // which is 0 if the call left it untouched.
  if (!probe->GetImpedanceSetting(&code) && probe->GetType() == tab_panel_text::kProbeWithoutImpedanceReadout)
    return tab_panel_text::kImpedanceOfUnreadProbe;
  return code;
}

cTabPanelTextNeighbours& TabPanelTextNeighbours() { return tab_panel_text::g_neighbours.Get(); }
void InstallTabPanelTextNeighbours(std::unique_ptr<cTabPanelTextNeighbours> impl) {
  tab_panel_text::g_neighbours.Install(std::move(impl));
}

// Adds to what the string already holds. The blocks come as markers, logic, results, histogram,
// mask test, and the blank lines around them differ from block to block.
void AppendTabPanelText(std::string& out) {
  using namespace tab_panel_text;
  cTabPanelTextNeighbours& n = g_neighbours.Get();
  const uint32_t shown = n.ShownPanels();
  if (shown & kTabTextMarkers) {
    const sTabTextPanel markers = n.Panel(eTabTextPanel::kMarkers);
    out += " \n" + Heading(markers);
    AppendRows(out, markers);
    out += "\n\n";
  }
  if (shown & kTabTextLogic) {
    const sTabTextPanel logic = n.Panel(eTabTextPanel::kLogic);
    out += " \n" + Heading(logic);
    // Each logic row is joined to the "Marker Meas" row of the same index, a missing one counting
    // as empty. At most seven lines are written: with nine logic rows and two prefix rows, rows 0
    // and 1 get a prefix, 2 to 6 stand alone, and 7 and 8 are left out.
    if (shown & kTabTextMarkers) {
      const sTabTextPanel prefix = n.Panel(eTabTextPanel::kMarkerMeas);
      for (size_t i = 0; i < kLogicLinesWithMarkers && i < logic.rows.size(); ++i)
        out += (i < prefix.rows.size() ? prefix.rows[i] : std::string()) + logic.rows[i] + "\n";
    } else {
      AppendRows(out, logic);
    }
    out += "\n\n";
  }
  if (shown & kTabTextResults) {
    const sTabTextPanel results = n.Panel(eTabTextPanel::kResults);
    out += "\n \n" + Heading(results);
    AppendRows(out, results);
    out += "\n";
  }
  if (shown & kTabTextHistogram) {
    const sTabTextPanel histogram = n.Panel(eTabTextPanel::kHistogram);
    out += " \n" + Heading(histogram);
    // The mode value governs just the control lines; the panel's own rows are appended in either
    // case.
    if (n.ControlValue(kHistogramGroup, kHistogramModeId) == kHistogramModeShown)
      for (int32_t id : kHistogramIds)
        out += n.ControlText(kHistogramGroup, id) +
               (Contains(std::begin(kHistogramLineEnds), std::end(kHistogramLineEnds), id) ? "\n" : " ");
    AppendRows(out, histogram);
    out += "\n";
  }
  if (shown & kTabTextMaskTest) {
    const sTabTextPanel mask = n.Panel(eTabTextPanel::kMaskTest);
    out += "\n" + Heading(mask);
    // Takes the same neighbours object, so the controls and the panel rows come from one source.
    AppendMaskControls(out, n);
    out += "\n \n";
    AppendRows(out, mask);
    out += "\n\n";
  }
}
