#include "families/velmar/velmar_interp.h"

#include <algorithm>
#include <iterator>

#include "acquisition/hw_reg.h"
#include "families/velmar/velmar_latch.h"
#include "families/velmar/velmar_cal_block.h"

namespace Velmar {

namespace {

constexpr int32_t kCoarseShift = 3, kCoarseCounts = 8;
constexpr double kCoarseSeconds = 1e-9;
constexpr uint32_t kFineMask = 0x3FFF, kFineSign = 0x2000;

}  // namespace

void cVelmarInterp::SetDefaults(sVelmarCalBlock& block) {
  block.interpGain = kDefaultGain;
  block.hesitation = kDefaultHesitation;
  for (auto& channel : block.trigPathSkew) std::fill(std::begin(channel), std::end(channel), 0.0);
  for (auto& channel : block.analogPathSkew)
    std::fill(std::begin(channel), std::end(channel), 0.0);
}

uint32_t cVelmarInterp::ReadFineCount() { return hw_.fine ? hw_.fine->Read() : 0; }
uint32_t cVelmarInterp::ReadCoarseCount() { return hw_.coarse ? hw_.coarse->Read() : 0; }

double cVelmarInterp::GetFineTime() {
  const uint32_t coarse = (ReadCoarseCount() + kCoarseShift) % kCoarseCounts;
  const uint32_t raw = ReadFineCount() & kFineMask;
  const int32_t fine = static_cast<int32_t>(raw) - ((raw & kFineSign) ? 2 * kFineSign : 0);
  double t = coarse * kCoarseSeconds;
  if (!coarseOnly_ && hw_.block) t += fine * hw_.block->interpGain;
  return t;
}

void cVelmarInterp::ApplyHesitation() {
  if (hw_.block) SetHesitation(hw_.block->hesitation);
}

void cVelmarInterp::SetHesitation(int32_t code) {
  hesitation_ = code;
  if (hw_.hesitation) hw_.hesitation->Write(static_cast<unsigned int>(code));
}

void cVelmarInterp::Capture() {
  WriteLatch(hw_.hold, 1);
  WriteLatch(hw_.start, 0);
  WriteLatch(hw_.start, 1);
  WriteLatch(hw_.hold, 0);
}

bool cVelmarInterp::CheckInterpolator() {
  double t[kCheckCaptures];
  for (double& x : t) {
    Capture();
    x = GetFineTime();
  }
  std::sort(std::begin(t), std::end(t));
  const auto distinct = std::unique(std::begin(t), std::end(t)) - std::begin(t);
  return distinct > kCheckMinDistinct;
}

}  // namespace Velmar
