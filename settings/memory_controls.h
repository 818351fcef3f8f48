// Control group 25: the four waveform memories (display, scales and positions of memories 1-4),
// the selections that store, load and save use, the source and view of the remote waveform
// transfer and the values its queries answer. The group's record lies at the start of the
// group's settings block, so setups carry it.
#pragma once
#include <cstdint>
#include <span>

#include "settings/control_groups.h"

class sSignalSet;

constexpr int32_t kMemoryControlCount = 4;

// Control ids of group 25 (n = memory 0-3).
constexpr int32_t kMemCtlStore = 0;
constexpr int32_t kMemCtlDisplay = 2;            // 2-5
constexpr int32_t kMemCtlHorizontalScale = 6;    // 6-9
constexpr int32_t kMemCtlHorizontalPosition = 10;// 10-13
constexpr int32_t kMemCtlVerticalScale = 14;     // 14-17
constexpr int32_t kMemCtlVerticalOffset = 18;    // 18-21
constexpr int32_t kMemCtlLoadDestination = 22;
constexpr int32_t kMemCtlSaveSource = 23;
constexpr int32_t kMemCtlTransferSource = 24;
constexpr int32_t kMemCtlTransferView = 25;
constexpr int32_t kMemCtlStoreRange = 26;
constexpr int32_t kMemCtlFirstQuery = 27;        // 27-48
constexpr int32_t kMemCtlLastQuery = 48;
constexpr int32_t kMemCtlTransferFormat = 32;    // among them: the transfer's data format
constexpr int32_t kMemCtlAllOff = 49;
constexpr int32_t kMemCtlStoreDestination = 50;
constexpr int32_t kMemCtlThirdVertical = 57;     // 57-60

// One memory's settings.
struct sMemorySettings {
  int32_t display;
  int32_t spare;
  double verticalScale;
  double verticalOffset;
  double horizontalScale;
  double horizontalPosition;
  double thirdVertical;
  double timeStamp;  // the loaded record's time stamp, in seconds
};

// The group's record.
struct sMemoryGroupRecord {
  sMemorySettings memory[kMemoryControlCount];
  int32_t loadDestination;   // 22
  int32_t saveSource;        // 23
  int32_t transferSource;    // 24
  int32_t transferView;      // 25
  int32_t storeRange;        // 26
  int32_t storeDestination;  // 50
};

// A source of the remote waveform transfer: its keyword in the command tables' mixed case (the
// short form in capitals, "CHANnel1") and the signal it stands for (the digital pods: 11 POD1,
// 19 POD2, 4 PODALL). The transfer source control (24) has one choice per source, named by its
// keyword, in this order.
struct sTransferSourceName {
  const char* keyword;
  int32_t signal;
};
std::span<const sTransferSourceName> TransferSourceNames();

// The group's descriptor over its settings block (built once, at start-up).
const sGroupTag* MemoryGroupDescriptor(sSettingsBlock block);

// The group's current record (null before the group is built).
sMemoryGroupRecord* MemoryGroupRecord();

// Sets memory m's scale, offset and position controls, and their limits, from the memory's loaded
// record: ranges over 8 vertical and 10 horizontal divisions, rounded to the controls' resolution;
// offset and position step 0.0025 of the scale's full range, limits +-1E16 on that step.
void SetMemoryControlsFromSignal(int32_t memory);

// Memory m is drawn and measured again: its change word is marked (its data too when `newData`)
// and the analyzer is asked for the memory's analysis, which its next pass makes (when the
// settings change in progress ends), whether or not records are coming in.
void RedrawMemory(int32_t memory, bool newData);

// An empty memory cannot be shown: every memory without data whose display switch is on (kept
// by the setup from before a restart whose memory file is gone, or a recalled one) is switched
// off, without a message.
void SwitchOffEmptyMemories();

// The allowed choices of the store and save source (25, 23), recomputed by its refresh.
sSignalSet& SaveSourceChoices();
void RefreshSaveSourceChoices();
// The current waveform file format (0 ".wfm", 1 ".txt", 2 ".csv", 3 ".tsv") and the remembered
// single source.
int32_t CurrentWaveformFileFormat();
int32_t RememberedSaveSource();
// A save dialog's filter change: a source other than 55 and -1 is remembered; the format becomes
// current; the source control takes the remembered single source as from the screen.
void SelectSaveSource(int32_t format, int32_t source);
// The path of the last waveform save file, from which the format is derived during start-up and
// recalls.
void SetLastWaveformSavePath(const char* path);

// Offset tracking: a memory's vertical offset follows its scale in proportion (0 or 1).
void SetMemoryOffsetTracking(int32_t on);
