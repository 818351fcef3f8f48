/*
 * Turns one constant table into the debug panel's field controls. On first use each row becomes a
 * control record with its limits, its default and the address of its cell in the shared panel
 * record, and all per-field arrays are indexed by the row's place in the table. A change made
 * through a control comes in at NotifyField, which sends it to an action routine or to the general
 * apply routine. SetQuillonDebugLimits later rewrites limits and allowed entries in place, so the
 * addresses handed out at construction stay good.
 */
#include "hardware/memctl/quillon_debug_fields.h"

#include <vector>

#include "hardware/memctl/quillon_debug_pages.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_debug_sim.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace qd_fields {

// The kind decides which limits and value record a row gets. kOnOff is built just like kChoice
// from two names, and kRead is an unsigned number that refuses changes from outside.
enum class eField { kMomentary, kChoice, kOnOff, kInt, kUInt, kSeconds, kRead };

// Integer kinds use minimum and maximum, while a choice takes its range from count. A seconds row
// uses none of these for its control: its limits and default are set in the sFieldRecords
// constructor.
struct sField {
  int32_t id;
  const char* name;
  eField kind;
  // Held in 64 bits so that signed 16-bit limits and the full unsigned 32-bit range fit the same
  // columns.
  int64_t minimum, maximum, initial;
  const char* const* names;  // the entries of a choice, valued 0 ... count - 1
  int32_t count;
};

constexpr int64_t kU32 = 0xFFFFFFFFll;
constexpr int64_t kS16Min = -32768, kS16Max = 32767;
constexpr int32_t kDefaultStimulus = 10;  // "RAM TV"
// An index into kStartNames, so the start control shows "End Simulation" by default.
constexpr int32_t kEndSimulation = 1;
// The starting upper limit of all three delays. SetQuillonDebugLimits replaces it for the two
// post-trigger delays, and the pre-trigger delay keeps it.
constexpr double kLongestDelay = 1000.0;  // seconds

const char* const kOnOffNames[] = {"Off", "On"};
const char* const kSimOpNames[] = {"Run Acq", "Run Readout", "Copy Hw To Sim", "Copy Sim To Hw",
                                   "Reset Simulation"};
const char* const kStimulusNames[] = {
    "Random",      "Constant",     "Incrementing", "Decrementing", "Square 20nS",
    "Square 2uS",  "Square 200uS", "Pulse",        "RAM Square",   "RAM Sine",
    "RAM TV",      "RAM Sweep",    "RAM AM",       "RAM Peaks"};
const char* const kStartNames[] = {"Start Simulation", "End Simulation"};
const char* const kPortNames[] = {"Even Port", "Odd Port"};
const char* const kGrayModeNames[] = {"8-bit", "7-bit"};
const char* const kTypeNames[] = {"Analog Pass", "SD",          "LFD",        "PD",
                                  "PD Overlap",  "HiRes",       "Kandor",     "Kandor Overlap",
                                  "Timing Pass", "Timing SD",   "Timing Glitch", "Running PD"};
// The reducer shares kTypeNames but offers only the first 11 of its 12 names, leaving out "Running
// PD", which must therefore stay last.
constexpr int32_t kReducerTypes = 11;
const char* const kChannelNames[] = {"Quillon Chan 0", "Quillon Chan 1"};
const char* const kSegmentPortNames[] = {"Write Seg", "Read Seg"};
const char* const kPhaseNames[] = {"Even", "Odd"};
const char* const kScalingNames[] = {"/1", "/4", "/16", "/64", "/256"};

// Fills the last two members of a row, names and count, from one array. The argument must be a
// real array, as sizeof on a pointer would give a wrong count.
#define CHOICE(names) names, static_cast<int32_t>(sizeof(names) / sizeof(names[0]))
using FK = eField;

// Row order fixes the index into every per-field array and the order of the control list. Ids must
// be unique because Index returns the first match; shown names need not be, as several rows are
// called "Pass Thru".
const sField kFields[] = {
    {kQdRefresh, "Refresh", FK::kMomentary, 0, 0, 0, nullptr, 0},
    {kQdSimOperation, nullptr, FK::kChoice, 0, 0, 0, CHOICE(kSimOpNames)},
    {kQdSimExecute, nullptr, FK::kMomentary, 0, 0, 0, nullptr, 0},
    {kQdCh0Stimulus, "Ch0 Stimulus", FK::kChoice, 0, 0, kDefaultStimulus, CHOICE(kStimulusNames)},
    {kQdCh1Stimulus, "Ch1 Stimulus", FK::kChoice, 0, 0, kDefaultStimulus, CHOICE(kStimulusNames)},
    {kQdStartSimulation, "Start Simulation", FK::kChoice, 0, 0, kEndSimulation, CHOICE(kStartNames)},
    {kQdMuxing, "Muxing", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdPort, "Port", FK::kChoice, 0, 0, 0, CHOICE(kPortNames)},
    {kQdXorPortByte, "XOR Port Byte", FK::kUInt, 0, 255, 0, nullptr, 0},
    {kQdReversePortBits, "Reverse Port Bits", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdZeroPortLsb, "Zero Port LSB", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdZeroPortBits, "Zero Port Bits", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdSwapOrder, "Swap Order", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdGrayPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdZeroPortWord, "Zero Port Word", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdGrayMode, "Gray Mode", FK::kChoice, 0, 0, 0, CHOICE(kGrayModeNames)},
    {kQdCmprType, "Decimation Type", FK::kChoice, 0, 0, 0, CHOICE(kTypeNames)},
    {kQdCmprInterval, "Decimation Interval", FK::kUInt, 1, kU32, 1, nullptr, 0},
    {kQdChan0Delay, "Chan 0 Delay", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdChan1Delay, "Chan 1 Delay", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdChan0Seed, "Chan 0 PRBS Seed", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdChan1Seed, "Chan 1 PRBS Seed", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdCmprHiResShift, "HiRes Shift", FK::kRead, 0, 255, 0, nullptr, 0},
    {kQdRdcrType, "Decimation Type", FK::kChoice, 0, 0, 0, kTypeNames, kReducerTypes},
    {kQdRdcrInterval, "Decimation Interval", FK::kUInt, 1, kU32, 1, nullptr, 0},
    {kQdRdcrSeed, "PRBS Seed", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdRdcrHiResShift, "HiRes Shift", FK::kRead, 0, 255, 0, nullptr, 0},
    {kQdRpScale, "RP Scale", FK::kRead, 0, 65535, 0, nullptr, 0},
    {kQdChannelSelect, "Channel Select", FK::kChoice, 0, 0, 0, CHOICE(kChannelNames)},
    {kQdRowSkip, "Row Skip", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdStartAddress, "Start Address", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdXferCount, "Xfer Count", FK::kUInt, 0, 100000, 0, nullptr, 0},
    {kQdSegmentPort, "Segment Port", FK::kChoice, 0, 0, 0, CHOICE(kSegmentPortNames)},
    {kQdSegmentSize, "Segment Size", FK::kUInt, 0, 62, 10, nullptr, 0},
    {kQdNumberSegments, "Number Segments", FK::kRead, 0, kU32, 0, nullptr, 0},
    {kQdSegment, "Segment", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdPreTrigDelay, "Pre Trig Delay", FK::kSeconds, 0, 0, 0, nullptr, 0},
    {kQdCh0PostTrigDelay, "Ch0 Post Trig Delay", FK::kSeconds, 0, 0, 0, nullptr, 0},
    {kQdCh1PostTrigDelay, "Ch1 Post Trig Delay", FK::kSeconds, 0, 0, 0, nullptr, 0},
    {kQdInitialInterp, "Initial Interp", FK::kRead, 0, 65535, 0, nullptr, 0},
    {kQdResidualInterp, "Residual Interp", FK::kRead, 0, 65535, 0, nullptr, 0},
    {kQdIntervalInterp, "Interval Interp", FK::kRead, 0, kU32, 0, nullptr, 0},
    {kQdCrossInterp, "Cross Interp", FK::kRead, 0, 255, 0, nullptr, 0},
    {kQdMarkAddress, "Mark Address", FK::kRead, 0, kU32, 0, nullptr, 0},
    {kQdCh0EndAddress, "Ch0 End Address", FK::kRead, 0, kU32, 0, nullptr, 0},
    {kQdCh1EndAddress, "Ch1 End Address", FK::kRead, 0, kU32, 0, nullptr, 0},
    {kQdLinPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdMinMaxPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdIncrBy2, "Incr By 2", FK::kOnOff, 0, 1, 0, CHOICE(kOnOffNames)},
    {kQdRamOffset, "RAM Offset", FK::kUInt, 0, 255, 0, nullptr, 0},
    {kQdRamValue, "RAM Value", FK::kInt, kS16Min, kS16Max, 0, nullptr, 0},
    {kQdPrbsBias, "PRBS Bias", FK::kUInt, 0, 31, 0, nullptr, 0},
    {kQdPrbsScaling, "PRBS Scaling", FK::kUInt, 0, 8, 0, nullptr, 0},
    {kQdDitherSeed, "Vert Dith Seed", FK::kUInt, 0, kU32, 0, nullptr, 0},
    {kQdFilterPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdFilterThreshold, "Filter Threshold", FK::kUInt, 0, 15, 0, nullptr, 0},
    {kQdReconPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdInterleavePhase, "Interleave Phase", FK::kChoice, 0, 0, 0, CHOICE(kPhaseNames)},
    {kQdCoefId, "Filter Coef Id", FK::kUInt, 0, 127, 0, nullptr, 0},
    {kQdCoefData, "Filter Coef Data", FK::kInt, kS16Min, kS16Max, 0, nullptr, 0},
    {kQdGosPassThru, "Pass Thru", FK::kOnOff, 0, 1, 1, CHOICE(kOnOffNames)},
    {kQdHiSatLevel, "Hi Sat Level", FK::kInt, kS16Min, kS16Max, kS16Max, nullptr, 0},
    {kQdLoSatLevel, "Lo Sat Level", FK::kInt, kS16Min, kS16Max, kS16Min, nullptr, 0},
    {kQdHiSatOut, "Hi Sat Out", FK::kInt, kS16Min, kS16Max, kS16Max, nullptr, 0},
    {kQdLoSatOut, "Lo Sat Out", FK::kInt, kS16Min, kS16Max, kS16Min, nullptr, 0},
    {kQdGain, "Gain", FK::kInt, -16384, 16384, 0, nullptr, 0},
    {kQdOffset, "Offset", FK::kInt, kS16Min, kS16Max, 0, nullptr, 0},
    {kQdShiftScaling, "Shift Scaling", FK::kChoice, 0, 0, 0, CHOICE(kScalingNames)},
    {kQdReadActivityStop, "Read Activity", FK::kMomentary, 0, 0, 0, nullptr, 0},
    {kQdStatusRegister, "Status Register", FK::kRead, 0, 255, 0, nullptr, 0},
    {kQdErrorRegister, "Error Register", FK::kRead, 0, 255, 0, nullptr, 0},
};
#undef CHOICE
// Sizes the arrays of sFieldRecords at compile time, so a new row needs no other count changed.
constexpr int32_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

sQuillonDebugPanel& FieldsPanel() { return g_QuillonDebugPanel; }

// The seconds cell of a delay control.
double* SecondsCell(int32_t id) {
  // The id's distance from kQdCh0PostTrigDelay is the array index, so the two post-trigger ids
  // must be consecutive, and only the three delay ids may be passed in.
  return id == kQdPreTrigDelay ? &FieldsPanel().preTrigDelay : &FieldsPanel().postTrigDelay[id - kQdCh0PostTrigDelay];
}

// The readings answer queries and refuse changes from outside.
uint16_t ApplyReading(sControl*, sControlRequest* r) {
  return r->flags & kReqQuery ? kResultChanged : kResultQuietRefused;
}

// Momentary controls and the start and stimulus choices have their own routines; other fields go
// to ApplyQuillonDebugField with their id. Choosing a simulation operation does nothing by itself.
// A new action control needs a case here, or it falls into the general apply.
void NotifyField(sControl* c, uint32_t) {
  switch (c->id) {
    case kQdRefresh: RefreshQuillonDebugPanel(); return;
    case kQdSimExecute: ExecuteQuillonSimOp(); return;
    case kQdReadActivityStop: ReadQuillonActivityStopped(); return;
    case kQdStartSimulation: StartStopQuillonSimulation(); return;
    case kQdCh0Stimulus:
    case kQdCh1Stimulus: SetQuillonSimStimulus(c->id == kQdCh1Stimulus ? 1 : 0); return;
    case kQdSimOperation: return;
    default: ApplyQuillonDebugField(c->id); return;
  }
}

// The records of the fields, made once (the group list asks for them during start-up).
struct sFieldRecords {
  // The value records below hold addresses of elements in these arrays, so the arrays have a fixed
  // size and the object must not be copied or moved once built.
  std::vector<sOneOfNEntry> entries[kFieldCount];
  sLimitsInt ints[kFieldCount] = {};
  sLimitsUInt uints[kFieldCount] = {};
  sLimitsDouble seconds[kFieldCount] = {};
  sSignalSet allowed[kFieldCount];
  int32_t initial[kFieldCount] = {};
  double initialSeconds = 0.0;
  std::vector<sControlValue> values;
  sControl controls[kFieldCount] = {};
  // One slot longer than the table: the last one stays null and ends the list.
  sControl* list[kFieldCount + 1] = {};

  sFieldRecords() {
    // Each control points at its element of this vector, so it must not reallocate while the loop
    // runs. No row adds more than one value, so kFieldCount is enough.
    values.reserve(kFieldCount);
    for (int32_t i = 0; i < kFieldCount; ++i) {
      const sField& f = kFields[i];
      // The narrowing is harmless because defaults in the table lie between -32768 and 32767; a
      // larger default such as kU32 would not survive it.
      initial[i] = static_cast<int32_t>(f.initial);
      sControl& c = controls[i];
      c.group = kGroupMemCtlDebug;
      c.id = f.id;
      c.name = f.name ? &f.name : nullptr;
      c.notify = NotifyField;
      // The fields show the chip: a default setup or a recall passes them over (the group's
      // reset handler reads the chip back).
      c.flags = kCtlSkip;
      list[i] = &c;
      // The panel's cells are indexed by control id, not by table row, so the field array must
      // reach the largest id.
      int32_t* cell = &FieldsPanel().field[f.id];
      switch (f.kind) {
        case FK::kMomentary:
          c.kind = kControlMomentary;
          // Goes to the next row, skipping the assignment after the switch, since a momentary
          // control has no value. A break here would give it the previous row's value, and for the
          // first row would call back() on an empty vector.
          continue;
        case FK::kChoice:
        case FK::kOnOff:
          c.kind = kControlOneOfN;
          for (int32_t e = 0; e < f.count; ++e)
            entries[i].push_back(sOneOfNEntry{e, 0, 0, &f.names[e], nullptr});
          allowed[i] = sSignalSet(f.count, f.count);
          // The cell is shared with the panel: the control and the panel code read and write the
          // same integer.
          values.emplace_back(sOneOfNValue{f.count, 0, 0, cell, &initial[i], entries[i].data(),
                                           &allowed[i], nullptr, nullptr});
          break;
        case FK::kInt:
          c.kind = kControlContinuous;
          ints[i] = sLimitsInt{static_cast<int32_t>(f.minimum), static_cast<int32_t>(f.maximum),
                               1, 1};
          values.emplace_back(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, &ints[i], nullptr,
                                               cell, &initial[i], nullptr, nullptr, nullptr});
          break;
        case FK::kUInt:
        case FK::kRead:
          c.kind = kControlContinuous;
          uints[i] = sLimitsUInt{static_cast<uint32_t>(f.minimum),
                                 static_cast<uint32_t>(f.maximum), 1, 1};
          values.emplace_back(sContinuousValue{kSubtypeUInt, 0, 10, 0, nullptr, &uints[i], nullptr,
                                               cell, &initial[i], nullptr, nullptr, nullptr});
          // Readings share the unsigned layout, but get an apply routine that refuses changes and
          // no change routine, so they do not reach NotifyField's default case.
          if (f.kind == FK::kRead) {
            c.apply = ApplyReading;
            c.notify = nullptr;
          }
          break;
        case FK::kSeconds:
          c.kind = kControlContinuous;
          // The delays live in double cells of their own and share initialSeconds as their
          // default, since the initial array holds only integers.
          seconds[i] = sLimitsDouble{0.0, kLongestDelay, 1e-12, 1e-9, 1e-6};
          values.emplace_back(sContinuousValue{kSubtypeDouble, 0, 6, 0, nullptr, &seconds[i],
                                               nullptr, SecondsCell(f.id), &initialSeconds,
                                               nullptr, nullptr, nullptr});
          break;
      }
      // Takes the record just added, so each case that reaches this point must have appended
      // exactly one.
      c.value = &values.back();
    }
  }
  // A linear search by id that gives -1 for an unknown one. The limit setters use the result
  // unchecked, so they must be called with ids from the table.
  int32_t Index(int32_t id) const {
    for (int32_t i = 0; i < kFieldCount; ++i)
      if (kFields[i].id == id) return i;
    return -1;
  }
};

// Built on the first call, whichever routine makes it, so start-up order does not matter.
// Construction only takes the addresses of panel cells; the defaults reach the cells through
// ResetQuillonDebugFields.
sFieldRecords& Records() {
  static sFieldRecords records;
  return records;
}

// Rebuilds the set of choosable entries from a mask in which bit e allows entry e. Bits past the
// entry count are ignored: 0b101 on the two-entry channel choice allows entry 0 only. The cell
// keeps its value even if that entry is no longer allowed.
void SetAllowed(int32_t id, uint32_t bits) {
  sFieldRecords& r = Records();
  const int32_t i = r.Index(id);
  sSignalSet& set = r.allowed[i];
  set = sSignalSet(kFields[i].count);
  for (int32_t e = 0; e < kFields[i].count; ++e)
    if (bits >> e & 1u) set.Add(e);
}

// The arguments run minimum, step, maximum, but the record takes the maximum second. A step of 0
// becomes 1. The value in the cell is not clamped to the new limits here.
void SetUIntLimits(int32_t id, uint32_t minimum, uint32_t step, uint32_t maximum) {
  sFieldRecords& r = Records();
  r.uints[r.Index(id)] = sLimitsUInt{minimum, maximum, 1, step ? step : 1};
}

}  // namespace qd_fields

sControl* const* QuillonDebugFieldControls(int32_t* count) {
  using namespace qd_fields;
  // The count is optional; a caller may rely on the closing null of the list instead.
  if (count) *count = kFieldCount;
  return Records().list;
}

void ResetQuillonDebugFields() {
  using namespace qd_fields;
  sFieldRecords& r = Records();
  // Only cells change here: no dialog is told and no apply routine runs, so a caller that wants
  // either must do it afterwards. The delays are set separately because their values are doubles
  // outside the field array.
  for (int32_t i = 0; i < kFieldCount; ++i) FieldsPanel().field[kFields[i].id] = r.initial[i];
  FieldsPanel().preTrigDelay = 0.0;
  FieldsPanel().postTrigDelay[0] = FieldsPanel().postTrigDelay[1] = 0.0;
}

void QuillonDebugFieldChanged(int32_t id) {
  using namespace qd_fields;
  // An id with no control in the group is passed over quietly.
  if (sControl* c = FindControl(kGroupMemCtlDebug, id)) NotifyControlChanged(c);
}

// Expects a fully filled record, because every limit named here is overwritten on each call.
// Current values are left alone even when they fall outside the new range.
void SetQuillonDebugLimits(const sQuillonDebugLimits& l) {
  using namespace qd_fields;
  SetUIntLimits(kQdCmprInterval, l.cmprIntervalMin, l.cmprIntervalStep, l.cmprIntervalMax);
  SetUIntLimits(kQdChan0Delay, 0, 1, l.delayMax);
  SetUIntLimits(kQdChan1Delay, 0, 1, l.delayMax);
  SetUIntLimits(kQdRdcrInterval, l.rdcrIntervalMin, l.rdcrIntervalStep, l.rdcrIntervalMax);
  // segmentSizeMax must not be negative: the cast would turn -1 into 4294967295.
  SetUIntLimits(kQdSegmentSize, 0, 1, static_cast<uint32_t>(l.segmentSizeMax));
  SetUIntLimits(kQdSegment, 0, 1, l.segmentMax);
  SetUIntLimits(kQdStartAddress, l.startAddressMin, 1, 0xFFFFFFFFu);
  sFieldRecords& r = Records();
  for (int32_t id : {kQdCh0PostTrigDelay, kQdCh1PostTrigDelay}) {
    // Only the two ends of the range change; the other members keep what the constructor gave
    // them.
    sLimitsDouble& s = r.seconds[r.Index(id)];
    s.min = l.postDelayMin;
    s.max = l.postDelayMax;
  }
  SetAllowed(kQdChannelSelect, l.channels);
  SetAllowed(kQdCmprType, l.cmprTypes);
  SetAllowed(kQdRdcrType, l.rdcrTypes);
  // Off is bit 0 and On is bit 1, so a mask of 1 leaves only Off and 3 allows both.
  SetAllowed(kQdRowSkip, l.rowSkip);
}
