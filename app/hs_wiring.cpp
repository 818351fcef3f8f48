#include "app/hs_wiring.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "acquisition/acq_if.h"
#include "app/filter_wiring.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/hs_window_template.h"
#include "calibration/numeric/prbs_gen.h"
#include "core/instrument_info.h"
#include "display/signal_display.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/timebase.h"
#include "signals/hw_data_chips.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// The chips' 32-bit sequence generator; its tables are built once.
const cPrbsGen& Generator() {
  static const cPrbsGen generator;
  return generator;
}
uint32_t GeneratorPeriod() { return Generator().Mask(); }

// The register row of the memory controller's ADC clock state.
constexpr int32_t kClockStateRow = 180;

// Controls the layer reads.
constexpr int32_t kAcqMuxingSelection = 16;
constexpr int32_t kTimebaseJitterFree = 19;
constexpr int32_t kHsWiringTrigMode = 0;
constexpr int32_t kTrigSource = 7;
constexpr int32_t kSerialAnalysisGroup = 35;
constexpr int32_t kSerialAnalysisControl = 103;
// The analog channels, the HS layer's sources 0-3.
constexpr int32_t kHsWiringChannels = 4;

// The source's data come in on the second input of its chip: it is the second of the sources
// the family maps to that chip's slot.
bool SecondInput(int32_t source) {
  cQuillonChip* chip = g_pQuillonMgr ? g_pQuillonMgr->GetChipForSource(source) : nullptr;
  if (!chip) return false;
  int32_t served[2] = {-1, -1};
  return QuillonHwVars().SourcesOfSlot(chip->slot, served) == 2 && served[1] == source;
}

// One memory-controller slot as the HS layer and the hardware data strategy reach it: every
// call goes to the slot's live chip (hardware or simulated) at the time of the call.
class cAppHSChip final : public cHSChip, public cHwDataChip {
 public:
  explicit cAppHSChip(int32_t slot) : slot_(slot) {}
  cQuillonChip* Live() const { return g_pQuillonMgr ? g_pQuillonMgr->Live(slot_) : nullptr; }

  int32_t Slot() const override { return slot_; }
  int32_t Kind() const override { return Live() ? Live()->kind : 0; }
  int32_t PortMode() const override { return Live() ? Live()->portMode : 0; }
  void SetPortMode(int32_t mode) override {
    if (cQuillonChip* c = Live()) c->SetPortMode(mode);
  }
  // The compressor's input; the reducer's read-out channel is the read-out's own choice.
  void SetInputSelect(int32_t partner) override {
    if (cQuillonChip* c = Live()) c->compressor.SetInputSelect(partner);
  }
  // Simulated with the simulator up, or present and mapped.
  bool IsReadable() const override {
    return g_pQuillonMgr && Live() &&
           (g_pQuillonMgr->IsSimulated(slot_) || g_pQuillonMgr->IsHardwareUsable(slot_));
  }
  uint64_t MemorySize() const override {
    const uint64_t words = QuillonMemGeometry().words;
    return words ? words : cHSChip::MemorySize();
  }
  int32_t MemoryAddressBits() const override {
    return Live() ? Live()->acqMem.GetMaxSizeLog2() : cHSChip::MemoryAddressBits();
  }
  int32_t CounterUnit() const override { return Kind() == 3 ? 8 : 16; }
  double ClockFrequency() const override {
    const double rate = Live() ? Live()->compressor.OutputRate() : 0.0;
    return rate > 1.0 ? rate : cHSChip::ClockFrequency();
  }
  void SetMode(int32_t mode) override {
    cHSChip::SetMode(mode);
    if (cQuillonChip* c = Live()) c->compressor.SetType(mode);
  }
  void SetDecimationInterval(int32_t n) override {
    if (cQuillonChip* c = Live()) c->compressor.SetInterval(static_cast<uint32_t>(std::max(n, 1)));
  }
  void SetReducer(int32_t mode, int32_t interval) override {
    if (cQuillonChip* c = Live()) {
      c->reducer.SetDecimationMode(mode);
      c->reducer.SetInterval(static_cast<uint32_t>(std::max(interval, 1)));
      // A mode that walks a decimation pattern reads out only with a seed for it, and one
      // without only with none: a seed that the last read-out of another mode left is replaced.
      if (!c->reducer.IsSeedValid(c->reducer.pattern->Model().Seed()))
        c->reducer.LoadPattern(c->reducer.GetPatternSeed(), 0, 0);
    }
  }
  void EnableBlocks() override {
    if (cQuillonChip* c = Live()) {
      c->compressor.SetChannelEnable(1);
      c->acqMem.SetEnable(1);
    }
  }
  int32_t ChannelEnable() const override {
    return Live() ? static_cast<int32_t>(Live()->compressor.channelEnable->GetValue()) : 0;
  }
  void SetChannelEnable(int32_t on) override {
    if (cQuillonChip* c = Live()) c->compressor.SetChannelEnable(on);
  }
  // Applying a window: the compressor is the converter block whose setting is recomputed; the
  // timer block re-writes its time-out; the slice block's first three latches are the clock
  // latches.
  void ApplyConverter(bool recompute) override {
    if (cQuillonChip* c = Live(); c && recompute) c->compressor.SetInterval(c->compressor.Interval());
  }
  uint32_t PatternSeed() const override {
    return Live() ? static_cast<uint32_t>(Live()->reducer.GetPatternSeed()) : 0;
  }
  uint32_t SecondSeed(int32_t set) const override {
    return Live() ? Live()->compressor.GetSeed(set) : 0;
  }
  void RefreshTimer() override {
    if (cQuillonChip* c = Live()) c->timerBlock.SetTimeout(c->timerBlock.StoredTimeout());
  }
  void SetClockLatches(int32_t first, int32_t middle, int32_t third) override {
    cQuillonChip* c = Live();
    if (!c) return;
    const int32_t values[3] = {first, middle, third};
    for (int32_t i = 0; i < 3; ++i)
      if (values[i] >= 0)
        if (auto* latch = c->slice.Latch(i + 1)) latch->Write(static_cast<uint8_t>(values[i]));
  }
  // The chip's ADC clock state (3: enabled and running), its vertical dither amount (the linear
  // corrector's PRBS scaling, with the bias that centres it) and its reducer re-written from
  // what it holds.
  int32_t ClockState() const override {
    uint32_t v = 0;
    if (const cQuillonChip* c = Live(); c && c->regs) c->regs->ReadReg(kClockStateRow, &v);
    return static_cast<int32_t>(v & 3u);
  }
  void SetDitherAmount(uint8_t amount) override {
    if (cQuillonChip* c = Live()) c->linCor.SetPrbsScaling(amount);
  }
  void RefreshReducers() override {
    if (cQuillonChip* c = Live()) {
      const uint32_t n = c->reducer.GetSampleInterval();
      c->reducer.SetDecimationMode(c->reducer.Mode());
      c->reducer.SetInterval(n);
    }
  }
  void LoadDitherSeed(uint32_t seed) override {
    if (cQuillonChip* c = Live()) c->linCor.seed->Load(seed, 0);
  }
  void LoadPrbs(int32_t set, uint32_t seed, int32_t count) override {
    if (cQuillonChip* c = Live()) c->compressor.LoadPrbsSeed(set, seed, count);
  }
  void SetFineDelay(int32_t set, int32_t count) override {
    if (cQuillonChip* c = Live())
      c->compressor.delay[set ? 1 : 0]->Write(static_cast<uint32_t>(std::max(count, 0)));
  }
  void WriteTriggerDelayCounter(uint64_t v) override {
    cHSChip::WriteTriggerDelayCounter(v);
    if (cQuillonChip* c = Live())
      c->timerBlock.WriteCounter(0, static_cast<uint32_t>(v), static_cast<int32_t>(v >> 32 & 0xFF));
  }
  void SetRollEnable(int32_t on) override {
    if (cQuillonChip* c = Live()) c->acqMem.SetWriteSegmentOption(on);
  }
  void SetFilterBypass(bool on) override {
    if (cQuillonChip* c = Live()) c->recon.passThru->Write(on ? 1 : 0);
  }
  void WriteFilterTap(int32_t reg, int16_t value) override {
    if (cQuillonChip* c = Live()) c->recon.WriteCoef(static_cast<uint32_t>(reg), static_cast<uint16_t>(value));
  }
  void SetTimeout(double seconds) override {
    if (cQuillonChip* c = Live()) c->timerBlock.SetTimeout(seconds);
  }
  // The coarse counter is the timer block's cross-interpolator byte; the trigger and write
  // addresses are the end addresses of the chip's own and its partner's channel.
  int32_t ReadCoarse() const override { return Live() ? Live()->timerBlock.crossInterp->Read() : 0; }
  int32_t ReadTriggerAddress(bool partner) const override {
    return Live() ? static_cast<int32_t>(Live()->timerBlock.endAddress[partner ? 1 : 0]->Read()) : 0;
  }
  uint32_t ReadWriteAddress(bool partner) const override {
    return Live() ? Live()->timerBlock.endAddress[partner ? 1 : 0]->Read() : 0;
  }
  int32_t TimerResolution() const override {
    return Live() ? Live()->timerBlock.pow2->GetShadow() & 0x1F : 0;
  }
  int32_t CurrentSegment() const override {
    return Live() ? static_cast<int32_t>(Live()->acqMem.writeCount->GetShadow()) : 0;
  }
  int32_t ReadSegment() const override {
    return Live() ? static_cast<int32_t>(Live()->acqMem.readCount->GetShadow()) : 0;
  }
  void SetReadSegment(int32_t s) override {
    if (cQuillonChip* c = Live()) c->acqMem.readCount->Write(static_cast<uint32_t>(s));
  }
  void SetWriteSegment(int32_t s) override {
    if (cQuillonChip* c = Live()) c->acqMem.writeCount->Write(static_cast<uint32_t>(s));
  }
  int32_t SegmentCount() const override {
    return Live() ? static_cast<int32_t>(std::min<uint64_t>(Live()->acqMem.GetSegmentCount(0), 1u << 30)) : 1;
  }
  void SetSegmentSize(int32_t sizeCode) override {
    if (cQuillonChip* c = Live()) {
      c->acqMem.SetSizeLog2(0, sizeCode + 10 + (c->kind == kQuillonPairedChannel ? 1 : 0));
      c->acqMem.SetSizeLog2(1, sizeCode + 10);
    }
  }
  void SelectStoredReadout(bool partner) override {
    if (cQuillonChip* c = Live()) {
      c->reducer.channelSelect->Write(partner && c->reducer.IsChannelEnabled(1) ? 1 : 0);
      c->gos.passThru->Write(1);
    }
  }
  // A chip of the paired kind holds every other sample of its channel.
  bool Interleaved() const override {
    return Kind() == kQuillonPairedChannel || QuillonHwVars().PairedChipsInterleave();
  }
  bool ReadSamples(uint32_t start, uint32_t count, int16_t* dst) override {
    if (!dst || count == 0 || !IsReadable()) return false;
    const uint32_t bytes = (count + 1) / 2 * 4;
    std::unique_ptr<int16_t[]> scratch;
    // The read-out copies whole 32-bit words: an odd count needs one sample of room more.
    int16_t* target = dst;
    if (count & 1) {
      scratch = std::make_unique<int16_t[]>(count + 1);
      target = scratch.get();
    }
    char text[kQuillonTextSize] = {};
    if (!g_pQuillonUtil->ReadoutCopy(slot_, start, count, target, bytes, 0, text)) return false;
    if (scratch) std::copy(target, target + count, dst);
    return true;
  }

  // ---- the hardware data strategy's side
  int32_t PipelineDelay() const override { return Live() ? Live()->GetFilterDelay() : 0; }
  void SelectInputs(int32_t selector) override {
    if (cQuillonChip* c = Live()) {
      c->reducer.channelSelect->Write(selector ? 1 : 0);
      c->reducer.readoutAt->Write(1);
    }
    channel_ = selector ? 1 : 0;
  }
  void SetScalerBypass(bool on) override {
    if (cQuillonChip* c = Live()) c->gos.passThru->Write(on ? 1 : 0);
  }
  int32_t SetScalerRange(int32_t r) override {
    if (cQuillonChip* c = Live()) c->gos.scaling[channel_]->Write(static_cast<uint8_t>(r));
    return 1 << (2 * std::clamp(r, 0, 4));
  }
  void WriteScaler(int32_t gain, int32_t offset, int16_t clipLow, int16_t clipHigh, int16_t outLow,
                   int16_t outHigh) override {
    cQuillonChip* c = Live();
    if (!c) return;
    cQuillonGosBlock& g = c->gos;
    g.gain[channel_]->Write(static_cast<uint16_t>(gain));
    g.offset[channel_]->Write(static_cast<uint16_t>(offset));
    g.loLevel[channel_]->Write(static_cast<uint16_t>(clipLow));
    g.hiLevel[channel_]->Write(static_cast<uint16_t>(clipHigh));
    g.loOut[channel_]->Write(static_cast<uint16_t>(outLow));
    g.hiOut[channel_]->Write(static_cast<uint16_t>(outHigh));
  }
  // Seed 0 clears the pattern source: a reducer mode without a pattern wants none loaded.
  void ProgramReadout(int32_t, int32_t, int32_t start, uint32_t seed, int32_t advance) override {
    if (cQuillonChip* c = Live())
      c->reducer.LoadPattern(static_cast<int32_t>(seed), static_cast<uint32_t>(std::max(start, 0)),
                             static_cast<uint32_t>(std::max(advance, 0)));
  }
  // Both sequence registers run on the chip's 32-bit generator.
  uint32_t PrbsPeriod() const override { return GeneratorPeriod(); }
  uint32_t SecondSeedPeriod() const override { return GeneratorPeriod(); }
  void LoadSecondSeed(uint32_t seed, uint32_t advance) override {
    if (cQuillonChip* c = Live())
      c->compressor.LoadPrbsSeed(channel_, seed, static_cast<int32_t>(advance & 0x7FFFFFFF));
  }
  void SetHiResShift(int32_t shift) override {
    if (cQuillonChip* c = Live()) c->reducer.hiResShift->Write(static_cast<uint8_t>(shift));
  }
  void PatternBits(uint32_t seed, uint32_t advance, int32_t count, uint8_t* bits) override {
    cPrbsGen g = Generator();
    g.state = seed;
    cPrbsWalk walk(g, g.Advance(advance), 1);
    for (int32_t i = 0; i < count; ++i)
      bits[i] = static_cast<uint8_t>(walk.At(static_cast<uint32_t>(i)) & 1);
  }
  // The read segment's size in samples, as the read-out checks addresses against it.
  int64_t ReadSegmentWords() const override {
    const cQuillonChip* c = Live();
    if (!c) return 0;
    const int32_t log2 = c->acqMem.GetSegmentLog2(1);
    return log2 > 0 && log2 < 62 ? int64_t{1} << log2 : 0;
  }
  void SetReadSegmentWords(int64_t words) override {
    cQuillonChip* c = Live();
    if (!c || words <= 0) return;
    int32_t log2 = 0;
    while (log2 < 62 && (int64_t{1} << log2) < words) ++log2;
    c->acqMem.SetSizeLog2(1, log2);
  }
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    return address >= 0 && n > 0 &&
           ReadSamples(static_cast<uint32_t>(address), static_cast<uint32_t>(n), dst);
  }

 private:
  int32_t slot_;
  int32_t channel_ = 0;
};

// The slot objects the loops and the data strategy share; a slot without an installed live chip
// has none.
cAppHSChip* AppSlot(int32_t slot) {
  static cAppHSChip chips[cHSChipSet::kSlots] = {cAppHSChip(0), cAppHSChip(1), cAppHSChip(2),
                                                  cAppHSChip(3), cAppHSChip(4), cAppHSChip(5)};
  if (!g_pQuillonMgr || slot < 0 || slot >= cHSChipSet::kSlots) return nullptr;
  if (!g_pQuillonMgr->Installed().Test(slot) || !g_pQuillonMgr->Live(slot)) return nullptr;
  return &chips[slot];
}

cAppHSChip* AppSlotForSource(int32_t source) {
  cQuillonChip* c = g_pQuillonMgr ? g_pQuillonMgr->GetChipForSource(source) : nullptr;
  return c ? AppSlot(c->slot) : nullptr;
}

class cAppHSChipSet final : public cHSChipSet {
 public:
  cHSChip* Chip(int32_t slot) override { return AppSlot(slot); }
  cHSChip* ChipForSource(int32_t source) override { return AppSlotForSource(source); }
  int32_t Master() const override { return g_pQuillonMgr ? g_pQuillonMgr->Master() : 0; }
  bool DataOnPartner(int32_t source) const override { return SecondInput(source); }
  int32_t MuxingMode() const override { return QuillonHwVars().MuxingMode(); }
  int32_t PairMuxingMode() const override { return QuillonHwVars().GetMuxingMode(); }
  int32_t MergeOrder(int32_t slot) const override { return QuillonHwVars().MergeOrder(slot); }
  void SaveChipStates(int32_t selector) override { g_pQuillonUtil->SaveChipStates(selector); }
  void RestoreChipStates(int32_t selector) override { g_pQuillonUtil->RestoreChipStates(selector); }
};

class cAppHwDataNeighbours final : public cHwDataNeighbours {
 public:
  cHwDataChip* ChipForSource(int32_t source) override { return AppSlotForSource(source); }
  int32_t InputSelector(int32_t source) override { return SecondInput(source) ? 1 : 0; }
  // The odd chip of a pair holds the later sample of each pair: its words come second when the
  // halves merge, which is merge order 0 for it (as the loops merge their record reads).
  bool IsOddChip(const cHwDataChip* chip) override {
    const auto* c = dynamic_cast<const cAppHSChip*>(chip);
    return c && QuillonHwVars().MergeOrder(c->Slot()) == 0;
  }
  bool IsRollMode() override { return GetControlInt(kGroupDisplayConfig, kCfgRollMode) != 0; }
  sHwReconstruction Reconstruction(int32_t id) override { return ChannelReconstruction(id); }
  const int16_t* Reconstruct(int32_t id, const int16_t* in, int32_t n, int32_t interpolation) override {
    return ReconstructChannel(id, in, n, interpolation);
  }
  // The chips scale display fetches to the rows the signal's look-up table gives.
  bool DisplayScale(int32_t id, double* gain, double* offset, double* yA, double* yB) override {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    auto* d = s ? dynamic_cast<cAnalogSignalDisplay*>(s->GetDisplay()) : nullptr;
    if (d != nullptr && d->CodeScale(gain, offset, yA, yB)) return true;
    return cHwDataNeighbours::DisplayScale(id, gain, offset, yA, yB);
  }
};

class cAppHSNeighbours final : public cHSNeighbours {
 public:
  bool AnyMathFunctionOn() override {
    return GetControlInt(kGroupDisplayConfig, kCfgAnyFunctions) != 0;
  }
  int32_t SerialAnalysisControl() override {
    return GetControlInt(kSerialAnalysisGroup, kSerialAnalysisControl);
  }
  bool IsEdgeTrigger() override { return GetControlInt(kGroupTrigger, kHsWiringTrigMode) == 0; }
  int32_t TriggerSourceChannel() override {
    const int32_t s = GetControlInt(kGroupTrigger, kTrigSource);
    return s >= 0 && s <= 3 ? s : -1;
  }
  double MinSampleInterval() override {
    const double t = g_pAcqIF ? g_pAcqIF->GetMinSampleInterval() : 0.0;
    return t > 0 ? t : cHSNeighbours::MinSampleInterval();
  }
  // A channel's trigger-path delay is its total time offset: the acquisition's own time offset
  // of the channel and its effective skew (the probe's and the user's), so that every record
  // places a skewed channel where the skew puts it, not only the one shown when it changed.
  float PathDelay(int32_t source) override {
    return source >= 0 && source < kHsWiringChannels
               ? static_cast<float>(GetTotalTimeOffset(source))
               : 0.0f;
  }
  int32_t ModelId() override { return g_InstrumentInfo.GetModelId(); }
  int32_t MuxingSelection() override {
    return GetControlInt(kGroupAcquisition, kAcqMuxingSelection);
  }
  bool TriggerRefinementOn() override {
    return GetControlInt(kGroupTimebase, kTimebaseJitterFree) != 0;
  }
  // The edge trigger's level in its channel's record codes: the level (volts) through the
  // record's volts per code and its volts at code 0; 0 without a channel source or a scale.
  double TriggerLevelCode() override {
    const int32_t source = TriggerSourceChannel();
    const cScopeSignal* s = source >= 0 && g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
    if (s == nullptr) return 0.0;
    const double increment = s->GetVerticalIncrement(kContextIncomingCurrent);
    if (!(increment > 0)) return 0.0;
    const double level = GetControlDouble(ChannelGroup(source), kChLevel);
    return (level - s->GetVerticalOffset(kContextIncomingCurrent)) / increment;
  }
  // Only the falling slope searches down; rising and either search up.
  bool TriggerRising() override {
    const int32_t source = TriggerSourceChannel();
    return source < 0 || GetControlInt(ChannelGroup(source), kChSlope) != kSlopeFalling;
  }

 private:
  static constexpr int32_t kSlopeFalling = 0;
};

}  // namespace

void InstallHSContracts() {
  // The real-time loops of the HS layer fill the loop table the acquisition records take their
  // inner loops from (without them a record has no loop after its first trigger).
  InstallHSLoops();
  InstallHSChipSet(std::make_unique<cAppHSChipSet>());
  InstallHwDataNeighbours(std::make_unique<cAppHwDataNeighbours>());
  InstallHSNeighbours(std::make_unique<cAppHSNeighbours>());
  InstallFilterContracts();
}
