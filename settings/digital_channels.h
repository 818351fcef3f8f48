// The digital channel and bus settings (control group 13): the digital display switch, the
// selected digital signal, the four buses (state, position, display mode, label, clock, clock
// slope, serial position), the display size, the reordering and display-order actions, the
// digital probe skew and the digital trigger slope. The per-pod settings are the pod groups.
#pragma once
#include <cstddef>
#include <cstdint>

#include "settings/control_db.h"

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

// What the digital settings need of the display (defaults: nothing shown, display word 0).
struct sDigitalNeighbours {
  int32_t (*displayWord)(int32_t signal);  // the signal's display word in its current window
  bool (*displaySignal)(int32_t signal, int32_t on);  // false: the display refused
};
sDigitalNeighbours& DigitalNeighbours();
void ResetDigitalNeighbours();

// The 19 vertical position levels (fractions of the screen height from the centre, level 0 the
// highest) and the three trace heights by digital size.
float DigitalPositionLevel(int32_t position);
float DigitalTraceHeight(int32_t size);
// The position level nearest to a screen fraction.
int32_t LaneOfPosition(float y);
// The bus is shown: display on, bus state 3 and a member.
bool IsDigitalBusMode3(int32_t bus);
// The display order list: signal ids, 55, then -1 (just -1 when empty).
const int32_t* GetDigitalDisplayOrder();
int32_t GetBusClockSource(int32_t bus);
