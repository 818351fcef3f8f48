// The memory-controller debug panel: control group 41 of the control database. Its controls
// select a memory-controller chip, the register block and the operation shown, and read the
// chip's activity monitor: the highest and lowest 8-bit ADC code an analog chip captured, and the
// digital chip's activity word (bit i: channel i was seen low; bit 16 + i: seen high). Autoscale
// and the remote activity query take their level readings through these controls.
//
// The panel's values live in one record (g_QuillonDebugPanel); the group's after-init and reset
// handler copies the defaults into it.
#pragma once
#include <cstdint>

struct sGroupTag;

// Control ids of group 41.
constexpr int32_t kQdChip = 7;              // chip slot 0-5 (0-3 analog, 4-5 digital)
constexpr int32_t kQdBlock = 8;             // register block page 0-11 (10: activity)
constexpr int32_t kQdOperation = 9;         // 0 Peek ... 5 Hw Access
constexpr int32_t kQdCaptureActivity = 86;  // read
constexpr int32_t kQdReadoutActivity = 87;  // read
constexpr int32_t kQdReadoutMax = 88;       // read, signed 16 bits
constexpr int32_t kQdReadoutMin = 89;
constexpr int32_t kQdCaptureCh0Max = 90;    // read, 8 bits
constexpr int32_t kQdCaptureCh0Min = 91;
constexpr int32_t kQdCaptureCh1Max = 92;
constexpr int32_t kQdCaptureCh1Min = 93;
constexpr int32_t kQdReadActivity = 97;     // Momentary: read the activity monitor

struct sQuillonDebugPanel {
  int32_t chip;
  int32_t block;
  int32_t operation;
  uint32_t captureActivity;
  uint32_t readoutActivity;
  int32_t readoutMax, readoutMin;
  uint32_t captureCh0Max, captureCh0Min, captureCh1Max, captureCh1Min;
  // Whether the last activity reading of each kind succeeded: a value that was not read is
  // reported as not available rather than as the value of an earlier reading.
  int32_t captureValid, readoutValid, digitalValid;
};
extern sQuillonDebugPanel g_QuillonDebugPanel;

// The group's descriptor, and its installation as group 41 (start-up, before the control
// descriptors are built).
const sGroupTag* QuillonDebugGroupDescriptor();
void InstallQuillonDebugGroup();
// After-init and reset handler of group 41: the defaults go into the panel record.
void InitQuillonDebugPanel(int32_t group);
// Reads the activity monitor of the selected chip into the panel (control 97).
void ReadQuillonActivity();
