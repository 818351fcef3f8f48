// The settings of the eight math functions: one record per function and the function settings
// section of the setup image (1,212 bytes) that holds the eight records with the values kept
// beside them. The control database owns the section's current, pending and default copies; the
// math code reads them through cFunctionSettingsNeighbours.
//
// Function n (0-7) = control group 26 + n = definition n = signal 44 + n; 0-3 are the internal
// functions of the jitter and clock-recovery analyses, 4-7 the user's Function 1 to 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int32_t kMathFunctionCount = 8;
constexpr int32_t kFirstUserFunction = 4;
constexpr int32_t kFunctionSectionBytes = 1212;
constexpr int32_t kNoOperator = -1;
constexpr int32_t kConstantEntry = 55;  // the "constant" entry of the operand lists

// Operand kinds.
constexpr uint32_t kOperandSignal = 0;
constexpr uint32_t kOperandConstant = 1;
constexpr uint32_t kOperandMeasurement = 2;

// Packed to 4 bytes as the setup image lays it out (its doubles are not 8-byte aligned there).
#pragma pack(push, 4)
struct sFuncSettings {
  char shortName[20];
  uint32_t display;         // 0 off, 1 on
  int32_t operatorKind;     // 8-32, -1 none
  uint32_t verticalMode;    // 0 automatic, 1 manual
  uint32_t horizontalMode;  // 0 automatic, 1 manual
  uint32_t scaleFlags;      // the definition's scale flags
  uint32_t operand1Kind;    // 0 signal, 1 constant, 2 measurement slot
  uint32_t operand2Kind;    // 0 signal, 1 constant
  int32_t sources[4];       // signal ids 0-54, 55 the constant entry
  uint32_t signalFlagCopies[2];
  double constant1;
  double constant2;
  int32_t measurementSlot;  // 0-4, -1 none
  float verticalScale;
  float offset;
  float horizontalScale;
  double position;
  float riseTime;
  float bandwidth;
  float serialOffset;
};
#pragma pack(pop)
static_assert(sizeof(sFuncSettings) == 124);
static_assert(offsetof(sFuncSettings, display) == 20);
static_assert(offsetof(sFuncSettings, sources) == 48);
static_assert(offsetof(sFuncSettings, constant1) == 72);
static_assert(offsetof(sFuncSettings, measurementSlot) == 88);
static_assert(offsetof(sFuncSettings, position) == 104);
static_assert(offsetof(sFuncSettings, serialOffset) == 120);

#pragma pack(push, 4)
struct sFftSettings {
  uint32_t window;  // 0 rectangular, 1 Hanning, 2 flattop
  float resolution;
  uint32_t logarithmic;  // 0 linear, 1 logarithmic
};
struct sFunctionSection {
  uint32_t scaling;  // 0 off, 1 on
  sFuncSettings functions[kMathFunctionCount];
  sFftSettings fft[kMathFunctionCount];
  int32_t averages[kMathFunctionCount];
  int32_t smoothPoints[kMathFunctionCount];
  char labels[kMathFunctionCount][7];
};
#pragma pack(pop)
static_assert(sizeof(sFunctionSection) == kFunctionSectionBytes);
static_assert(offsetof(sFunctionSection, functions) == 4);
static_assert(offsetof(sFunctionSection, fft) == 996);
static_assert(offsetof(sFunctionSection, averages) == 1092);
static_assert(offsetof(sFunctionSection, smoothPoints) == 1124);
static_assert(offsetof(sFunctionSection, labels) == 1156);

// Limits of the values kept beside the records.
constexpr int32_t kMinAverages = 2;
constexpr int32_t kMaxAverages = 4096;
constexpr int32_t kMinSmoothPoints = 3;
constexpr int32_t kMaxSmoothPoints = 100001;

// Fills a section with the defaults: every function "magnify" of channel 1 except function 0
// ("clock recovery") and function 3 ("FFT magnitude", linear scale), displays off, automatic
// scales.
void WriteFunctionDefaults(sFunctionSection* section);
// Checks a recalled section before any value serves as an index or size: an operator outside
// 8-32 (and not -1), operand kinds, sources outside 0-55, a slot outside -1-4, "smooth pts"
// outside 3-100,001, "# of averages" outside 2-4096 or an FFT selection out of range take their
// defaults. Returns the number of values replaced.
int32_t RevalidateFunctionSection(sFunctionSection* section);

// The operand mode (0-7) the record's operator and operand kinds make.
int32_t FunctionOperandMode(const sFuncSettings& r);
// Whether function n keeps its own horizontal scale and position: never functions 1 and 2; else
// when its operator has the own-horizontal flag or its mode is 3 or 5.
bool FunctionOwnsHorizontalScale(int32_t n, const sFuncSettings& r);
// Recomputes the automatic-scale bits of function n's scale flags from its scale modes: the
// vertical bit follows "vertical"; the horizontal bit follows "horizontal" for a function that
// keeps its own horizontal scale, and is always set otherwise. Nothing without an operator.
void RecomputeScaleFlags(int32_t n, sFuncSettings* r, bool horizontal);
// "smooth pts" stays odd: an absolute value is lowered to odd; a step of k moves by the even
// count next to k away from zero. The result is held to 3-100,001.
int32_t SmoothPointsForValue(int32_t value);
int32_t SmoothPointsStep(int32_t current, int32_t steps);
// "# of averages" steps through 2, 4, 16, 64, 256, 1024, 4096.
int32_t AveragesStep(int32_t current, int32_t steps);
// The high-pass bandwidth of a low-pass rise time and back (0.35 / value).
double BandwidthForRiseTime(double riseTime);

// Where the math code finds the section: the control database's current and pending copies,
// and whether a deferred change is under way (the pending copy is then the one to read). The
// default holds one section of defaults of its own (tests and an instrument without settings).
class cFunctionSettingsNeighbours {
 public:
  cFunctionSettingsNeighbours();
  virtual ~cFunctionSettingsNeighbours() = default;
  virtual sFunctionSection* Current() { return &own_; }
  virtual sFunctionSection* Pending() { return &own_; }
  virtual bool PendingDepth() { return false; }
  // The sources of measurement slot 0-4 (the pending slots while a deferred change is under way,
  // else the active ones) and whether its measurement takes two; false for a slot not in use.
  // The default has no slots in use.
  virtual bool MeasurementSlotSources(int32_t /*slot*/, int32_t* /*source1*/, int32_t* /*source2*/,
                                      bool* /*twoSources*/) {
    return false;
  }
  // Whether serial decoding is shown: a measurement function's tree then follows its slot's
  // sources. None without the serial settings.
  virtual bool SerialDecodeShown() { return false; }
  // Whether a function on operator `kind` may take measurement slot 0-4. The default offers
  // every slot.
  virtual bool MeasurementSlotAllowed(int32_t /*kind*/, int32_t slot) {
    return slot >= 0 && slot < 5;
  }

 private:
  sFunctionSection own_;
};
cFunctionSettingsNeighbours& FunctionSettingsNeighbours();
void InstallFunctionSettingsNeighbours(std::unique_ptr<cFunctionSettingsNeighbours> impl);
// The record of function n that the rules read (pending while a deferred change is under way);
// null outside 0-7.
sFuncSettings* FunctionRecord(int32_t n);
// The current or pending record of function n; null outside 0-7.
sFuncSettings* FunctionRecordOf(int32_t n, bool pending);
// Whether every signal operand function n's current record uses (by its mode) is an analog
// channel or a waveform memory; true for constants only (modes 3 and 5), false for N sources,
// a measurement slot, a missing source or n outside 0-7.
bool RestsDirectlyOnChannels(int32_t n);
