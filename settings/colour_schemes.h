// The colour schemes of the display and their editing. Every display colour 20-66 has a value in
// each of three schemes (hue, saturation, value in percent): scheme 0 is the user's (kept with
// the display settings and saved in setups), scheme 1 the capture scheme (built for a screen
// capture), scheme 2 is kept but chosen by no mode. The current scheme is display setting 24/9,
// the colour being edited 24/10; 24/11-13 edit its hue, saturation and value in the user scheme,
// 24/14 is the grid intensity (the value of colour 31), 24/15-17 reset all colours, reset the
// edited one and apply the colours.
//
// The handlers below change the palette at once and the display board's colours when the
// colours are applied (a scheme chosen, Apply, the grid intensity, the level colours). They run
// on the GUI thread inside the settings bracket.
//
// The colour-grade level colours 56-62 have two versions per scheme: one for the normal and
// colour-grade display modes, one for the Vastview mode; a display-mode change swaps them.
#pragma once
#include <cstdint>
#include <memory>

#include "settings/palette.h"

constexpr int32_t kSchemeCount = 3;
constexpr int32_t kUserScheme = 0;
constexpr int32_t kCaptureScheme = 1;
constexpr int32_t kSchemeColours = kLastDisplayColour - kFirstDisplayColour + 1;  // 47
constexpr int32_t kEditableColourCount = 27;
constexpr int32_t kPreviewColour = 44;  // the copy of the colour being edited
constexpr int32_t kGridColour = 31;
constexpr int32_t kFirstLevelColour = 56;
constexpr int32_t kLevelColourCount = 7;
// Display modes (display setting 24/7).
constexpr int32_t kDisplayModeNormal = 0;
constexpr int32_t kDisplayModeColourGrade = 1;
constexpr int32_t kDisplayModeVastview = 2;
// The remembered scheme while no capture runs.
constexpr int32_t kNoCapture = 3;

// The editable colours in list order (the values of display setting 24/10).
extern const int32_t kEditableColours[kEditableColourCount];
// The name of an editable colour ("channel 1", "grid", ...); "" for any other index.
const char* EditableColourName(int32_t index);

// Scheme s (0-2): 47 colours for indexes 20-66; null outside.
sHsv* ColourScheme(int32_t scheme);
// The user scheme as the last setup recalled it: the pending values of 24/11-14.
sHsv* RecalledUserScheme();
// The colour of index 20-66 in scheme s (null outside).
sHsv* SchemeColour(int32_t scheme, int32_t index);
// The 21 board colours of the current scheme (entries 1-21 of the display palette).
void CurrentSchemeBoardColours(RgbColour out[kSchemeColourCount]);
// The caption of the default-colour button (24/16), set by SelectEditColor.
const char* DefaultColourCaption();

// The handlers of display settings 24/9-17.
void ApplyColorScheme();      // 24/9
void SelectEditColor();       // 24/10
void ApplyEditedColor();      // 24/11-13
void ApplyGridIntensity();    // 24/14
void ResetAllColors();        // 24/15 "Default All"
void ResetEditedColor();      // 24/16
void ApplyColorsToDisplay();  // 24/17 "Apply"
// The hue's validate callback (24/11): a step past 100 or below 0 wraps around.
struct sControl;
struct sControlRequest;
void ValidateHue(sControl* control, sControlRequest* request);

// A screen capture with the capture colours (when that option is on): Enter builds the capture
// scheme from the current one and selects it (once: a second Enter while one is active does
// nothing); Leave selects the remembered scheme again.
void EnterCaptureColors();
void LeaveCaptureColors();
bool CaptureColorsActive();

// The level colours follow the display mode (the display-mode change calls it).
void SwitchLevelColors();
// ORs `bits` into the refresh request and switches the level colours (end of a setup recall).
void RequestLevelColorRefresh(uint32_t bits);

// Every scheme back to the factory colours, no capture, the level versions from the factory
// colours and the mode normal (program start; tests).
void ResetColourSchemes();

// What the colour handlers need of the display settings, the board and the screen. The display
// settings install their answers; until then the defaults read and write the stand-in controls
// of group 24, run what would be queued at once, and redraw nothing.
class cColourSchemeNeighbours {
 public:
  virtual ~cColourSchemeNeighbours() = default;
  virtual int32_t SchemeIndex();                   // 24/9
  virtual void WriteSchemeIndex(int32_t scheme);   // 24/9, through the control database
  virtual void AllowSchemeValue(int32_t value, bool allowed);  // 24/9's allowed set
  virtual int32_t EditColour();                    // 24/10: a palette index
  virtual int32_t DisplayMode();                   // 24/7
  virtual bool CaptureBackgroundOn();              // 24/22
  virtual bool CaptureColoursOption();             // 35/92
  // A bulk reset of the control database is running / the default setup is being recalled /
  // a setup recall is in progress.
  virtual bool BulkResetRunning();
  virtual bool DefaultSetupRunning();
  virtual bool RecallRunning();
  virtual void RunControlUpdatePass();
  // 24/11-13 (and their pending copies) point at the edited colour, 24/14 at the grid colour.
  virtual void PointEditItems(sHsv* colour, const sHsv* recalled);
  virtual void PointGridIntensity(int32_t* value, const int32_t* recalled);
  // The dialogs show items first..last of group 24 again.
  virtual void RefreshItems(int32_t /*first*/, int32_t /*last*/) {}
  virtual void SetDefaultButtonCaption(const char* /*caption*/) {}
  virtual void NotifySchemeControls() {}
  // Runs `work` through the GUI action queue. The default is right: the queue runs an action at
  // once on the calling thread, and the colour handlers run on the GUI thread.
  virtual void Queue(void (*work)()) { work(); }
  // The board's colour of palette index `index` (its colour load, flag 1 reprograms it).
  virtual void LoadBoardColour(int32_t index, RgbColour rgb, int32_t flag);
  // The windows repaint in the new colours (the main frame, the panes, the text panels, the
  // dialogs, the status line, the remote front panel).
  virtual void RedrawInNewColours() {}
  // A redraw of the screen is running, or the main window is minimised (the change then waits
  // until the window is restored).
  virtual bool ScreenRedrawRunning() { return false; }
};
cColourSchemeNeighbours& ColourSchemeNeighbours();                                  // never null
void InstallColourSchemeNeighbours(std::unique_ptr<cColourSchemeNeighbours> impl);  // null: defaults

// The palette's colour changes reach the screen: deferred (a flag) while a redraw runs.
void ApplyColorChanges();
bool ColorChangesPending();
