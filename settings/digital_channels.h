// The digital channel and bus settings (control group 13): the digital display switch, the
// selected digital signal, the four buses (state, position, display mode, label, clock, clock
// slope, serial position), the display size, the reordering and display-order actions, the
// digital probe skew and the digital trigger slope. The per-pod settings are the pod groups.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "settings/control_db.h"

struct sSignalSet;
struct sControl;

constexpr int32_t kDigState = 0;
constexpr int32_t kDigSelector = 1;
constexpr int32_t kDigFirstBusState = 2;     // 2-5
constexpr int32_t kDigFirstBusPos = 6;       // 6-9
constexpr int32_t kDigFirstBusMode = 10;     // 10-13
constexpr int32_t kDigFirstBusLabel = 14;    // 14-17
constexpr int32_t kDigFirstBusClear = 18;    // 18-21
constexpr int32_t kDigProbeSkew = 22;
constexpr int32_t kDigReorderUp = 24;
constexpr int32_t kDigReorderDown = 25;
constexpr int32_t kDigToggle = 26;
constexpr int32_t kDigSize = 27;
constexpr int32_t kDigComputeOrder = 28;
constexpr int32_t kDigSelect = 29;
constexpr int32_t kDigTriggerSource = 34;
constexpr int32_t kDigSlope = 35;
constexpr int32_t kDigAutoSize = 37;
constexpr int32_t kDigFirstBusClock = 38;       // 38-41
constexpr int32_t kDigFirstBusClockSlope = 42;  // 42-45
constexpr int32_t kDigFirstBusSerialPos = 46;   // 46-49

// The stored record of the group (setup section of the digital settings).
#pragma pack(push, 1)
struct sDigitalRecord {
  int32_t state, selector, busState[4], busPos[4], busMode[4];
  char busLabel[4][7];
  float probeSkew;
  int32_t size, select, slope, autoSize, busClock[4], busClockSlope[4], busSerialPos[4];
};
#pragma pack(pop)
static_assert(sizeof(sDigitalRecord) == 152);
static_assert(offsetof(sDigitalRecord, busLabel) == 56);
static_assert(offsetof(sDigitalRecord, probeSkew) == 84);
extern sDigitalRecord g_DigitalRecord, g_DigitalShadow, g_DigitalDefaults;

const sGroupTag* DigitalGroupDescriptor();

// What the digital settings need of the waveform display, the math functions, the trigger and
// the board. Those subsystems install their routines; until they do, the defaults below stand
// in: the display accepts every signal, remembers which it shows and passes the switch on to the
// channel sets' display routine; board control bits go to the channel sets' routine; the slope
// indicators are the channel code's UpdateSlopeLeds for the trigger source; the shown channel set
// change is PostChannelSetChanged; derived definitions are remembered as defined or
// not; every signal may feed a bus; everything else does nothing.
class cDigitalNeighbours {
 public:
  virtual ~cDigitalNeighbours() = default;
  virtual int32_t DisplayWord(int32_t) { return 0; }  // the signal's display word in its window
  // on 1: DisplaySignalOn (false: the display refused); on 0: DisplaySignalOff with 1.
  virtual bool DisplaySignal(int32_t signal, int32_t on);
  virtual bool SignalShown(int32_t signal);  // shown in its current context (display state 3)
  virtual void SetSignalLabelsShown(int32_t) {}
  // selected 1: SetSelectedTraceColour; 0: RestoreTraceColour. The default is right until the
  // waveform display draws digital traces (the mixed-signal models): no trace to recolour.
  virtual void TraceColour(int32_t, int32_t) {}
  // -1: none. The default is right until the waveform window shows digital signals (the
  // mixed-signal models).
  virtual void SelectDigitalSignal(int32_t) {}
  // Derived-signal definitions (the buses are definitions 11-14, operator kind 3).
  virtual bool IsDerivedDefined(int32_t definition);
  virtual void DefineDerived(int32_t definition, int32_t operatorKind, int32_t operandMode,
                             const int32_t* members, const int32_t* memberFlags, int32_t count);
  virtual void AddDerivedSource(int32_t, int32_t) {}
  virtual void RemoveDerivedSource(int32_t, int32_t) {}
  virtual void RemoveDerivedDefinition(int32_t definition);
  virtual void AllowedSources(int32_t operatorKind, sSignalSet* out);  // highest id 127
  virtual int32_t DependsOnlyOnMemories(int32_t) { return 0; }
  virtual void RefreshFunctionDisplays(int32_t) {}
  // Board control bits (front-panel indicators), the trigger chip's edge slope and the slope
  // indicators of the selected trigger source.
  virtual void SetControlBit(int32_t bit, int32_t on);
  virtual void SetSourceSlope(int32_t, int32_t) {}
  virtual void UpdateSlopeLeds(sControl* selected);
  // The shown channel set changed (raises the system event while the text window is shown).
  virtual void PostChannelSetChanged();
};
cDigitalNeighbours& DigitalNeighbours();  // never null
// Null puts the defaults back and makes them forget what they remembered.
void InstallDigitalNeighbours(std::unique_ptr<cDigitalNeighbours> impl);

// The 19 vertical position levels (fractions of the screen height from the centre, level 0 the
// highest) and the three trace heights by digital size.
float DigitalPositionLevel(int32_t position);
float DigitalTraceHeight(int32_t size);
// The position level nearest to a screen fraction.
int32_t LaneOfPosition(float y);
// The bus is shown: display on, bus state 3 and a member.
bool IsDigitalBusMode3(int32_t bus);
// The pod (0-3) is shown: display on, pod state 3 and a channel of it in state 3.
bool IsDigitalPodMode3(int32_t pod);
// Some pod, some bus, or either of them is shown.
bool AnyDigitalPodMode3();
bool AnyDigitalBusMode3();
bool AnyDigitalMode3();
// The display order list: signal ids, 55, then -1 (just -1 when empty).
const int32_t* GetDigitalDisplayOrder();
// The clock of bus 0-3 (signal 0-54), or -1.
int32_t GetBusClockSource(int32_t bus);
// The display-mode word of bus 0-3 (a copy of its display-mode control).
int32_t GetBusDisplayModeWord(int32_t bus);
// The control the highlight of a digital signal follows: a channel's display-geometry control
// in its pod group, a bus's geometry control 30-33; null for other ids.
sControl* FindDigitalHighlightControl(int32_t signal);
// Binds the digital position knob to the selected signal's position control.
void BindDigitalPositionKnob();
// The bus's members that may feed a bus (digital channels with membership 2 or 3 that are
// allowed sources of the bus operator): appended to `members` (and their flags to
// `memberFlags`, both with room for 55), each added to the changed-data set. Returns the count.
int32_t CollectBusMembers(int32_t bus, int32_t* members, int32_t* memberFlags);
// The same members as a mask, bit k for digital channel k (0 for a bus outside 0-3).
uint32_t BusMemberMask(int32_t bus);
// Adds the same members to the bus's derived definition.
void AddBusMembers(int32_t bus);
// Moves an acquired signal's time axis by -delta seconds (its data marked changed).
void ShiftAcquiredSignalTime(int32_t signal, float delta);
// Moves the digital channels of skew source 4 (D0-D15) or 5 (D16-D31) by -delta seconds.
void ShiftDigitalGroupTime(int32_t skewSource, float delta);
// Display geometry of a digital channel (4-35) or bus (36-39): height by the digital size,
// centre and reference level by its position and serial position.
void ApplyDigitalGeometry(int32_t signal);
// Signal-model helpers shared with the pod groups: OR bits into the signal's vertical change
// bits in a context; nothing while there is no signal manager.
void OrVerticalChangeBits(int32_t signal, uint32_t bits, int32_t context);
