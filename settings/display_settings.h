// The display settings, control group 24: connect dots, persistence (minimum, variable with a
// time, infinite), the grids (count, on, each signal's chosen grid) and the grid intensity, the
// display mode (normal, colour grade, Vastview with its decay time), brightness, dim peaks,
// labels, and the colour scheme and colour editing (settings/colour_schemes.h). Writing an item
// runs its handler, so the front panel, the dialogs, the remote commands and a recalled setup all
// change the screen the same way.
//
// The group's block (584 bytes) keeps one word per item that has a cell of its own, at the place
// the item's word has had since setups were first saved, and the chosen grids of signals 0-54
// (two words each, main and zoom window) from word 22. Beside it the setup keeps the user colour
// table (47 colours x hue, saturation, value) and the four active grid rectangles.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "settings/control_groups.h"

struct sGroupTag;

// Items of group 24.
namespace display_item {
constexpr int32_t kConnectDots = 0;
constexpr int32_t kPersistenceTime = 1;
constexpr int32_t kGridCount = 2;
constexpr int32_t kGridEditSignal = 3;
constexpr int32_t kEditedGrid = 4;
constexpr int32_t kGridOn = 5;
constexpr int32_t kPersistenceMode = 6;
constexpr int32_t kDisplayMode = 7;
constexpr int32_t kViewItem = 8;
constexpr int32_t kScheme = 9;
constexpr int32_t kEditColour = 10;
constexpr int32_t kHue = 11;
constexpr int32_t kSaturation = 12;
constexpr int32_t kValue = 13;
constexpr int32_t kGridIntensity = 14;
constexpr int32_t kDefaultAll = 15;
constexpr int32_t kDefaultEdited = 16;
constexpr int32_t kApplyColours = 17;
constexpr int32_t kStatusPane = 18;
constexpr int32_t kSwitch19 = 19;
constexpr int32_t kSwitch20 = 20;
constexpr int32_t kReapplyGrids = 21;
constexpr int32_t kCaptureBackground = 22;
constexpr int32_t kLabelState = 23;
constexpr int32_t kLabelFocus = 24;
constexpr int32_t kBrightness = 25;
constexpr int32_t kDecayTime = 26;
constexpr int32_t kDimPeaks = 27;
constexpr int32_t kSingleMinPlane = 28;
}  // namespace display_item

// Persistence modes (24/6).
constexpr int32_t kPersistMinimum = 0;
constexpr int32_t kPersistVariable = 1;
constexpr int32_t kPersistInfinite = 5;
// The grid intensity a reset puts back (the value of the grid colour).
constexpr int32_t kDefaultGridIntensity = 35;
// The stored block's words.
constexpr size_t kDisplayBlockSize = 584;
constexpr int32_t kGridChoiceWord = 22;
constexpr int32_t kGridChoiceSignals = 55;  // ids 0-54
// The setup sections kept beside the block: the four active grids followed by the annotations,
// and the user colour table.
constexpr int32_t kDisplayGridSection = 27;
constexpr int32_t kDisplayColourSection = 31;
// The colour-grade database: its derived definition and its signal.
constexpr int32_t kDatabaseDefinition = 9;
constexpr int32_t kDatabaseSignalId = 53;

// What the display settings need of the subsystems above them (the view, the panes, the markers,
// the measurements, the histogram, the mask test, the colour-grade database). Installed by the
// application; the defaults do nothing and answer "off".
class cDisplaySettingsNeighbours {
 public:
  virtual ~cDisplaySettingsNeighbours() = default;
  // The marker positions follow the screen; the cursor readouts start again.
  virtual void UpdateMarkerPositions() {}
  virtual bool AnyMeasurementActive() { return false; }
  virtual void RepostSlotReadouts(int32_t /*id*/) {}
  virtual int32_t MarkerMode() { return 0; }
  virtual bool MarkerSourceSet() { return false; }
  // The histogram (group 21) and its database mode; the mask test and its database.
  virtual bool HistogramOn() { return false; }
  virtual bool HistogramDatabaseOn() { return false; }
  virtual bool MaskTestOn() { return false; }
  virtual bool MaskSourceSet() { return false; }
  virtual bool MaskDatabaseFlag() { return false; }
  // The two acquisition modes that forbid persistence. The default is right: no control of the
  // acquisition group is such a mode, so persistence is never forbidden by the acquisition.
  virtual bool AcquisitionForbidsPersistence() { return false; }
  // The view: zoom history, the waveform window, the readouts, the status pane, the labels,
  // its alternate-window mode, its handler of item 8, the annotations.
  virtual void ClearZoomHistory() {}
  virtual void RefreshWaveformWindow() {}
  virtual void RefreshHorizontalReadouts() {}
  // The default is right: the main frame's status bar stays hidden in every interface mode.
  virtual void ShowStatusPane(bool /*show*/) {}
  virtual void SetLabelState(int32_t /*state*/) {}
  virtual void ShowSignalLabels(bool /*show*/) {}
  // The default is right: the view has no alternate-window mode.
  virtual bool AlternateWindowMode() { return false; }
  // The default is right: the view's handler of item 8 has no work of its own (the colour-grade
  // database takes item 8's value when it is defined).
  virtual void RunViewItem8() {}
  virtual void DeleteAnnotations() {}
  virtual void LayoutPanes() {}
  // Work the GUI thread must run. The default is right: the GUI action queue runs an action at
  // once on the calling thread.
  virtual void Queue(void (*work)()) { work(); }
  // A signal (or auxiliary display object) uses its sources (add 1) or no longer (add 0).
  virtual void UpdateSourceUsage(int32_t add, int32_t id);
  // The colour-grade database: defined over the sources (with item 8's value), a source added,
  // removed, and the signals allowed as its sources.
  virtual bool DatabaseDefined();
  virtual void DefineDatabase(const sSignalSet& sources, int32_t item8);
  virtual void AddDatabaseSource(int32_t id);
  virtual void RemoveDatabase();
  virtual bool AllowedDatabaseSource(int32_t id);
  // The legend of the colour-grade levels (text panel 2): shown and written, or hidden.
  virtual void DrawLegendCell(int32_t /*row*/, int32_t /*column*/, int32_t /*colour*/,
                              const uint8_t* /*chars*/, int32_t /*count*/) {}
  virtual void ShowLegend(bool /*show*/) {}
  // The Vastview decay timer's period. The default is right: the colour-grade database's decay
  // takes the period through SetDecayInterval in the same notify, and the graphics keep no
  // Vastview timer of their own (theirs is the persistence's frame decay).
  virtual void SetVastviewDecay(int32_t /*milliseconds*/) {}
};
cDisplaySettingsNeighbours& DisplaySettingsNeighbours();  // never null
void InstallDisplaySettingsNeighbours(std::unique_ptr<cDisplaySettingsNeighbours> impl);

// The group's descriptor over its block (the control groups build it once).
const sGroupTag* DisplaySettingsGroupDescriptor(sSettingsBlock block);

// The copies the display reads.
int32_t DimPeaksCopy();
int32_t PersistenceModeCopy();  // the mode at the last ApplyPersistence
bool PersistenceOn();
// The grid choice word of a signal (window 0, 1) in the live block; null outside.
int32_t* GridChoiceCell(int32_t id, int32_t window);

// Handlers (public for the screen's other owners and the tests).
void ApplyPersistence(int32_t arg);
void ApplyDisplayMode();
void UpdateDisplayModeFlag();
int32_t BrightnessLimit();
// Re-runs every allowed-value callback of the group.
void UpdateAllowedDisplayValues();
const sSignalSet* AllowedDisplayValues(int32_t item);
// The programmed persistence time of a time in seconds.
int32_t PersistenceMilliseconds(double seconds);
// The legend row of the colour-grade levels.
void DrawColorGradeFrame();
// Items 11-13 edit the hue, saturation and value of `colour` (their pending copies `recalled`);
// item 14 the grid colour's value.
struct sHsv;
void PointDisplayColourItems(sHsv* colour, const sHsv* recalled);
void PointDisplayGridIntensity(int32_t* value, const int32_t* recalled);
// The user colour table and the active grids into their setup sections (before a setup image
// is built).
void StoreDisplaySettingsSections();
// The group's reapply and reset handlers.
void RecallDisplaySettings(int32_t group, int32_t force);
void ResetDisplayDefaults(int32_t group);
