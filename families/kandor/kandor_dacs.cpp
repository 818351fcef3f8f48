/*
 * Builds the board's DAC channels and gives each its timers, settling, code limits and registers.
 * CreateDacs makes the ports first, because the channels keep pointers to them, and DeleteDacs
 * takes them down in the opposite order. The Fennick channels share one strobe, data and load
 * register and are told apart by chip select. The Drummel DACs have a life of their own, since
 * they write through the front-end chips instead of the ports.
 */
#include "families/kandor/kandor_dacs.h"

#include <algorithm>

#include "acquisition/scope_timer.h"

namespace Kandor {

namespace kandor_dacs {

constexpr int32_t kTimerSetSize = cScopeTimerTable::kTimerCount;

// Test-DAC conversions, range 0 then range 1.
const std::vector<sTestDacRange> kTrgDataDlyRanges = {{1965.027359781122, 622.4350205198358},
                                                      {1965.027359781122, 622.4350205198358}};
const std::vector<sTestDacRange> kTrgClkDlyRanges = {{0, -2730}, {4095, -2730}};
const std::vector<sTestDacRange> kDutyRanges = {{93.77862595419856, -781488.5496183205},
                                                {4001.2213740458014, -781488.5496183205}};
constexpr int32_t kBringUpTestDacRange = 1;

// The Drummel DACs by kind: limits, default; all settle in a microsecond.
struct sDrummelRow {
  int32_t minCode, maxCode, defaultCode;
};
// The rows follow eKind: high level, low level, hysteresis. The two levels stay 0x100 codes clear
// of both ends of a 12-bit range.
constexpr sDrummelRow kDrummelRows[cDrummelDac::kKinds] = {
    {0x100, 0xEFF, 0x7FF}, {0x100, 0xEFF, 0x7FF}, {0, 0x3F, 0x20}};
constexpr double kDrummelSettle = 1e-6;

// Equal bounds give a set of one timer.
sSignalSet Timers(int32_t first, int32_t last) { return sSignalSet(kTimerSetSize, first, last); }

}  // namespace kandor_dacs

using kandor_dacs::Timers;

sDacPorts::sDacPorts(uint8_t* base)
    : serialData(base + kRegSerialData, 0),
      load(base + kRegDacLoad, 0),
      ad7846Data(base + kRegAD7846Data, 0) {}

// The kind is clamped again for each base argument because the base is built before kind_ is set.
// A kind of 5 takes the hysteresis row.
cDrummelDac::cDrummelDac(cDrummelTrigDacs* chip, int32_t kind, int32_t channel)
    : cDac(Timers(channel, channel), kandor_dacs::kDrummelSettle,
           kandor_dacs::kDrummelRows[std::clamp(kind, 0, kKinds - 1)].minCode,
           kandor_dacs::kDrummelRows[std::clamp(kind, 0, kKinds - 1)].maxCode,
           kandor_dacs::kDrummelRows[std::clamp(kind, 0, kKinds - 1)].defaultCode),
      chip_(chip),
      kind_(std::clamp(kind, 0, kKinds - 1)) {}

int32_t cDrummelDac::Write(int32_t code) {
  const int32_t c = std::clamp(code, minCode_, maxCode_);
  // An unchanged code returns here, with no chip write and no new settling time. The comparison
  // uses the clamped code, so a high level of 0x1000 counts as 0xEFF.
  if (!TakeNewCode(c)) return c;
  if (chip_ != nullptr) {
    if (kind_ == kHighLevel) chip_->SetHighTrigDac(c);
    if (kind_ == kLowLevel) chip_->SetLowTrigDac(c);
    if (kind_ == kHysteresis) chip_->SetHysteresis(c);
  }
  // The settling starts even when there is no chip to write.
  Settle(settleSeconds_);
  return c;
}

sKandorDacs::sKandorDacs(const sDacPortRefs& ports, int32_t revision,
                         cLatchBits<unsigned short>* strobe) {
  // The select is the row index into kFennickRows, while the chip select that goes on the bus is
  // the one stored in that row. The timers run from 0 to the row's last, where an offset channel
  // has only its own.
  auto fennick = [&](uint32_t select) {
    const sFennickRow& r = kFennickRows[select];
    return std::make_unique<cFennickDacChan>(Timers(0, r.lastTimer), r.settleSeconds, 0, r.maxCode,
                                             r.defaultCode, strobe, ports.serialData, ports.load,
                                             r.chipSelect, r.bits);
  };
  auto testDac = [&](uint32_t select, const std::vector<sTestDacRange>& ranges) {
    const sFennickRow& r = kFennickRows[select];
    return std::make_unique<cFennickTestDac>(Timers(0, r.lastTimer), r.settleSeconds, 0, r.maxCode,
                                             r.defaultCode, strobe, ports.serialData, ports.load,
                                             r.chipSelect, r.bits, ranges);
  };
  // This is timer 5, which the calibrator's own timer set also covers.
  calLevel = std::make_unique<cAD7846Dac>(Timers(kCalLevelTimer, kCalLevelTimer), kCalLevelSettle,
                                          0, 0xFFFF, 0x8000, strobe, ports.ad7846Data, nullptr);
  // Boards after revision 0 have the offsets' chip selects reversed, so channel 0 sits on select
  // 3. The offset array stays in channel order either way.
  const int32_t* selects = revision == 0 ? kOffsetChipSelectRev0 : kOffsetChipSelectLater;
  // By the settling formula a step of 1000 codes takes 0.0049 x 6.91 + 0.0059, about 0.040 s, and
  // a step of one code 0.0059 s.
  for (int32_t c = 0; c < kChannels; ++c)
    offset[c] = std::make_unique<cFennickIncrDacChan>(
        Timers(c, c), 0, 0xFFFF, 0x8000, strobe, ports.serialData, ports.load,
        static_cast<uint32_t>(selects[c]), 16, kOffsetSettleSlope, kOffsetSettleBase);
  sarrowVrefVI = fennick(4);
  sarrowVrefVIB = fennick(5);
  trgDataDly = testDac(6, kandor_dacs::kTrgDataDlyRanges);
  reference = fennick(7);
  trgClkDly = testDac(8, kandor_dacs::kTrgClkDlyRanges);
  digPodRef1 = fennick(9);
  digPodRef2 = fennick(10);
  auxTrigLvl = fennick(11);
  measureNode = testDac(12, kandor_dacs::kDutyRanges);
  calDuty = testDac(13, kandor_dacs::kDutyRanges);
  stOscTune1 = fennick(14);
  stOscTune2 = fennick(15);
  // These are borrowed pointers; the unique_ptr members own the DACs.
  trigDacs[0] = trgDataDly.get();
  trigDacs[1] = trgClkDly.get();
  trigDacs[2] = auxTrigLvl.get();
  trigDacs[3] = calDuty.get();
}

cFennickDacChan* sKandorDacs::BySelect(uint32_t chipSelect) const {
  // The order must stay that of selects 4 to 15, because the index is the select less the four
  // channels: select 6 finds trgDataDly at index 2.
  cFennickDacChan* const others[] = {sarrowVrefVI.get(), sarrowVrefVIB.get(), trgDataDly.get(),
                                     reference.get(),    trgClkDly.get(),     digPodRef1.get(),
                                     digPodRef2.get(),   auxTrigLvl.get(),    measureNode.get(),
                                     calDuty.get(),      stOscTune1.get(),    stOscTune2.get()};
  if (chipSelect >= static_cast<uint32_t>(kFennickSelects)) return nullptr;
  if (chipSelect >= static_cast<uint32_t>(kChannels)) return others[chipSelect - kChannels];
  // The offsets are searched by their stored select, since the revision decides which channel has
  // it.
  for (const auto& o : offset)
    if (o->ChipSelect() == chipSelect) return o.get();
  return nullptr;
}

// The table is indexed by kind first, then by channel, and each channel's DACs use that channel's
// timer.
sDrummelDacs::sDrummelDacs(cDrummelTrigDacs* const chips[kChannels]) {
  for (int32_t k = 0; k < cDrummelDac::kKinds; ++k)
    for (int32_t c = 0; c < kChannels; ++c)
      dac[k][c] = std::make_unique<cDrummelDac>(chips[c], k, c);
}

sProbeDacChannels MakeKandorProbeDacs(cProbeBreezelIF* chip) {
  sSignalSet timers[kProbeInputs];
  for (int32_t n = 0; n < kProbeInputs; ++n) timers[n] = Timers(n, n);
  return MakeProbeDacChannels(chip, kProbeOffsetSettle, timers, kProbeFifthMax, kProbeFifthMid);
}

void CreateDacs(uint8_t* base, int32_t revision) {
  DeleteDacs();
  g_pDacPorts = new sDacPorts(base);
  g_pDacs = new sKandorDacs({&g_pDacPorts->serialData, &g_pDacPorts->load, &g_pDacPorts->ad7846Data},
                            revision, g_pSelectFields ? &g_pSelectFields->dacStrobe : nullptr);
  // The range field is handed over before range 1 is selected, so the selection has a field to act
  // on. Without the control fields both steps are skipped.
  if (g_pControlFields != nullptr) {
    SetTestDacRangeLatch(&g_pControlFields->testDacRange);
    SelectTestDacRange(kandor_dacs::kBringUpTestDacRange);
  }
}

void DeleteDacs() {
  // The range switch lets go of its field only while the control fields exist, so the DACs should
  // be deleted before those fields are.
  if (g_pDacs != nullptr && g_pControlFields != nullptr) SetTestDacRangeLatch(nullptr);
  delete g_pDacs;
  g_pDacs = nullptr;
  // The ports go last because the channels hold pointers into them.
  delete g_pDacPorts;
  g_pDacPorts = nullptr;
}

// The chips stay the caller's and must outlive the DACs made here.
void CreateDrummelDacs(cDrummelTrigDacs* const chips[kChannels]) {
  DeleteDrummelDacs();
  g_pDrummelDacs = new sDrummelDacs(chips);
}

void DeleteDrummelDacs() {
  delete g_pDrummelDacs;
  g_pDrummelDacs = nullptr;
}

}  // namespace Kandor
