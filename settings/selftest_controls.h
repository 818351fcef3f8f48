// Control group 39, the self-test controls: the start buttons of the self-test dialogs, the
// front panel and the remote commands, the test chosen, the input chosen for a single test, the
// loop mode and count, printing and clearing the logs, the instructions and logging switches,
// the screen test's colour and the attenuator relay counters. The group's owner (the self-test
// framework) does the work through cSelfTestGroupNeighbours (settings/selftest_group.h).
//
// The group's setup block is 40 bytes, sSelfTestGroupRecord.
#pragma once
#include <cstdint>

#include "settings/control_db.h"
#include "settings/control_groups.h"

// Control ids of group 39.
constexpr int32_t kSelfTestStart = 0;
constexpr int32_t kSelfTestSelect = 1;
constexpr int32_t kSelfTestChannelSelect = 2;
constexpr int32_t kSelfTestLoopSelect = 3;
constexpr int32_t kSelfTestLoopCount = 4;
constexpr int32_t kSelfTestPrint = 5;
constexpr int32_t kSelfTestClearLogs = 6;
constexpr int32_t kSelfTestShowInstructions = 7;
constexpr int32_t kSelfTestLoggingOff = 8;
constexpr int32_t kSelfTestScreenColor = 9;
constexpr int32_t kSelfTestResetAttenCount = 10;
constexpr int32_t kSelfTestAttenChannel = 11;
constexpr int32_t kSelfTestAttenRelay = 12;
constexpr int32_t kSelfTestAttenInitCount = 13;
constexpr int32_t kSelfTestIeeeRemoteStart = 14;
constexpr int32_t kSelfTestKvibRemoteStart = 15;

// "SelfTest Select" values.
constexpr int32_t kSelfTestKeyboard = 0, kSelfTestLed = 1, kSelfTestScope = 2;
// "Loop Select" values.
constexpr int32_t kLoopOff = 0, kLoopNTimes = 1, kLoopStopOnFailure = 2;
// "Atten Channel Select": 0-3 the channels, 4 the external input (hardware channel 3), 5 all.
constexpr int32_t kAttenChannelExternal = 4, kAttenChannelAll = 5;
// The front-panel key that starts the self test remotely.
constexpr int32_t kRemoteStartKey = 431;

struct sSelfTestGroupRecord {
  int32_t select;
  int32_t channel;
  int32_t loopSelect;
  int32_t loopCount;
  int32_t showInstructions;
  int32_t loggingOff;
  int32_t screenColor;
  int32_t attenChannel;
  int32_t attenRelay;
  int32_t attenInitCount;
};
static_assert(sizeof(sSelfTestGroupRecord) == 40);

// The group's controls over its setup block (null when the block is too small), and its handlers.
const sGroupTag* SelfTestGroupDescriptor(sSettingsBlock block);
// The present values (the self-test code reads them directly); zeros before the group exists.
sSelfTestGroupRecord SelfTestControlValues();
// The "Channel Select" entries: the names of the input choice, in order (copied).
void SetSelfTestChannelChoices(const char* const* names, int32_t count);
// The "Atten Relay Select" entries, in order (copied): "All" and the relay names; the first
// is chosen.
void SetAttenRelayChoices(const char* const* names, int32_t count);
// The bit set of "Atten Channel Select" members "Reset Atten Count" sets for "all".
uint32_t AttenChannelSet();
