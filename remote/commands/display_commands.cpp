// The DISPlay tree's own handlers: the graticule, persistence, dot connection and labels, the
// colours of the display elements, the user text window drawn over the waveform area, the screen
// image as block data, the colour-grade levels and the setup query. The colour grade and the
// layout switches are bound to their controls directly.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/instrument_info.h"
#include "display/text_win.h"
#include "measure/measurement_slots.h"
#include "platform/os/vfs.h"
#include "remote/commands/command_params.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/text_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/reply.h"
#include "core/run_state.h"
#include "settings/settings_bracket.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// These codes tie each command to its entry in the handler table at the end of the file.
constexpr uint32_t kCodeLevels = 153, kCodeColumn = 154, kCodeData = 155, kCodeDefaultColour = 156,
                   kCodeGraticule = 158, kCodeGridCount = 160, kCodeSplit = 161, kCodeLine = 162,
                   kCodePersistence = 163, kCodeRow = 164, kCodeSetColour = 165, kCodeString = 166,
                   kCodeText = 167, kCodeConnect = 168, kDisplayCommandsCodeSetup = 169,
                   kDisplayCommandsCodeLabel = 767;

// Display controls (group 24) and the menu bar of the preferences.
constexpr int32_t kConnect = 0, kPersistTime = 1, kGridCount = 2, kGraticule = 5,
                  kPersistMode = 6, kPaletteEntry = 10, kHue = 11, kSaturation = 12,
                  kLuminosity = 13, kResetAllColours = 15, kResetEntry = 16, kApplyColours = 17,
                  kTextLayout = 18, kResultsShown = 22, kLabels = 23;
// Has the same number as kResultsShown but belongs to kGroupPreferences, so the group passed with
// it decides which control is meant.
constexpr int32_t kMenuBar = 22;

// Persistence modes and the time the minimum persistence keeps.
constexpr int32_t kDisplayCommandsPersistMinimum = 0, kDisplayCommandsPersistVariable = 1,
                  kDisplayCommandsPersistInfinite = 5;
constexpr double kMinimumPersistence = 0.1;
// The keywords of PERSistence.
constexpr int32_t kWordInfinite = 0;

// Grid counts of the split graticule.
constexpr int32_t kOneGrid = 1, kTwoGrids = 2, kFourGrids = 4;

// The display elements: keyword value, reply keyword, palette entry.
struct sElement {
  const char* reply;
  int32_t palette;
};
// The keyword number from kElementWords is the index into this table, so both must keep the same
// order. CGL7, for example, is 18, and entry 18 holds palette entry 62. Entry 7, DHIGhlight, has
// no keyword there but must stay to keep the later entries in place.
constexpr sElement kElements[] = {
    {"CHANnel1", 21},    {"CHANnel2", 22},     {"CHANnel3", 23},  {"CHANnel4", 24},
    {"TINPuts", 55},     {"WOVerlap", 27},     {"WMEMories", 28}, {"DHIGhlight", 67},
    {"MARKers", 29},     {"WBACkgrnd", 32},    {"DBACkgrnd", 39}, {"GRID", 31},
    {"MEASurements", 35}, {"STEXt", 36},       {"MICons", 54},    {"TSCale", 53},
    {"WINText", 40},     {"WINBackgrnd", 41},  {"CGLevel7", 62},  {"CGLevel6", 61},
    {"CGLevel5", 60},    {"CGLevel4", 59},     {"CGLevel3", 58},  {"CGLevel2", 57},
    {"CGLevel1", 56},    {"MTPolygons", 63},   {"DCHANnel", 25},
};
constexpr int32_t kElementCount = static_cast<int32_t>(std::size(kElements));
// Index of DCHANnel in kElements, which PaletteOf tests against the model; it has to follow if the
// table is reordered.
constexpr int32_t kDigitalChannelsElement = 26;
// Used for a keyword number outside the table; it is the same palette entry as DHIGhlight's.
constexpr int32_t kOtherElementPalette = 67;
// Spellings that share a number, such as CGLEVEL7 and CGL7, select the same element, and a query
// answers both with the one reply keyword from kElements.
constexpr const char* kElementWords =
    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,TINPuts 4,"
    "WOVerlap 5,WMEMories 6,MARKers 8,WBACkgrnd 9,DBACkgrnd 10,GRID 11,MEASurements 12,"
    "STEXt 13,MICons 14,TSCale 15,WINText 16,WINBackgrnd 17,CGLEVEL7 18,CGL7 18,CGLEVEL6 19,"
    "CGL6 19,CGLEVEL5 20,CGL5 20,CGLEVEL4 21,CGL4 21,CGLEVEL3 22,CGL3 22,CGLEVEL2 23,CGL2 23,"
    "CGLEVEL1 24,CGL1 24,MTPolygons 25,DCHANnel 26";

// The user text window's (rows, columns) by its layout: results area shown + 2 x menu bar shown
// + 4 x the main window's layout flag + 8 x the text layout control + 16 x any measurement on.
struct sTextLimits {
  // Highest cursor positions allowed, not counts: positions run from 0 up to and including these
  // values.
  int32_t rows, columns;
};
// Five on/off states give 32 combinations, one entry for each. With the results area and menu bar
// shown and the other three off, the index is 1 + 2 = 3, giving 26 rows and 90 columns. Turning on
// the text layout control as well gives index 11, which is 31 and 90.
constexpr sTextLimits kTextLimits[] = {
    {26, 98}, {26, 98}, {26, 90}, {26, 90}, {23, 98}, {23, 98}, {23, 90}, {23, 90},
    {31, 98}, {26, 98}, {31, 98}, {31, 90}, {28, 98}, {28, 98}, {28, 90}, {28, 90},
    {28, 98}, {23, 98}, {28, 90}, {23, 90}, {23, 98}, {23, 98}, {23, 90}, {23, 90},
    {26, 98}, {26, 98}, {26, 90}, {26, 90}, {23, 98}, {23, 98}, {23, 90}, {23, 90},
};
// A write that leaves the cursor in this column puts it at the column limit.
constexpr int32_t kWrappedColumn = 91;

// The screen image: where the export writes it, and the defaults of DATA?.
constexpr const char kImageFile[] = "C:\\scope\\temp\\dispdata";
// These must agree with the keyword numbers in the DATA? parameter list: PCX 1, GRATicule 1 and
// NORMal 0.
constexpr int32_t kFormatPcx = 1, kAreaGraticule = 1, kPaletteNormal = 0;

// The window text and background colours (WINT, WINB) are not among the colours a user edits, so
// their queries would only fail: the setup leaves them out.
constexpr const char* kSetupMessage =
    ":SYST:HEAD ON;LONG OFF;:DISP:COL?;CONN?;PERS?;ROW?;GRAT?;GRAT:INT?;"
    ":DISP:SCOL? CHAN1;SCOL? CHAN2;SCOL? CHAN3;SCOL? CHAN4;"
    ":DISP:SCOL? DBAC;SCOL? GRID;SCOL? MARK;"
    ":DISP:SCOL? MEAS;SCOL? MIC;SCOL? STEX;"
    ":DISP:SCOL? WBAC;SCOL? TINP;SCOL? WOV";

// A control that is missing or is not a one-of-n control counts as off.
bool IsOn(int32_t group, int32_t id) {
  const sControl* c = FindControl(group, id);
  return c && IsOneOfN(c) && GetOneOfNValue(c) != 0;
}

// The caller picks `absent` so that it can tell a missing control from a real value (-1), or fall
// back to a sensible one (one grid).
int32_t ChoiceValue(int32_t group, int32_t id, int32_t absent) {
  const sControl* c = FindControl(group, id);
  return c && IsOneOfN(c) ? GetOneOfNValue(c) : absent;
}

pxl_status ReplyFlag(sPxlParser* c, const char** reply, bool on) {
  return ReplyText(c, reply, on ? "1" : "0");
}

// ---- graticule, persistence, connection, labels

pxl_status SetGraticule(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // The keyword numbers run opposite to the control's values: GRID is 0 as a keyword but 1 in the
  // control, and FRAMe is 1 but sets 0.
  return RemoteSetControl(p && p->choice == 0 ? 1 : 0, kGroupDisplay, kGraticule);
}

pxl_status QueryGraticule(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // Here a missing control is an error, unlike in the grid count query, which falls back to one
  // grid.
  if (!FindControl(kGroupDisplay, kGraticule)) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyKeyword(c, reply, ChoiceValue(kGroupDisplay, kGraticule, 0) ? "GRID" : "FRAMe");
}

pxl_status SetGridCount(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  int32_t n = 0;
  // MINimum and MAXimum carry no number, so they are turned into 1 and 4 before the check below.
  if (p->type == PXL_PARAM_MIN)
    n = kOneGrid;
  else if (p->type == PXL_PARAM_MAX)
    n = kFourGrids;
  else
    n = p->number.value.i32;
  // The control takes 1, 2 or 4; a 3 is refused here before anything changes.
  if (n != kOneGrid && n != kTwoGrids && n != kFourGrids) return kIllegalParameterValue;
  // Without the control a valid count is accepted and has no effect; an illegal one has already
  // been refused above.
  if (!FindControl(kGroupDisplay, kGridCount)) return 0;
  return RemoteSetControl(n, kGroupDisplay, kGridCount);
}

pxl_status QueryGridCount(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // One grid is both the fallback for a missing control and the answer for any value other than 2
  // or 4.
  const int32_t n = ChoiceValue(kGroupDisplay, kGridCount, kOneGrid);
  return ReplyText(c, reply, n == kTwoGrids ? "2" : n == kFourGrids ? "4" : "1");
}

pxl_status SetSplit(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The split switch has no control of its own but writes the grid count. ON gives two grids and
  // OFF gives one, even when four were shown.
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? kTwoGrids : kOneGrid, kGroupDisplay,
                          kGridCount);
}

pxl_status QuerySplit(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // Just two grids count as split, so with four grids the answer is 0.
  return ReplyFlag(c, reply, ChoiceValue(kGroupDisplay, kGridCount, kOneGrid) == kTwoGrids);
}

pxl_status SetConnect(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kGroupDisplay, kConnect);
}

// "1" or "0"; no text for any other value.
pxl_status QuerySwitch(sPxlParser* c, const char** reply, int32_t id) {
  // -1 stands for a missing control, which keeps it apart from off and leads to the empty reply.
  const int32_t v = ChoiceValue(kGroupDisplay, id, -1);
  return ReplyText(c, reply, v == 1 ? "1" : v == 0 ? "0" : "");
}

pxl_status QueryConnect(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QuerySwitch(c, reply, kConnect);
}

pxl_status SetLabels(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kGroupDisplay, kLabels);
}

pxl_status QueryLabels(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QuerySwitch(c, reply, kLabels);
}

// Persistence lives in two controls, a mode and a time. INFinite sets the mode alone, MINimum and
// SINGle set the minimum mode and a time of 0.1, and a number sets the variable mode and that
// time. The mode is written first, and if that fails the time stays as it was.
pxl_status SetPersistence(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  if (IsChoice(p)) {
    // The result of setting the mode is dropped, so this keyword reports success whatever the
    // control answers.
    if (p->choice == kWordInfinite) {
      (void)RemoteSetControl(kDisplayCommandsPersistInfinite, kGroupDisplay, kPersistMode);
      return 0;
    }
    // MINimum and SINGle share keyword number 1, so both arrive here.
    if (const pxl_status s =
            RemoteSetControl(kDisplayCommandsPersistMinimum, kGroupDisplay, kPersistMode))
      return s;
    return SetControlNumber(kMinimumPersistence, kGroupDisplay, kPersistTime);
  }
  double seconds = 0;
  // The number is worked out before the mode is touched, so a bad value leaves the current
  // persistence as it was.
  if (const pxl_status s = NumberFor(p, kGroupDisplay, kPersistTime, &seconds)) return s;
  if (const pxl_status s =
          RemoteSetControl(kDisplayCommandsPersistVariable, kGroupDisplay, kPersistMode))
    return s;
  return SetControlNumber(seconds, kGroupDisplay, kPersistTime);
}

pxl_status QueryPersistence(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // The time control is read in the variable mode alone; in the other two modes the keyword is the
  // whole answer. A missing control gives -1 and so an empty reply.
  switch (ChoiceValue(kGroupDisplay, kPersistMode, -1)) {
    case kDisplayCommandsPersistMinimum: return ReplyKeyword(c, reply, "MINimum");
    case kDisplayCommandsPersistInfinite: return ReplyKeyword(c, reply, "INFinite");
    case kDisplayCommandsPersistVariable:
      return QueryControlById(c, kGroupDisplay, kPersistTime, reply);
    default: return ReplyText(c, reply, "");
  }
}

// ---- colours

// The palette entry of an element parameter (a keyword, or the entry itself as a number);
// -57 for the digital channels of a model without them.
pxl_status PaletteOf(const sPxlParam* p, int32_t* palette) {
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  // A number is passed on without a range check. The callers write it to the palette entry control
  // and return that control's error, if there is one.
  if (!IsChoice(p)) {
    *palette = p->number.value.i32;
    return 0;
  }
  // Tested before the table lookup, so `palette` is not written when the model has no digital
  // channels. The same entry given as a number, 25, does not pass through this test.
  if (p->choice == kDigitalChannelsElement && !g_InstrumentInfo.IsMixedSignal())
    return kIllegalParameterValue;
  *palette = p->choice >= 0 && p->choice < kElementCount ? kElements[p->choice].palette
                                                         : kOtherElementPalette;
  return 0;
}

pxl_status DefaultColour(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // Without an element, or with DEFault, all colours are reset. Otherwise the element is made the
  // selected palette entry first, because the reset button that follows names no entry itself.
  // Both ways end by pressing the apply button.
  if (!p || p->type == PXL_PARAM_DEFAULT) {
    (void)RemotePressControl(kGroupDisplay, kResetAllColours);
  } else {
    int32_t palette = 0;
    if (const pxl_status s = PaletteOf(p, &palette)) return s;
    if (const pxl_status s = RemoteSetControl(palette, kGroupDisplay, kPaletteEntry)) return s;
    (void)RemotePressControl(kGroupDisplay, kResetEntry);
  }
  (void)RemotePressControl(kGroupDisplay, kApplyColours);
  return 0;
}

pxl_status SetColour(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t palette = 0;
  if (const pxl_status s = PaletteOf(ParamAt(cmd, 0), &palette)) return s;
  // The hue, saturation and luminosity controls take no entry of their own, so the entry has to be
  // selected before they are written.
  if (const pxl_status s = RemoteSetControl(palette, kGroupDisplay, kPaletteEntry)) return s;
  pxl_status status = 0;
  // Parameters 1 to 3 go to controls 11, 12 and 13, which works because kHue, kSaturation and
  // kLuminosity are consecutive. The first failure ends the loop, but the values already written
  // are still applied below.
  for (int32_t n = 0; n < 3 && status == 0; ++n) {
    const sPxlParam* p = ParamAt(cmd, n + 1);
    status = RemoteSetControl(p ? p->number.value.i32 : 0, kGroupDisplay, kHue + n);
  }
  (void)RemotePressControl(kGroupDisplay, kApplyColours);
  // The first error among the three values, or 0; the result of pressing the apply button is not
  // part of it.
  return status;
}

// Replies with the element and its three colour values, separated by commas. Reading goes through
// the same controls as setting, so the query also changes which palette entry is selected.
pxl_status QueryColour(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const sPxlParam* p = ParamAt(cmd, 0);
  int32_t palette = 0;
  if (const pxl_status s = PaletteOf(p, &palette)) return s;
  // Selected before the reply is begun, so a refused entry returns its error with no reply
  // started.
  if (const pxl_status s = RemoteSetControl(palette, kGroupDisplay, kPaletteEntry)) return s;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // The reply mirrors the way the element was asked for: a keyword comes back as the reply keyword
  // from kElements, a number as that number. Asking for CHAN1 or for 21 reads the same entry but
  // gives a different first field.
  if (IsChoice(p) && p->choice >= 0 && p->choice < kElementCount)
    AppendResponseKeyword(c, kElements[p->choice].reply);
  else
    AppendToReply(c, std::to_string(palette).c_str());
  for (int32_t id : {kHue, kSaturation, kLuminosity}) {
    AppendToReply(c, ",");
    if (const pxl_status s = QueryControlFolded(c, FindControl(kGroupDisplay, id))) return s;
  }
  return 0;
}

// ---- the user text window

// The user's text over the waveform area: a window without cells of its own that draws what is
// written while it is shown, and draws it again when its pane repaints.
sTextWin* UserText() { return FindTextWin("User"); }

// Text sent for the screen shows: the window is shown before the first text is written to it.
sTextWin* ShownUserText() {
  sTextWin* win = UserText();
  // Text written while the window is hidden would not be drawn, so showing it has to come before
  // the write.
  if (IsTextWinHidden(win)) ShowTextWin(win);
  return win;
}

sTextLimits TextLimits() {
  // Each state adds its own power of two, so the index stays within 0 to 31 and matches the 32
  // entries of kTextLimits. The limits are worked out afresh on each call because these states can
  // change between commands.
  const int32_t index = (IsOn(kGroupDisplay, kResultsShown) ? 1 : 0) +
                        (IsOn(kGroupPreferences, kMenuBar) ? 2 : 0) +
                        (InstrumentCommandNeighbours().MainWindowLayoutFlag() ? 4 : 0) +
                        (IsOn(kGroupDisplay, kTextLayout) ? 8 : 0) +
                        (AnyMeasurementActive() ? 16 : 0);
  return kTextLimits[index];
}

// Moves the cursor to row or column n of the window; a position outside the limit moves it to
// the limit and answers -11.
pxl_status MoveCursor(const sPxlCommand* cmd, bool row) {
  // Moving the cursor uses UserText, not ShownUserText, so it does not bring a hidden window onto
  // the screen.
  sTextWin* win = UserText();
  const sTextLimits limits = TextLimits();
  const int32_t limit = row ? limits.rows : limits.columns;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  // MINimum is position 0 and MAXimum is the limit itself, which is still a legal position.
  int32_t n = p->type == PXL_PARAM_MIN ? 0 : p->type == PXL_PARAM_MAX ? limit : p->number.value.i32;
  pxl_status status = 0;
  // The move still takes place when the position is refused. With a limit of 26 rows, row 30 puts
  // the cursor in row 26 and returns the error; a negative row ends up in row 26 too.
  if (n < 0 || n > limit) {
    n = limit;
    status = PXL_ERR_OUT_OF_RANGE;
  }
  if (row)
    SetTextWinCursor(win, n, GetTextWinCursorCol(win));
  else
    SetTextWinCursor(win, GetTextWinCursorRow(win), n);
  return status;
}

pxl_status SetRow(sPxlParser*, const sPxlCommand* cmd, const char**) { return MoveCursor(cmd, true); }
pxl_status SetColumn(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return MoveCursor(cmd, false);
}

pxl_status QueryRow(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, std::to_string(GetTextWinCursorRow(UserText())).c_str());
}

pxl_status QueryColumn(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, std::to_string(GetTextWinCursorCol(UserText())).c_str());
}

// A cursor exactly on the limit is not beyond it, the same rule as in MoveCursor. The cursor can
// be beyond without having moved, because the limits shrink when, for instance, a change of layout
// picks another entry.
bool CursorBeyond(const sTextWin* win, const sTextLimits& limits) {
  return GetTextWinCursorRow(win) > limits.rows || GetTextWinCursorCol(win) > limits.columns;
}

void AfterWrite(sTextWin* win, const sTextLimits& limits) {
  // Column 91 lies just past the narrow limit of 90, so there the cursor steps back to 90. With
  // the wide limit of 98 the same test moves it forward to 98.
  if (GetTextWinCursorCol(win) == kWrappedColumn)
    SetTextWinCursor(win, GetTextWinCursorRow(win), limits.columns);
}

pxl_status WriteLine(sPxlParser*, const sPxlCommand* cmd, const char**) {
  sTextWin* win = ShownUserText();
  const sTextLimits limits = TextLimits();
  // A line is written even when the cursor is beyond the limits: it goes back to row 0 and keeps
  // its column. WriteString refuses in the same situation.
  if (CursorBeyond(win, limits)) SetTextWinCursor(win, 0, GetTextWinCursorCol(win));
  WriteTextWinLine(win, PrintableText(ParamAt(cmd, 0)).c_str());
  AfterWrite(win, limits);
  return 0;
}

pxl_status WriteString(sPxlParser*, const sPxlCommand* cmd, const char**) {
  sTextWin* win = ShownUserText();
  const sTextLimits limits = TextLimits();
  // The window has already been shown by now, so a refused string can still make it visible. The
  // cursor is left where it is.
  if (CursorBeyond(win, limits)) return PXL_ERR_OUT_OF_RANGE;
  WriteTextWin(win, PrintableText(ParamAt(cmd, 0)).c_str());
  AfterWrite(win, limits);
  return 0;
}

pxl_status BlankText(sPxlParser*, const sPxlCommand*, const char**) {
  sTextWin* win = UserText();
  // Hiding and then showing leaves the window visible even if it was hidden before. The waveform
  // window is repainted last because the text is drawn over its area.
  HideTextWin(win);
  ShowTextWin(win);
  InstrumentCommandNeighbours().RepaintWaveformWindow();
  return 0;
}

// ---- the screen image, the colour-grade levels, the setup

pxl_status QueryImage(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  // Reads an optional keyword parameter; one left out and one given as DEFault both yield the
  // fallback.
  const auto given = [&](int32_t n, int32_t absent) {
    const sPxlParam* p = ParamAt(cmd, n);
    return p && p->type != PXL_PARAM_DEFAULT ? p->choice : absent;
  };
  const int32_t format = given(0, kFormatPcx);
  const int32_t area = given(1, kAreaGraticule);
  // Defaults to on. Just the low byte of the value decides.
  const bool factors = given(2, 1) & 0xFF;
  const int32_t palette = given(3, kPaletteNormal);
  std::vector<uint8_t> image;
  // The image travels through a fixed file: the export writes it and it is then read back whole.
  // If the export fails, the file is not read, so an older image in it is not sent and the block
  // is built from an empty buffer.
  if (InstrumentCommandNeighbours().SaveScreenImage(kImageFile, format, factors, area, palette))
    ReadWholeFile(kImageFile, &image);
  return ReplyWithBlock(c, reply, std::move(image));
}

pxl_status QueryLevels(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // Done before the counts are fetched, so a running acquisition is told to pause ahead of the
  // reading.
  if (g_AcqRunning) PauseAcquisition();
  uint32_t upper[kColourGradeLevels] = {};
  // If the counts are not available, all levels are set to 0, and the reply keeps its full number
  // of fields as pairs of 0,0.
  if (!InstrumentCommandNeighbours().ColourGradeUpperCounts(upper))
    for (uint32_t& u : upper) u = 0;
  std::string text;
  uint32_t previous = 0;
  for (int32_t i = 0; i < kColourGradeLevels; ++i) {
    // Each level is sent as a lower and an upper count, the lower one following on from the level
    // before. Upper counts of 3 and 10 in the first two levels give 1,3,4,10. An upper count of 0
    // marks an empty level and is sent as 0,0.
    const uint32_t lower = upper[i] == 0 ? 0 : (i == 0 ? 0 : previous) + 1;
    if (i) text += ',';
    text += std::to_string(lower) + ',' + std::to_string(upper[i]);
    previous = upper[i];
  }
  AppendToReply(c, text.c_str());
  return 0;
}

// The answer is not a list of values but a line of further commands: it sets the header and
// short-form modes, then queries the settings one by one.
pxl_status DisplayCommandsQuerySetup(sPxlParser*, const sPxlCommand*, const char** message) {
  *message = kSetupMessage;
  return 0;
}

}  // namespace

// Builds the table on the first call and returns a view of it. Table and parameter lists are
// static, so the view stays valid after the return. An entry holds the code, the set and query
// handlers (null where the command has no such form) and the parameters of each form.
std::span<const sCommandHandler> DisplayHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kBool = BoolParams();
  static const ParamList kPosition = MakeParams({{kParamIntMinMax}});
  static const ParamList kString = StringParams();
  // Shared by the forms that need an element and nothing else; it accepts a keyword from
  // kElementWords or the palette entry as a number.
  static const ParamList kElement = MakeParams({{kParamIntOrChoice, kElementWords}});
  static const sCommandHandler kHandlers[] = {
      {kCodeGraticule, SetGraticule, QueryGraticule, MakeParams({{kParamChoice, "GRID 0,FRAMe 1"}}),
       kNone},
      {kCodeGridCount, SetGridCount, QueryGridCount, kPosition, kNone},
      {kCodeSplit, SetSplit, QuerySplit, kBool, kNone},
      {kCodeConnect, SetConnect, QueryConnect, kBool, kNone},
      {kDisplayCommandsCodeLabel, SetLabels, QueryLabels, kBool, kNone},
      {kCodePersistence, SetPersistence, QueryPersistence,
       NumberOrChoiceParams(kBindSetFloat, "S", "INFinite 0,MINimum 1,SINGle 1"), kNone},
      {kCodeDefaultColour, DefaultColour, nullptr,
       MakeParams({{kParamIntOrChoice, kElementWords, true}})},
      {kCodeSetColour, SetColour, QueryColour,
       MakeParams({{kParamIntOrChoice, kElementWords}, {kParamInt}, {kParamInt}, {kParamInt}}),
       kElement},
      {kCodeRow, SetRow, QueryRow, kPosition, kNone},
      {kCodeColumn, SetColumn, QueryColumn, kPosition, kNone},
      {kCodeLine, WriteLine, nullptr, kString},
      {kCodeString, WriteString, nullptr, kString},
      {kCodeText, BlankText, nullptr, MakeParams({{kParamChoice, "BLANk 0"}})},
      {kCodeData, nullptr, nullptr, kNone,
       MakeParams({{kParamChoice, "BMP 0,PCX 1,GIF 2,TIFf 3,JPEG 4,JPG 4", true},
                   {kParamChoice, "SCReen 0,GRATicule 1", true},
                   {kParamBool, nullptr, true},
                   {kParamChoice, "NORMal 0,INVert 1", true}}),
       false, false, QueryImage},
      {kCodeLevels, nullptr, QueryLevels, kNone, kNone},
      {kDisplayCommandsCodeSetup, nullptr, DisplayCommandsQuerySetup, kNone, kNone, false, true},
  };
  return kHandlers;
}
