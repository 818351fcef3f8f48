#include "families/velmar/velmar_ostrel_mgr.h"

#include <algorithm>
#include <iterator>

#include "acquisition/shift_reg.h"
#include "families/velmar/velmar_cal_block.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace {
// The power field of a reset chip.
constexpr int32_t kResetPowerMode = 1;
// The timing fields compare on their low 9 bits.
constexpr uint32_t kTimingMask = 0x1FF;
}  // namespace

cOstrelChip* cVelmarOstrelMgr::CreateChip(
    int32_t n, int32_t /*spare*/, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
    cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
    cLatchBits<unsigned int>* ptest, sOstrelCalTable* /*tableA*/, sOstrelCalTable* /*tableB*/) {
  if (n >= 0 && n < kChips) {
    sentGainDacs_[n].clear();
    sentRadix_[n].clear();
  }
  return MakeChip(n, dataOut, addrOut, secondOut, toggle, bist, ptest,
                  std::make_unique<cOstrelIF>(n));
}

void cVelmarOstrelMgr::DeleteChips() {
  cOstrelMgr::DeleteChips();
  for (auto& v : sentGainDacs_) v.clear();
  for (auto& v : sentRadix_) v.clear();
}

void cVelmarOstrelMgr::SendChanged(cOstrelChip& chip, int32_t address, std::vector<uint8_t>& sent) {
  cOstrelShiftReg* chain = chip.GetChain(address);
  if (!chain) return;
  const uint8_t* image = chain->Image();
  if (sent.size() == chain->ImageBytes() && std::equal(sent.begin(), sent.end(), image)) return;
  chain->Send();
  sent.assign(image, image + chain->ImageBytes());
}

void cVelmarOstrelMgr::RestartAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
}

void cVelmarOstrelMgr::ResetChips() {
  for (int32_t n = 0; n < kChips; ++n)
    if (cOstrelChip* chip = GetChip(n)) chip->SetPowerMode(kResetPowerMode);
  ProgramAllChips();
}

uint32_t cVelmarOstrelMgr::RadixCoefficient(const float (&w)[12], float offset, int32_t g,
                                            int32_t j) {
  return OstrelRadixCoefficient(w, offset, g, j);
}

bool cVelmarOstrelMgr::ApplyCal(int32_t n, const sVelmarVertChanCal& cal) {
  cOstrelChip* chip = GetChip(n);
  if (!chip) return false;
  // The timing of both halves, shifted out and read back.
  for (int32_t half = 0; half < 2; ++half) {
    chip->SetPeak(half, static_cast<int32_t>(cal.peakingDac[half]));
    chip->SetThermalTail(half, static_cast<int32_t>(cal.thermalTail[half]));
    chip->SetTermAdj(half, static_cast<int32_t>(cal.termAdj[half]));
    chip->SetThermalOffset(half, 0);
  }
  chip->WriteRostelCtl();
  chip->ReadRostelCtl();
  bool timingOk = true;
  for (int32_t half = 0; half < 2; ++half)
    if ((static_cast<uint32_t>(chip->GetPeak(half)) & kTimingMask) !=
        (cal.peakingDac[half] & kTimingMask))
      timingOk = false;
  // Gain DACs and timing verniers.
  for (int32_t i = 0; i < cOstrelChip::kGlobalGainDacs; ++i)
    chip->SetGlobalGainDac(i, cal.globalGainDac[i]);
  chip->SetGainDacRep(cal.globalGainDacSingle);
  for (int32_t i = 0; i < cOstrelChip::kMajorTimes; ++i)
    chip->SetMajorTime(i, static_cast<int32_t>(cal.mainTimingVern[i]));
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    chip->SetSliceGainDac(s, cal.sliceDac[s][0]);
    chip->SetSliceOffsetDac(s, cal.sliceDac[s][1]);
    chip->SetMinorTime(s, static_cast<int32_t>(cal.minorTimingVern[s]));
  }
  // Radix coefficients from the slices' bit weights.
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    chip->Set12BitMode(s, cal.is12Bit);
    const sOstrelSliceWeights& w = cal.sliceWeights[s];
    for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
      for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
        chip->SetRadixCoef(s, g, j, RadixCoefficient(w.weight, w.offset, g, j));
  }
  SendChanged(*chip, kOstrelSamplCal, sentGainDacs_[n]);
  SendChanged(*chip, kOstrelRadixCoefs, sentRadix_[n]);
  if (cal.is12Bit != 0) RestartAdcClocks();
  return timingOk;
}

void cVelmarOstrelMgr::SetCalDefaults(sVelmarVertChanCal& cal, bool timing) {
  std::fill(std::begin(cal.globalGainDac), std::end(cal.globalGainDac), kDefaultGroupDac);
  cal.globalGainDacSingle = kDefaultGroupDac;
  for (auto& d : cal.sliceDac) {
    d[0] = kDefaultSliceGainDac;
    d[1] = kDefaultSliceOffsetDac;
  }
  cal.is12Bit = 0;
  for (sOstrelSliceWeights& w : cal.sliceWeights) {
    std::copy(kDefaultWeights, kDefaultWeights + 12, w.weight);
    w.offset = kDefaultWeights[12];
  }
  std::fill(std::begin(cal.mainTimingVern), std::end(cal.mainTimingVern), 0u);
  std::fill(std::begin(cal.minorTimingVern), std::end(cal.minorTimingVern), 0u);
  if (timing)
    for (int32_t half = 0; half < 2; ++half) {
      cal.peakingDac[half] = static_cast<uint32_t>(kDefaultTiming[0]);
      cal.thermalTail[half] = static_cast<uint32_t>(kDefaultTiming[1]);
      cal.termAdj[half] = static_cast<uint32_t>(kDefaultTiming[2]);
    }
  std::fill(std::begin(cal.bist), std::end(cal.bist), uint8_t{0});
}

}  // namespace Velmar
