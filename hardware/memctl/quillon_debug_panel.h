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
constexpr int32_t kQdSimulation = 1;        // 0 Simulation, 1 Hardware: the selected slot's
constexpr int32_t kQdChip = 7;              // chip slot 0-5 (0-3 analog, 4-5 digital)
constexpr int32_t kQdBlock = 8;             // register block page 0-11 (10: activity)
constexpr int32_t kQdOperation = 9;         // 0 Peek ... 5 Hw Access
constexpr int32_t kQdExecute = 10;          // Momentary
constexpr int32_t kQdSaveState = 11;        // Momentary
constexpr int32_t kQdRestoreState = 12;     // Momentary
constexpr int32_t kQdAddress = 13;          // register-map byte 0-4095
constexpr int32_t kQdData = 14;             // byte
constexpr int32_t kQdBlockSize = 15;        // bytes of Block Peek and Block Poke
constexpr int32_t kQdTest = 16;             // self test 0-35
constexpr int32_t kQdPciAddress = 47;       // acquisition-RAM byte address, a multiple of 4
constexpr int32_t kQdRcData = 48;           // the RAM word
constexpr int32_t kQdRamBlockSize = 49;     // words, 0-100
constexpr int32_t kQdWriteRcData = 50;      // Momentary
constexpr int32_t kQdReadRcData = 51;       // Momentary
constexpr int32_t kQdInterpRatio = 73;      // 1, 2, 4, 8, 16 (x : 1)
constexpr int32_t kQdClearStatus = 96;      // Momentary
constexpr int32_t kQdCaptureActivity = 86;  // read
constexpr int32_t kQdReadoutActivity = 87;  // read
constexpr int32_t kQdReadoutMax = 88;       // read, signed 16 bits
constexpr int32_t kQdReadoutMin = 89;
constexpr int32_t kQdCaptureCh0Max = 90;    // read, 8 bits
constexpr int32_t kQdCaptureCh0Min = 91;
constexpr int32_t kQdCaptureCh1Max = 92;
constexpr int32_t kQdCaptureCh1Min = 93;
constexpr int32_t kQdReadActivity = 97;     // Momentary: read the activity monitor

// Operations.
constexpr int32_t kQdOpPeek = 0, kQdOpPoke = 1, kQdOpBlockPeek = 2, kQdOpBlockPoke = 3,
                  kQdOpTest = 4, kQdOpHwAccess = 5;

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
  int32_t simulation = 1;
  uint32_t address = 0, data = 0, blockSize = 0;
  int32_t test = 0;
  uint32_t pciAddress = 0, rcData = 0, ramBlockSize = 1;
  int32_t interpRatio = 1;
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
