// The serial data settings of the measurement setup (control group 35): jitter analysis, clock
// recovery, the high-speed (8b10b) symbol display and the low-speed (SPI, I2C) protocol decode,
// with their change callbacks and the small questions other code asks about serial analysis.
//
// The callbacks run on the thread that changes a setting, inside the settings-change bracket:
// each pauses acquisition first, then installs or removes the internal measurement instances that
// carry the analysis, switches the internal math functions, and hands the new value to the serial
// analysis (its parameter block) through cSerialSettingsNeighbours.
//
// The controls' cells live in the group's second setup block (settings/measure_slots_section.h),
// so that a setup carries them.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "display/serial_overlay.h"

struct sControl;

// Control ids of group 35 served here.
namespace serial_id {
constexpr int32_t kUnits = 52, kNCycles = 69, kStartCycle = 70, kJitterMode = 103;
constexpr int32_t kEdgeSwitch = 114, kJitterSlot = 115, kMeasHistogram = 116, kMeasTrend = 117;
constexpr int32_t kSmoothData = 118, kJitterSpectrum = 119, kDisplayClock = 120;
constexpr int32_t kMethod = 121, kIdealClockMode = 107, kIdealFrequency = 108;
constexpr int32_t kLoopBandwidth = 125, kIdealDataRate = 126, kFcRate = 127, kDamping = 128;
constexpr int32_t kFixedClock = 129, kSetToRate = 130, kPhaseAlign = 132, kClockEdge = 133;
constexpr int32_t kHighSpeedDecode = 134, kLowSpeedDecode = 135, kExplicitClock = 136;
constexpr int32_t kClockSource = 137, kDataSource = 138, kChipSelect = 139;
constexpr int32_t kChipSelectState = 140, kSymbolFormat = 141, kWordFormat = 142;
constexpr int32_t kSetupStart = 143, kSetupStop = 144, kSpiTimeout = 145, kSearchSource = 146;
constexpr int32_t kStandard = 147, kClockIdle = 148, kSpiEdge = 149, kWordSize = 150;
constexpr int32_t kSsc = 151, kMultiplier = 152, kFirstOrderPll = 153;
}  // namespace serial_id

// Clock recovery methods (35/121).
constexpr int32_t kMethodFirstOrderPll = 0, kMethodPciExpress = 1, kMethodConstant = 2;
constexpr int32_t kMethodSata = 3, kMethodFibreChannel = 4, kMethodSecondOrderPll = 5;
constexpr int32_t kMethodExplicitClock = 6;
// Low-speed standards (35/147).
constexpr int32_t kLowSpeedSpi = 0, kLowSpeedI2c = 1;
// "No chip select" (35/139) and "no source".
constexpr int32_t kNoChipSelect = 55, kUnsetSource = -1;

// Measurement types the callbacks install.
constexpr int32_t kTypeDataTie = 154, kTypeClockRec = 172, kTypeHighSpeedDecode = 176;
constexpr int32_t kTypeSerialDecode = 178, kTypeSpiWithSelect = 182, kTypeSpiBits = 184;
constexpr int32_t kTypeSpiNoSelect = 186, kTypeSpiNoSelectBits = 188, kTypeI2c = 189;
constexpr int32_t kTypeI2cBits = 191, kTypeDeemphasis = 192, kTypeClockRecDep = 193;

// The signals that show the jitter analysis: the measurement histogram, the measurement trend
// (internal function 3, smoothed or not) and the jitter spectrum (internal function 4).
constexpr int32_t kJitterHistogramSignal = kHistogramSignal;
constexpr int32_t kJitterTrendSignal = kFirstFunction + 2;
constexpr int32_t kJitterSpectrumSignal = kFirstFunction + 3;

// Display flags the decode asks of a signal's display (both windows): kSymbolDisplayFlag and
// kProtocolDecodeFlag (display/serial_overlay.h).

// The cells of the controls above (a stored format: part of setup section 14). Doubles are kept
// as two 32-bit words so that the record has no padding.
struct sSerialSettingsCells {
  int32_t units, nCycles, startCycle, jitterMode, edgeSwitch, jitterSlot, measHistogram, measTrend,
      smoothData, jitterSpectrum, displayClock, method, idealClockMode, fcRate, fixedClock,
      phaseAlign, clockEdge, highSpeedDecode, lowSpeedDecode, explicitClock, clockSource,
      dataSource, chipSelect, chipSelectState, symbolFormat, wordFormat, searchSource, standard,
      clockIdle, spiEdge, wordSize, ssc, multiplier, firstOrderPll;
  int32_t idealRate[2], loopBandwidth[2], damping[2], spiTimeout[2];
};
static_assert(sizeof(sSerialSettingsCells) == 42 * 4);
// The factory values of the cells.
sSerialSettingsCells SerialSettingsFactory();

// The group-35 records served here, null-ended, over the three images of the cells (current,
// shadow, factory). Built once; later calls return the same list.
sControl* const* SerialDataControls(sSerialSettingsCells* current, sSerialSettingsCells* shadow,
                                    sSerialSettingsCells* defaults);

// Links the controls to the controls of other groups they re-validate (the group's after-init,
// once every group is built).
void LinkSerialDataControls();

// ---- Questions and entry points other code calls

bool IsMaskTestOn();     // the mask test runs
bool IsRealTimeEyeOn();  // (23, 81)
bool AnySlotUsesMarkers();
// Jitter mode with a marker measurement, the display clock, the real-time eye, display 8B/10B or
// display decode is on.
bool IsSerialAnalysisActive();
bool IsClockRecoveryMethodValid();
// The nominal data rate and loop bandwidth of a standard method (0 and 0 for the others).
void GetStandardClockParameters(int32_t method, int32_t fcRate, double* rate, double* bandwidth);
// Recomputes the serial-analysis idle state; a change redraws and re-analyses every signal.
void UpdateSerialDecodeEnable();
// Whether the jitter histogram, trend and spectrum may be switched on.
bool IsSerialDecodeShown();
void ResetHistogramGrid();
void ReinstallClockRecoveryMeasurements();
void ShowJitterAnalysisTitle();
// Rebuilds the allowed clock-recovery methods (the group reset does it before its default pick).
void RebuildClockRecoveryMethods();
// Marks the "SerialDecode" (178) instance of a signal stale.
void MarkSerialDecodeStale(int32_t signal);
// The serial-analysis idle flag (1 while nothing serial needs the acquisition).
int32_t SerialAnalysisIdle();
// Set while a callback here rewrites settings of other groups; the re-apply flag while the jitter
// trend and spectrum are switched off and on again.
bool IsSerialSetupBusy();
bool IsJitterReapplying();
// The jitter setup refresh: the recovered clock's measurement follows the display clock and
// internal function 1's first operand (the math functions run it after that operand changed).
void RefreshJitterSetup();
// Resets serial decoding: the symbol decode is taken off every signal and installed again on the
// shown ones (the math functions run it when a function loses an operand no longer offered).
void ResetSerialDecode();

// A measurement slot was loaded for editing: the serial data settings are visited again by the
// next update pass, so that whatever shows them follows the slot's values.
void RefreshSerialMeasurement();

// The words the N-cycle jitter's and the time-interval errors' prepare hooks hand to a new
// measurement (N and the start cycle; the units, ideal clock mode, fixed-clock switch, ideal
// frequency, recovery method, explicit clock and its edge) follow these settings: every change
// of a serial data setting copies them, and so do the start-up link and the measurement
// selection's reset.
void KeepSerialPrepareWords();

// The one-time set-up of the serial-decode tables (the measurement setup's after-init); later
// calls return at once. Returns true on the call that did the work.
bool InitSerialDecodeTables();

// What the serial data settings need of the subsystems above the settings. Installed by the
// application; the defaults build nothing, keep no parameter block, edit no slot, show one
// window and no title line.
class cSerialSettingsNeighbours {
 public:
  virtual ~cSerialSettingsNeighbours() = default;
  // Builds the 8b10b symbol table's data symbols once; true on the call that built them.
  virtual bool BuildDecodeTables() { return false; }
  // Copies the value of control (35, id) into the serial-analysis parameter block.
  virtual void StoreSerialSetting(int32_t /*id*/) {}
  // A measurement slot is being edited in the view (its number in *slot). Default: the view's
  // edited slot as the FFT settings' neighbours report it.
  virtual bool GetEditedMeasSlot(int32_t* slot);
  // The second waveform window is shown.
  virtual bool SecondWindowShown();
  // The title line of the waveform area: shown with the text, or hidden (null).
  virtual void ShowWaveformTitle(const char* /*text*/) {}
  // The acquisition modes of the channels must be applied again (the serial state changed).
  // Default: the acquisition settings' check, true once the real-time eye or the serial
  // analysis's activity changed since the modes were last applied.
  virtual bool AcquisitionModesNeedReapply();
  // Moves a signal to a display grid and requests its redraw.
  virtual void MoveSignalToGrid(int32_t signal, int32_t grid);
  // The measurement type follows the markers (default: its definition names a marker kind).
  virtual bool MeasurementUsesMarkers(int32_t type);
  // Posts the readouts of every slot on `signal` (55: all) after their headers are redrawn.
  virtual void UpdateSlotReadouts(int32_t /*signal*/) {}
};
cSerialSettingsNeighbours& SerialSettingsNeighbours();  // never null
void InstallSerialSettingsNeighbours(
    std::unique_ptr<cSerialSettingsNeighbours> impl);  // null: defaults
