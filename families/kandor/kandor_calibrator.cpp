/*
 * Programs the calibrator's routing and its level DAC, and keeps the last level code so that it
 * can return when mode 0 does. SetMode routes first and writes the DAC afterwards, starting the
 * settling timers after each step. Those timers belong to the shared scope timer table, and
 * SetMode and SetLevel return without waiting for them. WriteLevelCode is the blocking way in.
 */
#include "families/kandor/kandor_calibrator.h"

#include <cmath>
#include <limits>

#include "acquisition/board_clock.h"
#include "acquisition/dac.h"
#include "acquisition/scope_timer.h"
#include "families/kandor/kandor_dacs.h"
#include "families/kandor/kandor_regs.h"
#include "platform/os/clock.h"

namespace Kandor {

// The row number is the mode, so rows can't be reordered without the mode constants in the header.
// On a board without the secondary chip, mode 7 writes route code 0, trigger source 2 and
// trigger-route bit 1.
const sCalModeRow kCalModeRows[kCalModes] = {
    {8, 13, 0, 0}, {4, 5, 0, 0}, {6, 5, 0, 0}, {0, 5, 1, 0}, {0, 4, 0, 0},
    {0, 12, 0, 0}, {0, 0, 0, 1}, {0, 2, 0, 1}, {0, 6, 0, 0}, {1, 5, 0, 0},
    {1, 5, 0, 0},  {4, 5, 0, 0}, {2, 13, 0, 0}};

namespace kandor_calibrator {
constexpr int32_t kLastTimer = 5;  // the inputs' timers and the calibrator's own
// A settling wait gives up this long after the settling time (a board timer that never expires).
constexpr uint64_t kSettleSlackMs = 1000;
constexpr DWORD kSettlePollMs = 1;
constexpr double kMsPerSecond = 1000.0;
}  // namespace kandor_calibrator

// The pointers are borrowed, and those that may be null are tested at each use.
cKandorCalibrator::cKandorCalibrator(cLatchBits<unsigned int>* modeField,
                                     cLatchBits<unsigned short>* trigRoute,
                                     cLatchBits<unsigned int>* calRoute, cDac* levelDac,
                                     const sCalTransfer* transfer, cCalTriggerRoute* route)
    : timers_(cScopeTimerTable::kTimerCount, 0, kandor_calibrator::kLastTimer),
      modeField_(modeField),
      trigRoute_(trigRoute),
      calRoute_(calRoute),
      levelDac_(levelDac),
      transfer_(transfer),
      route_(route) {}

void cKandorCalibrator::Settle(double seconds) { g_ScopeTimerTable.StartSet(timers_, seconds); }

void cKandorCalibrator::ApplyModeRow(int32_t m) {
  const sCalModeRow& row = kCalModeRows[m];
  const bool secondary = route_ != nullptr && route_->HasSecondaryChip();
  // The row's codes go out unchanged here. The logic bits are written on every mode change, so
  // leaving mode 8 clears them.
  if (!secondary) {
    if (modeField_) modeField_->Write(static_cast<unsigned int>(row.routeCode));
    if (trigRoute_) trigRoute_->Write(static_cast<unsigned short>(row.trigRouteBit));
    if (route_) {
      route_->SetCalibratorSource(row.trigSourceCode);
      for (int32_t reg : kLogicCalRegs) route_->SetLogicCalBit(reg, m == kLogicCalMode);
    }
    return;
  }
  // With the secondary chip, modes 4 to 8 all have route code 0 in the table, so the mode field
  // gets 1, and the mode number itself serves as the chip's source.
  if (m >= kSecondaryFirstMode && m <= kSecondaryLastMode) {
    if (modeField_) modeField_->Write(static_cast<unsigned int>(row.routeCode + 1));
    route_->SelectSecondarySource(m);
  } else {
    // The other modes park the chip on its idle source before the mode field changes. The low bit
    // of the route code is flipped: mode 0 writes 9 instead of 8, and mode 9 writes 0 instead of
    // 1.
    route_->SelectSecondarySource(kSecondaryIdleSource);
    if (modeField_) modeField_->Write(static_cast<unsigned int>(row.routeCode ^ 1));
  }
  if (trigRoute_) trigRoute_->Write(static_cast<unsigned short>(row.trigRouteBit));
  // Written on every pass through this branch, so leaving mode 11 clears the bit.
  if (calRoute_) calRoute_->Write(m == kCalRouteMode ? 1u : 0u);
}

void cKandorCalibrator::SetMode(int32_t mode) {
  if (mode < 0 || mode >= kCalModes) return;
  mode_ = mode;
  ApplyModeRow(mode);
  Settle(kModeSettle);
  if (levelDac_) levelDac_->Write(mode == 0 ? code_ : VoltsToCode(0.0));
  Settle(kLevelSettle);
}

double cKandorCalibrator::SetLevel(double volts) {
  if (!std::isfinite(volts)) return CodeToVolts(code_);
  int32_t code = VoltsToCode(volts);
  if (code > kMaxLevelCode || code < 0) code = kMaxLevelCode;
  // The code is kept in every mode but reaches the DAC only in mode 0. The volts answered come
  // from the truncated code, so they can differ slightly from those asked for.
  code_ = code;
  if (mode_ == 0) {
    if (levelDac_) levelDac_->Write(code);
    Settle(kLevelSettle);
  }
  return CodeToVolts(code);
}

double cKandorCalibrator::CodeToVolts(int32_t code) const {
  // The zero-gain test guards the division below.
  if (transfer_ == nullptr || transfer_->gain == 0.0) return 0.0;
  return (static_cast<double>(code) - transfer_->offset) / transfer_->gain;
}

int32_t cKandorCalibrator::VoltsToCode(double volts) const {
  const double offset = transfer_ ? transfer_->offset : 0.0;
  const double gain = transfer_ ? transfer_->gain : 0.0;
  const double code = std::trunc(volts * gain + offset);
  // The negated form also catches NaN, which fails both comparisons. The test must precede the
  // cast, since converting a double outside the int32_t range is undefined. With gain 1000 and
  // offset 32768, 1.5 V gives 34268.
  if (!(code >= std::numeric_limits<int32_t>::min() && code <= std::numeric_limits<int32_t>::max()))
    return -1;
  return static_cast<int32_t>(code);
}

// Unlike SetLevel, this writes the DAC in any mode and doesn't limit the code itself.
void cKandorCalibrator::WriteLevelCode(int32_t code) {
  code_ = code;
  if (levelDac_) levelDac_->Write(code);
  Settle(kLevelSettle);
  using namespace kandor_calibrator;
  // 15 ms of settling plus the slack ends the wait after 1015 ms at the latest, give or take one
  // poll.
  const uint64_t deadline =
      plat::clock::Now() + static_cast<uint64_t>(kLevelSettle * kMsPerSecond) + kSettleSlackMs;
  while (g_ScopeTimerTable.AreAllExpired(timers_) == 0 && plat::clock::Now() < deadline) {
    // Nothing but the level's settling watches this time go by.
    BoardClockNeighbours().RunCounterOut();
    plat::Sleep(kSettlePollMs);
  }
}

// The fields and the DAC are looked up once, here, so they must be made beforehand: a pointer that
// is null now stays null for this calibrator. The transfer and the route must outlive it.
void CreateCalibrator(const sCalTransfer* transfer, cCalTriggerRoute* route) {
  DeleteCalibrator();
  g_pKandorCalibrator = new cKandorCalibrator(
      g_pControlFields ? &g_pControlFields->calMode : nullptr,
      g_pStrobeFields ? &g_pStrobeFields->calTrigRoute : nullptr,
      g_pControlFields ? &g_pControlFields->calRoute : nullptr,
      g_pDacs ? g_pDacs->calLevel.get() : nullptr, transfer, route);
  g_pCalibrator = g_pKandorCalibrator;
}

void DeleteCalibrator() {
  // The general pointer is cleared only if it names this calibrator, so one installed by other
  // code stays.
  if (g_pCalibrator == g_pKandorCalibrator) g_pCalibrator = nullptr;
  delete g_pKandorCalibrator;
  g_pKandorCalibrator = nullptr;
}

}  // namespace Kandor
