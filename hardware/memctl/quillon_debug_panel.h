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
constexpr int32_t kQdRefresh = 0;           // Momentary: reads the chip back into the panel
constexpr int32_t kQdSimulation = 1;        // 0 Simulation, 1 Hardware: the selected slot's
constexpr int32_t kQdSimOperation = 2;      // 0 Run Acq ... 4 Reset Simulation
constexpr int32_t kQdSimExecute = 3;        // Momentary
constexpr int32_t kQdCh0Stimulus = 4;       // simulator stimulus of the slot's inputs, 0-13
constexpr int32_t kQdCh1Stimulus = 5;
constexpr int32_t kQdStartSimulation = 6;   // 0 Start Simulation, 1 End Simulation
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
constexpr int32_t kQdMuxing = 17;           // the chip's port mode
// Front End page (the "port" fields follow the port selector).
constexpr int32_t kQdPort = 18, kQdXorPortByte = 19, kQdReversePortBits = 20,
                  kQdZeroPortLsb = 21, kQdZeroPortBits = 22, kQdSwapOrder = 23,
                  kQdGrayPassThru = 24, kQdZeroPortWord = 25, kQdGrayMode = 26;
// Compressor page.
constexpr int32_t kQdCmprType = 27, kQdCmprInterval = 28, kQdChan0Delay = 29,
                  kQdChan1Delay = 30, kQdChan0Seed = 31, kQdChan1Seed = 32,
                  kQdCmprHiResShift = 33;
// Reducer page (the "ch" fields of later pages follow the read-out channel).
constexpr int32_t kQdRdcrType = 34, kQdRdcrInterval = 35, kQdRdcrSeed = 36,
                  kQdRdcrHiResShift = 37, kQdRpScale = 38, kQdChannelSelect = 39,
                  kQdRowSkip = 40, kQdStartAddress = 41, kQdXferCount = 42;
// RAM Ctrl page.
constexpr int32_t kQdSegmentPort = 43, kQdSegmentSize = 44, kQdNumberSegments = 45,
                  kQdSegment = 46;
constexpr int32_t kQdPciAddress = 47;       // acquisition-RAM byte address, a multiple of 4
constexpr int32_t kQdRcData = 48;           // the RAM word
constexpr int32_t kQdRamBlockSize = 49;     // words, 0-100
constexpr int32_t kQdWriteRcData = 50;      // Momentary
constexpr int32_t kQdReadRcData = 51;       // Momentary
// Timebase page: delays in seconds, then the timer block's live registers.
constexpr int32_t kQdPreTrigDelay = 52, kQdCh0PostTrigDelay = 53, kQdCh1PostTrigDelay = 54,
                  kQdInitialInterp = 55, kQdResidualInterp = 56, kQdIntervalInterp = 57,
                  kQdCrossInterp = 58, kQdMarkAddress = 59, kQdCh0EndAddress = 60,
                  kQdCh1EndAddress = 61;
// Lin Corrector, Min/Max Correct and Baseline Filter pages.
constexpr int32_t kQdLinPassThru = 62, kQdMinMaxPassThru = 63, kQdIncrBy2 = 64,
                  kQdRamOffset = 65, kQdRamValue = 66, kQdPrbsBias = 67, kQdPrbsScaling = 68,
                  kQdDitherSeed = 69, kQdFilterPassThru = 70, kQdFilterThreshold = 71;
// Wfm Recon page.
constexpr int32_t kQdReconPassThru = 72;
constexpr int32_t kQdInterpRatio = 73;      // 1, 2, 4, 8, 16 (x : 1)
constexpr int32_t kQdInterleavePhase = 74, kQdCoefId = 75, kQdCoefData = 76;
// Gain/Offset/Sat page.
constexpr int32_t kQdGosPassThru = 77, kQdHiSatLevel = 78, kQdLoSatLevel = 79,
                  kQdHiSatOut = 80, kQdLoSatOut = 81, kQdGain = 82, kQdOffset = 83,
                  kQdShiftScaling = 84;
constexpr int32_t kQdReadActivityStop = 85;  // Momentary: stops the acquisition, then reads
// Status page.
constexpr int32_t kQdStatusRegister = 94, kQdErrorRegister = 95;
constexpr int32_t kQdControls = 98;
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
  // The field controls' values by control id (the unsigned ones in the same cells), and the
  // delays in seconds.
  int32_t field[kQdControls] = {};
  double preTrigDelay = 0.0;
  double postTrigDelay[2] = {};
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
// The chip selector's allowed slots and the Simulation control's allowed entries (bit n: entry
// n), as the selected slot allows them.
void SetQuillonDebugChipSets(uint32_t slots, uint32_t simulationEntries);
