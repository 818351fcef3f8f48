// The constant table of the instrument models this software runs: one record per model id, with
// the capabilities the rest of the program asks about (channels, digital pods, time resolution,
// bandwidth, feature flags), and the table that maps the board id the acquisition board reports
// to a model id.
#pragma once
#include <cstdint>

// One model. The record's index in the table is its model id.
struct sModelEntry {
  int32_t modelId;            // 0-4 placeholders, 5-20 Kandor, 21-24 Velmar, 25 Tolvi
  char modelNumber[8];        // NUL-padded ("FRAME?" for the placeholders)
  uint32_t flags;             // capability bits matched against the model masks of features
  int32_t analogChannels;     // 2 or 4
  int32_t digitalPods;        // 0 or 2
  int32_t extTriggerChannel;  // the external trigger input behaves as a channel
  int32_t sampleRateMode;     // the sample-rate object may switch its rate mode
  float timeResolution;       // seconds
  int32_t channelFeature;
  int32_t muxing;             // paired ADCs possible
  int32_t trigCond;
  int32_t triggerFeature;
  int32_t noPeakDetect;
  int32_t bufferCheck;        // the hardware data path exists
  int32_t autoscaleMethod;
  int32_t probeFeature;
  int32_t hwDivisor;          // 4 or 16 on the Kandor boards
  int32_t filterVariant;      // 0, 1 or 2
  float bandwidth;            // hertz
};

// Capability bits of sModelEntry::flags.
constexpr uint32_t kModelFlagKnown = 0x01;
constexpr uint32_t kModelFlagMixedSignal = 0x04;
constexpr uint32_t kModelFlagReal = 0x20;
// The model's converters run at half their rate unless the full-rate override is on.
constexpr uint32_t kModelFlagHalfRate = 0x40;

constexpr int kModelCount = 26;
extern const sModelEntry g_ModelTable[kModelCount];

// Indexed by the 6-bit board id of the acquisition board.
constexpr int kBoardIdCount = 64;
extern const int32_t g_BoardIdToModel[kBoardIdCount];

// The model id for a board id: through the table, 0 for an id outside 0-63 (an id that was never
// read reports 64).
int32_t ModelIdFromBoardId(int32_t boardId);
