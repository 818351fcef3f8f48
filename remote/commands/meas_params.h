// Parameter lists of the measurement commands.
#pragma once
#include <cstdint>

#include "remote/commands/command_params.h"

// Keyword values the measurement handlers test.
namespace measkw {
inline constexpr int32_t kAll = 79;  // sources: every signal
inline constexpr int32_t kUpperLevel = 80, kMiddleLevel = 81, kLowerLevel = 82;
inline constexpr int32_t kRising = 0, kFalling = 1, kEither = 2;  // edge keywords
inline constexpr int32_t kCycle = 0, kDisplay = 1;                // area keywords
inline constexpr int32_t kAc = 0, kDc = 1;
// Values that an edge number's MINimum and MAXimum come as where edge keywords are taken too.
inline constexpr int32_t kMinimum = 101, kMaximum = 102;
}  // namespace measkw

ParamList MeasStandardParams();     // [src[,N]]
ParamList MeasCycleParams();        // [src[,edge or N]]
ParamList MeasTwoSourceParams();    // src1[,src2] (SOURce, USER<n>)
ParamList MeasDeltaParams();        // [src1[,src2[,edge]]]
ParamList MeasSetupHoldParams();    // [src1[,edge1[,src2[,edge2]]]]
ParamList MeasTvoltParams();        // voltage,N[,src]
ParamList MeasTedgeParams();        // level,N[,src]
ParamList MeasVtimeParams();        // time[,src]
ParamList MeasAreaParams();         // [CYCLe|DISPlay[,src]]
ParamList MeasVrmsParams();         // CYCLe|DISPlay,AC|DC[,src]
ParamList MeasDefineParams();       // definition[,p1..p6]
ParamList MeasDefineQueryParams();  // definition
