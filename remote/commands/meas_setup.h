// The measurement-setup controls (group 35) as the measurement handlers use them: set through the
// control database, read and put back directly, and the source keywords turned into signals.
#pragma once
#include <cstdint>
#include <string>

#include "remote/lang/pxl_base.h"

struct sPxlParam;
struct sPxlCommand;
struct sPxlParser;

namespace meas {

inline constexpr int32_t kGroup = 35;
// Controls of the group (ids).
inline constexpr int32_t kClear = 0, kMeasureNow = 1, kRefreshResults = 3;
inline constexpr int32_t kSource1 = 5, kAddSource1 = 6, kAddSource2 = 7;
inline constexpr int32_t kQuerySource1 = 8, kQuerySource2 = 9;
inline constexpr int32_t kCheckAddSources = 11, kCheckQuerySources = 12;
inline constexpr int32_t kType = 13, kSendValid = 17, kArea = 18, kRmsCoupling = 19;
inline constexpr int32_t kVoltage = 21, kEdgeNumber = 22, kEdgeLevel = 23, kEdgeDirection = 24;
inline constexpr int32_t kUserTop = 25, kUserBase = 26, kTopBaseMethod = 27;
inline constexpr int32_t kMiddlePercent = 29, kLowerPercent = 30, kUpperPercent = 31;
inline constexpr int32_t kMiddleVolts = 32, kLowerVolts = 33, kUpperVolts = 34;
inline constexpr int32_t kThresholdMethod = 35;
inline constexpr int32_t kDeltaStartNumber = 36, kDeltaStartLevel = 37, kDeltaStartDirection = 38;
inline constexpr int32_t kDeltaStopDirection = 39, kDeltaStopNumber = 40, kDeltaStopLevel = 41;
inline constexpr int32_t kAddSource = 46, kQuerySource = 47, kAdd = 48;
inline constexpr int32_t kWindow1 = 56, kWindow2 = 57, kWindow3 = 71;
inline constexpr int32_t kDefinitionSource = 84, kDefinitionScope = 85;
inline constexpr int32_t kAllEdges = 103, kSecondEdgeDirection = 105, kHysteresis = 109;
inline constexpr int32_t kEdgeDefinition = 113;
// The histogram axis control.
inline constexpr int32_t kHistogramGroup = 21, kHistogramAxis = 9;

// Status that the status reporter does not report (the screen message says it).
inline constexpr pxl_status kQuietFailure = -55;
inline constexpr pxl_status kMissingParameter = -37;
inline constexpr pxl_status kParameterNotAllowed = -38;
// The user message of a refused definition.
inline constexpr int32_t kDefinitionMessage = 25;

pxl_status Set(int32_t id, int32_t value);
pxl_status SetNumber(int32_t id, double value);
pxl_status Press(int32_t id);
// The stored value of a choice or integer control, -1 without it.
int32_t Stored(int32_t id);
// Writes a stored value without a notification (nothing without the control).
void PutStored(int32_t id, int32_t value);
// The control's value as reply text ("" without the control).
std::string Text(sPxlParser* parser, int32_t id);
// The control's name for a message.
std::string Name(int32_t id);

// A source keyword (the command's source numbering) set into `id` as its signal; validated
// sources below 40 must be usable (-57 otherwise).
pxl_status SetSource(int32_t keyword, int32_t id, bool validate);

// Parameter n: its class (9 when absent), its keyword value and its number.
uint32_t Kind(const sPxlCommand* cmd, int32_t n);
int32_t Word(const sPxlCommand* cmd, int32_t n);
double Number(const sPxlCommand* cmd, int32_t n);
bool Given(const sPxlCommand* cmd, int32_t n);

}  // namespace meas
