// What the trigger handlers share: the handler lists of their files, the trigger mode code that
// several of them consult, the source keywords their parameters take, the level control of an
// input and the name of an input in a reply.
#pragma once
#include <cstdint>
#include <span>

#include "remote/commands/command_stubs.h"

struct sControl;
struct sPxlParser;

std::span<const sCommandHandler> TriggerHandlers();          // mode, edge, sources, levels
std::span<const sCommandHandler> TriggerAdvancedHandlers();  // advanced mode, violation, COMM
std::span<const sCommandHandler> TriggerPatternHandlers();   // pattern and state triggers
std::span<const sCommandHandler> TriggerSetupHandlers();     // TV trigger and the setup query

// Trigger mode codes: the trigger in force as one number (0..20).
enum eTriggerModeCode : int32_t {
  kModeCodeEdge = 0,
  kModeCodeGlitch = 1,
  kModeCodePattern = 4,
  kModeCodeState = 5,
  kModeCodeEventDelay = 7,
  kModeCodeTimeDelay = 8,
  kModeCodeTvLines = 10,
  kModeCodeTvUser = 11,
  kModeCodeRunt = 13,
  kModeCodeSetup = 14,
  kModeCodeHold = 15,
  kModeCodeSetupHold = 16,
  kModeCodeTransition = 17,
  kModeCodePulseWidth = 18,
  kModeCodeComm = 19,
  kModeCodeOther = 20,
};
// From the trigger controls as the commands before left them (also while their change waits for
// the update pass).
int32_t GetTriggerModeCode();

// Values of the trigger mode (3, 2) and of the advanced mode (3, 115).
inline constexpr int32_t kTrigModeEdge = 0, kTrigModeGlitch = 1, kTrigModeAdvanced = 2;
inline constexpr int32_t kAdvPattern = 0, kAdvState = 1, kAdvDelay = 2, kAdvViolation = 3,
                         kAdvTv = 4, kAdvComm = 5;

// The source keyword of the auxiliary input is written AUXiliary or DONTcare.
inline constexpr int32_t kDontCareSource = 36;
// The first digital input's signal, and the signal after the sixteen digital channels.
inline constexpr int32_t kFirstDigitalSignal = 4;
inline constexpr int32_t kDigitalSignalEnd = 20;

// A trigger source keyword ("CHAN1", "DIGITAL5", "AUX", "LINE", "EXT"), and the same followed by
// a level (a number with an optional V suffix, MINimum or MAXimum).
ParamList TriggerSourceParams();
// The keywords and their values as a parameter's choice list ("CHAN1 0,CHANNEL1 0,...").
const char* TriggerSourceChoices();
ParamList TriggerSourceLevelParams();

// The level control of an input: the auxiliary input's level for the AUX keyword, else control
// `id` of the input's channel group; null for an input without levels (the digital channels, the
// power line).
sControl* InputLevelControl(int32_t sourceKeyword, int32_t signal, int32_t id);

// With headers on: the input's name ("CHANnel1", "AUXiliary", ...) folded to the session's form,
// and a comma.
void AppendInputName(sPxlParser* context, int32_t signal);
// The value of a multiple-choice control as the commands before left it.
int32_t TriggerChoice(int32_t id);
