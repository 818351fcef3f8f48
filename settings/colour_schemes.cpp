/*
 * Keeps the colour schemes in memory and carries their colours to the palette, the board and the
 * display controls. One state object holds the scheme tables, a recalled copy of the user scheme,
 * two banks of level colours per scheme and the capture status. Handlers ask the neighbours
 * interface for the active scheme or the edited colour, set the palette from the tables and then
 * refresh the preview and dependent controls. Colour edits go to the user scheme, while capture
 * fills a scheme of its own and later returns to the remembered index. A redraw requested during a
 * running redraw is left pending.
 */
#include "settings/colour_schemes.h"
#include "settings/display_settings.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/contract.h"
#include "display/scope_graphics.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/setup_slots.h"

// Position k pairs with kEditableNames[k], so the two lists change together: 55 is seventh here
// and is named "other triggers". The first entry doubles as the fallback edit colour. Each entry
// must be a scheme colour, because the handlers index the scheme tables with it unchecked.
const int32_t kEditableColours[kEditableColourCount] = {21, 22, 23, 24, 25, 26, 55, 28, 27,
                                                        29, 31, 32, 30, 39, 35, 54, 64, 36,
                                                        53, 56, 57, 58, 59, 60, 61, 62, 63};

namespace {

constexpr int32_t kDisplayGroup = 24;
constexpr int32_t kItemScheme = 9;
constexpr int32_t kItemEditColour = 10;
constexpr int32_t kItemHue = 11;
constexpr int32_t kItemValue = 13;
constexpr int32_t kItemGridIntensity = 14;
constexpr int32_t kItemDefaultEdit = 16;
constexpr int32_t kItemDisplayMode = 7;
constexpr int32_t kItemCaptureBackground = 22;
constexpr int32_t kCaptureOptionGroup = 35;
constexpr int32_t kCaptureOptionItem = 92;
constexpr int32_t kFirstChannelColour = 21;
constexpr int32_t kChannelColourCount = 4;
constexpr int32_t kCaptureTextColour = 35;
constexpr int32_t kHueMax = 100;

// The names of the editable colours, in list order.
constexpr const char* kEditableNames[kEditableColourCount] = {
    "channel 1",         "channel 2",          "channel 3",        "channel 4",
    "digital channels",  "digital highlight",  "other triggers",   "memories",
    "buses",             "markers",            "grid",             "background",
    "grid axes",         "panel background",   "results text",     "labels",
    "annotations",       "status text",        "cursor readouts",  "color grade level 1",
    "color grade level 2", "color grade level 3", "color grade level 4", "color grade level 5",
    "color grade level 6", "color grade level 7", "mask"};

// The capture colours, applied in this order.
struct sOverride {
  int32_t index;
  sHsv hsv;
};
constexpr sOverride kCaptureOverrides[] = {
    {21, {10, 100, 100}}, {22, {33, 100, 100}}, {23, {80, 100, 80}}, {24, {88, 100, 100}},
    {27, {0, 0, 0}},      {28, {50, 85, 90}},   {29, {4, 100, 100}}, {30, {0, 0, 60}},
    {31, {0, 0, 70}},     {32, {0, 0, 100}},    {36, {0, 0, 80}},    {37, {15, 100, 100}},
    {38, {0, 100, 100}},  {39, {0, 0, 20}},     {53, {0, 0, 0}},     {54, {0, 0, 0}},
    {55, {0, 0, 0}},      {35, {0, 0, 100}}};

// The start values of the Vastview level colours.
constexpr sHsv kVastviewLevels[kLevelColourCount] = {
    {33, 75, 75}, {65, 100, 100}, {83, 75, 100}, {100, 90, 75}, {9, 100, 100}, {15, 100, 90},
    {0, 0, 100}};

enum eLevelVersion { kLevelsNormal = 0, kLevelsVastview = 1 };

// Control items are given pointers into these arrays, so the object has to keep its address; a
// reset overwrites it in place.
struct sSchemeState {
  sHsv schemes[kSchemeCount][kSchemeColours];
  sHsv recalled[kSchemeColours];
  // Two banks per scheme, indexed by eLevelVersion. The colours in use live in `schemes` and are
  // saved here when the display mode changes.
  sHsv levels[kSchemeCount][2][kLevelColourCount];
  // The scheme to return to after capture; kNoCapture doubles as the sign that no capture is
  // active.
  int32_t captureIndex = kNoCapture;
  uint32_t levelRefresh = 0;
  int32_t levelMode = kDisplayModeNormal;
  bool changesPending = false;
  std::string caption;
};

void FactoryState(sSchemeState& s);
// Built on first use. FactoryState takes the state as a parameter because a call to S() from
// inside this initialiser would re-enter it.
sSchemeState& S() {
  static sSchemeState s = [] {
    sSchemeState st;
    FactoryState(st);
    return st;
  }();
  return s;
}

cContract<cColourSchemeNeighbours> g_colourSchemesNeighbours;
cColourSchemeNeighbours& ColourSchemesN() { return g_colourSchemesNeighbours.Get(); }

int32_t Slot(int32_t index) { return index - kFirstDisplayColour; }
bool IsSchemeColour(int32_t index) {
  return index >= kFirstDisplayColour && index <= kLastDisplayColour;
}

// The current scheme's index, kept inside 0-2.
int32_t CurrentScheme() {
  // An index outside the tables falls back to the user scheme, so callers can index `schemes`
  // without a check of their own.
  const int32_t s = ColourSchemesN().SchemeIndex();
  return s >= 0 && s < kSchemeCount ? s : kUserScheme;
}

// The palette colour of `index` from the scheme, then the board's colour load.
void ApplySchemeColour(int32_t scheme, int32_t index, int32_t flag) {
  // The palette comes first, since the board is given the RGB value read back from it.
  g_ScopePalette.SetColorHSV(index, S().schemes[scheme][Slot(index)]);
  ColourSchemesN().LoadBoardColour(index, g_ScopePalette.GetColor(index), flag);
}

void ApplyScheme(int32_t scheme, int32_t flag) {
  for (int32_t i = kFirstDisplayColour; i <= kLastDisplayColour; ++i) ApplySchemeColour(scheme, i, flag);
}

// The edited colour (an editable palette index; the first one when the setting holds another).
int32_t EditColourIndex() {
  const int32_t c = ColourSchemesN().EditColour();
  for (int32_t e : kEditableColours)
    if (e == c) return c;
  return kEditableColours[0];
}

// Copies from the palette and not from the scheme, so the edited colour must already be set there.
void ShowPreview() { g_ScopePalette.CopyColor(kPreviewColour, EditColourIndex()); }

// A word starts at the beginning or after a space, so "channel 1" becomes "Channel 1". The casts
// keep negative char values out of the ctype functions, where they would be undefined.
std::string CapitalisedWords(const char* text) {
  std::string s(text);
  bool start = true;
  for (char& c : s) {
    if (start && std::isalpha(static_cast<unsigned char>(c)))
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    start = c == ' ';
  }
  return s;
}

int32_t Version(int32_t mode) { return mode == kDisplayModeVastview ? kLevelsVastview : kLevelsNormal; }

// Relies on the level colours lying next to each other in the scheme table from kFirstLevelColour
// on; the size of the bank sets how many are copied.
void StoreLevels(int32_t scheme, int32_t version) {
  sSchemeState& s = S();
  std::memcpy(s.levels[scheme][version], &s.schemes[scheme][Slot(kFirstLevelColour)],
              sizeof(s.levels[scheme][version]));
}

void LoadLevels(int32_t scheme, int32_t version) {
  sSchemeState& s = S();
  std::memcpy(&s.schemes[scheme][Slot(kFirstLevelColour)], s.levels[scheme][version],
              sizeof(s.levels[scheme][version]));
}

// Every scheme starts from the same default colours. The recalled copy and the normal level banks
// are taken from the scheme tables, so those must be filled first.
void FactoryState(sSchemeState& s) {
  for (int32_t scheme = 0; scheme < kSchemeCount; ++scheme) {
    for (int32_t i = kFirstDisplayColour; i <= kLastDisplayColour; ++i)
      s.schemes[scheme][Slot(i)] = DefaultDisplayColour(i);
  }
  std::memcpy(s.recalled, s.schemes[kUserScheme], sizeof(s.recalled));
  for (int32_t scheme = 0; scheme < kSchemeCount; ++scheme) {
    std::memcpy(s.levels[scheme][kLevelsNormal], &s.schemes[scheme][Slot(kFirstLevelColour)],
                sizeof(s.levels[scheme][kLevelsNormal]));
    std::memcpy(s.levels[scheme][kLevelsVastview], kVastviewLevels, sizeof(kVastviewLevels));
  }
  s.captureIndex = kNoCapture;
  s.levelRefresh = 0;
  s.levelMode = kDisplayModeNormal;
  s.changesPending = false;
  s.caption.clear();
}

}  // namespace

const char* EditableColourName(int32_t index) {
  for (int32_t k = 0; k < kEditableColourCount; ++k)
    if (kEditableColours[k] == index) return kEditableNames[k];
  return "";
}

// The pointer leads into the live state: a write through it changes the scheme at once, but
// reaches the palette and the board when a handler applies it.
sHsv* ColourScheme(int32_t scheme) {
  return scheme >= 0 && scheme < kSchemeCount ? S().schemes[scheme] : nullptr;
}
sHsv* RecalledUserScheme() { return S().recalled; }
sHsv* SchemeColour(int32_t scheme, int32_t index) {
  sHsv* t = ColourScheme(scheme);
  return t && IsSchemeColour(index) ? &t[Slot(index)] : nullptr;
}

void CurrentSchemeBoardColours(RgbColour out[kSchemeColourCount]) {
  const sHsv* scheme = S().schemes[CurrentScheme()];
  // Entries count from 1 while `out` counts from 0. A key outside the scheme range takes its
  // default colour, because Slot would point outside the table.
  for (int32_t entry = 1; entry <= kSchemeColourCount; ++entry) {
    const int32_t key = ColourKeyOfEntry(entry);
    const sHsv& c = IsSchemeColour(key) ? scheme[Slot(key)] : DefaultDisplayColour(key);
    const sPaletteEntry e = HsvToPaletteEntry(c.hue, c.saturation, c.value);
    out[entry - 1] = MakeRgb(e.red, e.green, e.blue);
  }
}

const char* DefaultColourCaption() { return S().caption.c_str(); }

// ---- the handlers

void ApplyColorScheme() {
  ApplyScheme(CurrentScheme(), 1);
  SelectEditColor();
  ColourSchemesN().Queue(ApplyGridIntensity);
  ColourSchemesN().NotifySchemeControls();
  ApplyColorChanges();
}

void SelectEditColor() {
  sSchemeState& s = S();
  const int32_t edit = EditColourIndex();
  ShowPreview();
  // The items point into the user scheme whichever scheme is active, so edits land there.
  ColourSchemesN().PointEditItems(&s.schemes[kUserScheme][Slot(edit)], &s.recalled[Slot(edit)]);
  ColourSchemesN().RefreshItems(kItemHue, kItemValue);
  // Index 21 gives "Default Channel 1 Color". The text is kept in the state so that the pointer
  // passed on outlives this call; the next selection may invalidate it.
  s.caption = "Default " + CapitalisedWords(EditableColourName(edit)) + " Color";
  ColourSchemesN().SetDefaultButtonCaption(s.caption.c_str());
  ColourSchemesN().RefreshItems(kItemDefaultEdit, kItemDefaultEdit);
}

void ApplyEditedColor() {
  const int32_t edit = EditColourIndex();
  g_ScopePalette.SetColorHSV(edit, S().schemes[kUserScheme][Slot(edit)]);
  ShowPreview();
  // The grid intensity item shows the value component of this same colour, so it has to follow the
  // edit.
  if (edit == kGridColour) ColourSchemesN().RefreshItems(kItemGridIntensity, kItemGridIntensity);
}

void ApplyGridIntensity() {
  sSchemeState& s = S();
  ApplySchemeColour(kUserScheme, kGridColour, 0);
  // The intensity item works directly on the grid colour's value component, sharing storage with
  // the colour edit items when the grid is selected.
  ColourSchemesN().PointGridIntensity(&s.schemes[kUserScheme][Slot(kGridColour)].value,
                                      &s.recalled[Slot(kGridColour)].value);
  ColourSchemesN().RefreshItems(kItemGridIntensity, kItemGridIntensity);
}

void ResetAllColors() {
  sSchemeState& s = S();
  // Entries are overwritten in place, so the pointers held by the edit items stay valid.
  for (int32_t i = kFirstDisplayColour; i <= kLastDisplayColour; ++i) {
    s.schemes[kUserScheme][Slot(i)] = DefaultDisplayColour(i);
    g_ScopePalette.SetColorHSV(i, s.schemes[kUserScheme][Slot(i)]);
  }
  ShowPreview();
  // The range 11 to 14 takes in the grid intensity as well, since the grid colour was reset with
  // the rest.
  ColourSchemesN().RefreshItems(kItemHue, kItemGridIntensity);
}

void ResetEditedColor() {
  const int32_t edit = EditColourIndex();
  sHsv& c = S().schemes[kUserScheme][Slot(edit)];
  c = DefaultDisplayColour(edit);
  g_ScopePalette.SetColorHSV(edit, c);
  ShowPreview();
  ColourSchemesN().RefreshItems(kItemHue, kItemValue);
  if (edit == kGridColour) ColourSchemesN().RefreshItems(kItemGridIntensity, kItemGridIntensity);
}

void ApplyColorsToDisplay() {
  ApplyScheme(CurrentScheme(), 0);
  ShowPreview();
  ApplyColorChanges();
}

// Absolute requests, and steps that stay within 0 to 100, pass unchanged. Hue 95 with a step of 10
// would reach 105, so that request is rewritten.
void ValidateHue(sControl* control, sControlRequest* request) {
  if (!control || !request || !(request->flags & kReqStep)) return;
  if (!IsContinuous(control) || !control->value || !control->value->continuous.current) return;
  const int32_t hue = *static_cast<const int32_t*>(control->value->continuous.current);
  const int32_t change = request->value.i;
  // Summed in 64 bits so that an extreme step cannot overflow.
  const int64_t result = int64_t{hue} + change;
  if (result >= 0 && result <= kHueMax) return;
  // Past either end the hue goes round: the step becomes the absolute hue.
  request->value.i = WrapHue(hue, change);
  // With the flag left set, the absolute hue would be taken for another step.
  request->flags = static_cast<uint16_t>(request->flags & ~kReqStep);
}

// ---- capture colours

void EnterCaptureColors() {
  sSchemeState& s = S();
  cColourSchemeNeighbours& n = ColourSchemesN();
  // A second entry is ignored; it could otherwise record the capture scheme as the one to return
  // to.
  if (!n.CaptureColoursOption() || s.captureIndex != kNoCapture) return;
  // The scheme control must accept the capture value before it is written below.
  n.AllowSchemeValue(kCaptureScheme, true);
  s.captureIndex = CurrentScheme();
  // Starting from the active scheme lets colours without an override, such as 25 and 26, keep
  // their look.
  std::memcpy(s.schemes[kCaptureScheme], s.schemes[s.captureIndex], sizeof(s.schemes[kCaptureScheme]));
  for (const sOverride& o : kCaptureOverrides) s.schemes[kCaptureScheme][Slot(o.index)] = o.hsv;
  // The override has just set colour 35 to {0, 0, 100}, which is white; with the capture
  // background on it becomes {0, 0, 0}, black.
  if (n.CaptureBackgroundOn()) s.schemes[kCaptureScheme][Slot(kCaptureTextColour)].value = 0;
  n.WriteSchemeIndex(kCaptureScheme);
  n.RunControlUpdatePass();
}

// Undoes the entry in reverse: the index moves back before the capture value is disallowed.
// captureIndex is cleared last, so CaptureColorsActive still returns true during the update pass.
void LeaveCaptureColors() {
  sSchemeState& s = S();
  cColourSchemeNeighbours& n = ColourSchemesN();
  if (s.captureIndex == kNoCapture) return;
  n.WriteSchemeIndex(s.captureIndex);
  n.RunControlUpdatePass();
  n.AllowSchemeValue(kCaptureScheme, false);
  n.AllowSchemeValue(2, false);
  s.captureIndex = kNoCapture;
}

bool CaptureColorsActive() { return S().captureIndex != kNoCapture; }

// ---- level colours

void SwitchLevelColors() {
  sSchemeState& s = S();
  cColourSchemeNeighbours& n = ColourSchemesN();
  const int32_t mode = n.DisplayMode();
  const bool defaultSetup = n.DefaultSetupRunning();
  // In the default neighbours the bulk reset and the recall are the same test, so the two
  // bracketed cases together mean a recall in progress. An implementation that tells them apart
  // makes a default setup count when a recall runs with it.
  if (s.levelRefresh != 0 || (n.BulkResetRunning() && !defaultSetup) || (defaultSetup && n.RecallRunning())) {
    s.levelRefresh = 0;
    // The level colours now in each scheme become its normal bank. This has to come before the
    // mode switch, which can overwrite them in the current scheme.
    for (int32_t scheme = 0; scheme < kSchemeCount; ++scheme) StoreLevels(scheme, kLevelsNormal);
    if (mode == kDisplayModeVastview)
      std::memcpy(s.levels[kUserScheme][kLevelsVastview], kVastviewLevels, sizeof(kVastviewLevels));
  }
  // Saving comes before loading because both use the same entries of the scheme; the other order
  // would lose the outgoing mode's colours. The swap touches the current scheme alone.
  if (mode != s.levelMode) {
    const int32_t scheme = CurrentScheme();
    StoreLevels(scheme, Version(s.levelMode));
    LoadLevels(scheme, Version(mode));
    s.levelMode = mode;
  }
  const int32_t scheme = CurrentScheme();
  // Outside normal mode the level colours are loaded; in normal mode the four channel colours, 21
  // to 24, are loaded instead.
  if (mode != kDisplayModeNormal) {
    for (int32_t k = 0; k < kLevelColourCount; ++k) ApplySchemeColour(scheme, kFirstLevelColour + k, 1);
  } else {
    for (int32_t k = 0; k < kChannelColourCount; ++k) ApplySchemeColour(scheme, kFirstChannelColour + k, 0);
  }
}

// Any nonzero bit has the same effect, and the call below uses up the bits at once. With zero and
// no refresh waiting, this is the ordinary mode check.
void RequestLevelColorRefresh(uint32_t bits) {
  S().levelRefresh |= bits;
  SwitchLevelColors();
}

// Restores the stored state; the palette and the board keep their colours until a scheme is
// applied again.
void ResetColourSchemes() { FactoryState(S()); }

// ---- the screen

void ApplyColorChanges() {
  sSchemeState& s = S();
  cColourSchemeNeighbours& n = ColourSchemesN();
  // A request during a running redraw is recorded, not retried here, so the flag has to be checked
  // once that redraw ends. The next call that gets through clears it.
  if (n.ScreenRedrawRunning()) {
    s.changesPending = true;
    return;
  }
  s.changesPending = false;
  n.RedrawInNewColours();
}

bool ColorChangesPending() { return S().changesPending; }

// ---- neighbours

cColourSchemeNeighbours& ColourSchemeNeighbours() { return ColourSchemesN(); }
void InstallColourSchemeNeighbours(std::unique_ptr<cColourSchemeNeighbours> impl) {
  g_colourSchemesNeighbours.Install(std::move(impl));
}

int32_t cColourSchemeNeighbours::SchemeIndex() { return GetControlInt(kDisplayGroup, kItemScheme); }
void cColourSchemeNeighbours::WriteSchemeIndex(int32_t scheme) {
  SetOneOfNById(kDisplayGroup, kItemScheme, scheme);
}
// Does nothing when the control is of another kind or has no set of allowed values.
void cColourSchemeNeighbours::AllowSchemeValue(int32_t value, bool allowed) {
  sControl* c = FindControl(kDisplayGroup, kItemScheme);
  if (!IsOneOfN(c) || !c->value || !c->value->oneofn.allowed) return;
  if (allowed)
    c->value->oneofn.allowed->Add(value);
  else
    c->value->oneofn.allowed->Remove(value);
}
int32_t cColourSchemeNeighbours::EditColour() { return GetControlInt(kDisplayGroup, kItemEditColour); }
int32_t cColourSchemeNeighbours::DisplayMode() { return GetControlInt(kDisplayGroup, kItemDisplayMode); }
bool cColourSchemeNeighbours::CaptureBackgroundOn() {
  return GetControlInt(kDisplayGroup, kItemCaptureBackground) != 0;
}
bool cColourSchemeNeighbours::CaptureColoursOption() {
  return GetControlInt(kCaptureOptionGroup, kCaptureOptionItem) != 0;
}
bool cColourSchemeNeighbours::BulkResetRunning() { return IsRecallInProgress(); }
bool cColourSchemeNeighbours::DefaultSetupRunning() { return g_DefaultSetupFlag != 0; }
bool cColourSchemeNeighbours::RecallRunning() { return IsRecallInProgress(); }
void cColourSchemeNeighbours::RunControlUpdatePass() { UpdateControls(0, 44); }
void cColourSchemeNeighbours::PointEditItems(sHsv* colour, const sHsv* recalled) {
  PointDisplayColourItems(colour, recalled);
}
void cColourSchemeNeighbours::PointGridIntensity(int32_t* value, const int32_t* recalled) {
  PointDisplayGridIntensity(value, recalled);
}
void cColourSchemeNeighbours::LoadBoardColour(int32_t index, RgbColour rgb, int32_t flag) {
  // Without a graphics object the board load is skipped.
  if (cScopeGraphics* g = ScopeGraphics()) g->SetColour(index, rgb, flag);
}
