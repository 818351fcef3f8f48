// What drives a mask alignment: the per-kind parameter rows, the family a kind aligns as, the
// ordered table of position steps, the result codes with their messages, and the small numeric
// rules of the passes (the database count, the scale rounding, the crossing nearest the centre,
// the eye period check, the first vertical fit).
#pragma once
#include <cstdint>

// Mask kinds (the auto-fit setting) and families.
constexpr int32_t kMaskKinds = 17;
constexpr int32_t kAlignFamilyPulse = 0, kAlignFamilyEye = 1, kAlignFamilyEyePeak = 2,
                  kAlignFamilyCrossing = 3;

struct sAlignParams {
  int32_t polarity;    // 1 positive pulse, 0 negative
  int32_t pulseRef;    // 0 or 3 period, 1 pulse peak time, 2 pulse width, other none
  int32_t invertible;  // the mask may be inverted
  int32_t vertFit;     // runs the vertical fit
  int32_t timeFit;     // runs the timebase fit
  int32_t minMaxAmp;   // amplitude as minimum/maximum (1) or base/top (0)
  int32_t ampMode;     // 0 keep both levels, 1 keep the 0 level and measure the 1 level, 2 measure both
  int32_t horizStep;   // 1 enables the horizontal position step
  int32_t vertStep;    // 2 the vertical position step, 1 the flagged one, 0 none
};
// The row of a kind (kind 0's row outside 0-16).
const sAlignParams& AlignParamsOf(int32_t kind);
int32_t AlignFamilyOf(int32_t kind);
// The gate of the gated top-base measurement: 1 for a pulse-peak reference, else 0.
int32_t AlignGateKind(const sAlignParams& p);
// The vertical mirror of a kind (4/5, 7/8, 11/12, 13/14 swap; the others stay).
int32_t MirrorMaskKind(int32_t kind);

// The pass flags armed before the first pass.
struct sAlignFlags {
  bool reacquire = true;
  bool vertFit = false, timeFit = false;
  bool horizStep = false, vertStep = false, flaggedVertStep = false, pulseVertStep = false;
  bool clearancesPrepared = false;
  bool setupApplied = false;
};
sAlignFlags ArmAlignFlags(const sAlignParams& p, bool useFileSetup);

// The position steps in the order a pass runs them.
enum class eAlignStep : uint8_t { kHorizontal, kVertical, kVerticalFlagged, kPulseVertical };
constexpr int32_t kAlignStepSlots = 5;
struct sAlignStepEntry {
  eAlignStep step;
  bool onlyWhileNoFailure;
};
struct sAlignStepTable {
  sAlignStepEntry entries[kAlignStepSlots];
  int32_t count = 0;
};
sAlignStepTable BuildAlignStepTable(int32_t family, const sAlignParams& p, const sAlignFlags& f);
// One pass when exactly one step may run after a failure, else up to three.
int32_t AlignPassesFor(const sAlignStepTable& t);

// Result codes of an alignment and what each shows.
constexpr int32_t kAlignOk = 0, kAlignFailed = 1, kAlignClipped = 2, kAlignNoPulse = 3,
                  kAlignNoEye = 4, kAlignTimedOut = 5, kAlignNoTrigger = 6,
                  kAlignMaskFailures = 7, kAlignNarrow = 8, kAlignWide = 9,
                  kAlignManyChannels = 10;
struct sAlignResultEntry {
  int32_t code;
  int32_t message;
  const char* text;
  int32_t completed;  // 1: the remote completion event, else the failure event
};
const sAlignResultEntry& AlignResultEntry(int32_t code);  // code 1's entry outside 0-10
constexpr int32_t kAlignCompletedEvent = 325, kAlignFailedEvent = 326;

// The count of acquisitions the alignment accumulates into the database: 551 columns by 320 rows
// over the samples a column holds; 1 with folding on, 0 when the rate or scale is not usable.
int32_t AlignDatabaseCount(double sampleRate, double timeScale, bool folding);
// The value rounded up to three significant digits whose two decimals are a multiple of 25;
// negative values give 0.
double RoundUpQuarterMantissa(double v);
// The crossing column nearest column 275 (ties keep the earlier; a distance of 275 or more never
// wins); -1 when none.
int32_t NearestCrossingToCentre(const int32_t* columns, int32_t count);
constexpr int32_t kAlignCentreColumn = 275;
// The pulse measurement a reference measures (by polarity): T max/T min, + width/- width, Period.
int32_t PulseMeasurementType(const sAlignParams& p);
// The verdict of the eye period against the mask's horizontal unit: 8 narrow, 9 wide, -1 fine.
int32_t EyePeriodVerdict(double period, double dt, int32_t family);

// The first vertical fit from the clip verdict of the top-base measurement: 20 clipped at the
// bottom, 21 at the top, 22 both, 35 too small. False when nothing changes.
constexpr int32_t kClipLow = 20, kClipHigh = 21, kClipBoth = 22, kClipSmall = 35;
bool InitialVerticalScale(int32_t verdict, double scale, double offset, double* newScale,
                          double* newOffset);
// The clip verdict from the two clip indicators of the top-base measurement.
int32_t ClipVerdict(int32_t first, int32_t second);
