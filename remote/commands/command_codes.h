// Function codes the command set's own code names: the computed bindings and the handlers built
// here.
#pragma once
#include <cstdint>

namespace cmdcode {
// Computed bindings.
inline constexpr uint32_t kProbeExternalUnits = 133;
inline constexpr uint32_t kGraticuleIntensity = 159;
inline constexpr uint32_t kFunctionDisplay = 181;
inline constexpr uint32_t kFunctionFftFrequency = 182;
inline constexpr uint32_t kFunctionFftResolution = 183;
inline constexpr uint32_t kFunctionFftWindow = 184;
inline constexpr uint32_t kFunctionHorizontalPosition = 186;
inline constexpr uint32_t kFunctionOffset = 188;
inline constexpr uint32_t kTvField = 414;
inline constexpr uint32_t kTvStandard = 418;
inline constexpr uint32_t kDigitalSize = 756;
inline constexpr uint32_t kPodSkew = 759;
}  // namespace cmdcode
