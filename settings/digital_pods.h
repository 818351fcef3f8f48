// The digital pod groups (control groups 14 to 17 for pods 1 to 4): each holds the pod's on/off
// state, its threshold mode and level, and per channel (8 per pod) the display state, the
// vertical and serial positions, the label and the membership in the four digital buses.
//
// The state controls use two pairs of values: 0 and 1 are off, 2 and 3 on; within a pair the
// low bit records whether the enclosing item (digital display, pod, bus) was on, and only the
// matching entry of each pair is allowed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "settings/control_db.h"
#include "settings/control_groups.h"

struct sSignalSet;

constexpr int32_t kPodCount = 4;
constexpr int32_t kPodBits = 8;
constexpr int32_t kPodBuses = 4;
constexpr int32_t kPodLabelSize = 7;  // bytes, with the terminator
constexpr int32_t kPodState = 0;
constexpr int32_t kPodThresholdMode = 1;
constexpr int32_t kPodThresholdValue = 2;
constexpr int32_t kPodFirstChannelState = 3;   // 3-10
constexpr int32_t kPodFirstPosition = 11;      // 11-18
constexpr int32_t kPodFirstLabel = 19;         // 19-26
constexpr int32_t kPodFirstBusMember = 27;     // 27 + 8 x bus + channel
constexpr int32_t kPodFirstGeometry = 59;      // 59-66, pods 1 and 2
constexpr int32_t kPodFirstSerialPosition = 67;  // 67-74

// Threshold modes (logic families) and their levels.
enum : int32_t {
  THRESH_MODE_TTL = 0,
  THRESH_MODE_5_0_CMOS = 1,
  THRESH_MODE_3_3_CMOS = 2,
  THRESH_MODE_2_5_CMOS = 3,
  THRESH_MODE_ECL = 4,
  THRESH_MODE_PECL = 5,
  THRESH_MODE_VAR = 6,
  N_THRESH_MODES = 7
};
float ThresholdPresetLevel(int32_t mode);  // volts; VAR and unknown modes: 0

// The settings of one pod, as the setup file keeps them (sections 9-12, one a pod).
struct sPodSettings {
  int32_t state;
  int32_t thresholdMode;
  float threshold;  // volts
  int32_t bitState[kPodBits];
  int32_t position[kPodBits];
  char label[kPodBits][kPodLabelSize];
  int32_t busMember[kPodBuses][kPodBits];
  int32_t serialPosition[kPodBits];
};
static_assert(sizeof(sPodSettings) == 292);

// A pod's current, shadow and default records (null outside 0-3).
sSettingsBlock PodSettingsBlock(int32_t pod);
// A pod's null-terminated control list: 75 controls for pods 1 and 2, 67 for pods 3 and 4.
sControl* const* GetPodControlList(int32_t pod);
// A recalled pod section put in range before it is installed: states outside 0-3 and threshold
// modes outside 0-6 take their defaults, positions are clamped to 0-18, a threshold that is not
// a finite number takes its default and labels are terminated. A section of zeros (a setup saved
// before the pods kept their settings there) becomes the pod's defaults.
void SanitizePodSettings(int32_t pod, uint8_t* section, size_t size);

// Fills the four descriptors (once; also done on first use).
void BuildPodGroupDescriptors();
const sGroupTag* PodGroupDescriptor(int32_t pod);

// The digital channels in bus 0-3 (membership 2 or 3 over the four pods). 0 for a bus above 3 or
// a stored membership value above 3, else 1.
int32_t GetBusMembers(int32_t bus, sSignalSet* result);

// The bus members as the bus signals know them: bit 8p + n of bus b's mask is channel n of pod p
// (set by the membership notify while the bus signal is a bus), and the digital channels used by
// buses and functions (the math functions' refresh rebuilds it; the membership notify adds to it).
uint32_t GetBusMemberMask(int32_t bus);
sSignalSet& BusDigitalChannelSet();

// The callbacks of the pod groups that a board family hooks to its own pod controls: the pod
// state, threshold mode and threshold value notifies, and a fourth that does nothing.
struct sPodGroupCallbacks {
  ControlNotifyFn podState, thresholdMode, thresholdValue, spare;
};
const sPodGroupCallbacks& PodGroupCallbacks();

// What the pods need of the acquisition framework: the pod's threshold DAC (default: nothing).
// The display and math services come through DigitalNeighbours (settings/digital_channels.h).
class cPodNeighbours {
 public:
  virtual ~cPodNeighbours() = default;
  // The default is right until the mixed-signal models' pods are built: no board drives a pod
  // threshold DAC.
  virtual void SetPodThresholdDac(int32_t /*pod*/, float /*volts*/) {}
};
cPodNeighbours& PodNeighbours();                                   // never null
void InstallPodNeighbours(std::unique_ptr<cPodNeighbours> impl);  // null: defaults
// The stored word of a pod's state control (tests and recalls); null outside the pods.
int32_t* PodValueCell(int32_t pod, int32_t id);
