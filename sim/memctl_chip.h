// One simulated memory-controller chip behind a slot 2-5 window (4 KiB). The window keeps the
// chip's registers in host byte order: an 8-bit register at chip offset n sits at host byte
// n ^ 3, a 16-bit one at n ^ 2, a 32-bit one at n, and the second bank (chip offset + 2048)
// writes the same registers as the first. Plain registers read back what was written; the chip
// answers these itself:
//
//   327  ACQ_CTL        4 at power-on; 1 or 5 start the chip, 4 stops it (in either bank)
//   368  acq. status    0x40 while the chip's acquisition clock runs
//   516  slice latches  bit 2 (latch 3) ends the ready chain at this chip
//   518  jog acknowledge 0
//   523  clock state    3 (ADC clock enabled and running)
//   531  identity       device slot + 1 (read only); on the Kandor board the family's chip
//        index + 1 (SetIdentity)
//   87   coarse count   the last record's coarse register (sim/trigger_timing.h)
//   88, 90  interpolator short / long calibration results
//   92   trigger address  the last record's trigger sample (on the converters' path half the
//        address of the dump's last sample, which is odd)
//   336  post-trigger counter: written pattern-coded (each byte a window of the fixed pattern)
//   96, 100  channel 0 / 1 end address: the same as 92 as the driver reads it
//        (channel 1, the partner port, 32 samples on)
//   535  route A        1 with route B 0: the read-out DMA runs, synchronously; the reducer's
//        mode code (264) picks decimation, min/max pairs or high-resolution averages (each
//        average the interval's stored values summed, shifted by 265 and scaled by the read-out
//        pipe's scale code at 266)
//   49, 768  the fractional-delay filter (sim/memctl_delay_filter.h): bit 0x40 of 49 bypasses it
//        (so at power-on); else a decimated read-out (without a pattern, or of intervals of one)
//        passes the eight taps written at 768 + 2 tap, before the scaler
//   392-447 (port data) RAM-port transfers into a sparse overlay of the acquisition memory
//   1, 2  the input registers of ports 0 and 1: the converters hand their codes complemented,
//        and the port XORs them with its register (255 at power-on and every family's default:
//        upright; sim/tolvi_converter_pairs.h), as they stand at the read-out
//   508, 510  capture registers of ports 0 and 1 while both deliver test data (register 0's
//        bits 0x30 set: the ports give their bytes in registers 1 and 2 instead of the
//        converter's codes; see TestDataCode). A peak-detecting compressor (type code at 6)
//        stores each interval of test data as its smaller and its larger byte.
//
// Every access takes the shared acquisition's lock.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/device/mmio.h"
#include "sim/memctl_delay_filter.h"
#include "sim/sim_acquisition.h"

class cPrbsGen;
class cPrbsWalk;

namespace sim {

class cMemCtlChip final : public plat::mmio::RegisterModel {
 public:
  static constexpr uint32_t kWindowBytes = 0x1000;
  static constexpr uint32_t kSecondBank = 2048;
  // Chip offsets.
  static constexpr uint32_t kRegCompressorShift = 5;
  static constexpr uint32_t kRegCompressorType = 6;  // type code in bits 1-8
  static constexpr uint32_t kRegInterval = 8;
  static constexpr uint32_t kRegCompressorSeed0 = 20;
  static constexpr uint32_t kRegCompressorSeed1 = 24;
  static constexpr uint32_t kRegInputXor0 = 1;  // port 1's at 2
  static constexpr uint8_t kUprightXor = 255;
  static constexpr uint32_t kRegCapture0 = 508;
  static constexpr uint32_t kRegCapture1 = 510;
  static constexpr uint32_t kRegFilterControl = 49;
  static constexpr uint8_t kFilterBypass = 0x40;
  static constexpr uint8_t kFilterPowerOn = 0x4F;  // bypassed, interpolation ratio code 15 (1:1)
  static constexpr uint32_t kRamFilterTaps = 768;
  static constexpr uint32_t kRegGosControl = 51;
  static constexpr uint32_t kRegGain = 68;
  static constexpr uint32_t kRegOffset = 72;
  static constexpr uint32_t kRegHiLevel = 52;
  static constexpr uint32_t kRegLoLevel = 56;
  static constexpr uint32_t kRegHiOut = 60;
  static constexpr uint32_t kRegLoOut = 64;
  static constexpr uint32_t kRegCoarse = 87;
  static constexpr uint32_t kRegIcalShort = 88;
  static constexpr uint32_t kRegIcalLong = 90;
  static constexpr uint32_t kRegTriggerAddress = 92;
  static constexpr uint32_t kRegEndAddress0 = 96;
  static constexpr uint32_t kRegEndAddress1 = 100;
  static constexpr uint32_t kRegChannelSelect = 280;
  static constexpr uint8_t kChannelSelectBit = 0x20;
  static constexpr uint32_t kRegSliceDelay0 = 123;  // delay i > 0 at 125 + 2i
  static constexpr uint32_t kRegWriteSegment = 294;
  static constexpr uint32_t kRegReadSegment = 293;
  static constexpr uint32_t kRegModeCode = 264;
  static constexpr uint32_t kRegDitherSeed = 268;
  static constexpr uint32_t kRegDitherBias = 281;
  static constexpr uint32_t kRegPattern = 272;
  static constexpr uint32_t kRegReducerShift = 265;
  static constexpr uint32_t kRegReadoutScale = 266;
  static constexpr uint32_t kRegReducerInterval = 276;
  static constexpr uint32_t kRegDitherControl = 282;
  static constexpr uint32_t kRegReadoutStart = 288;
  static constexpr uint32_t kRegPortTiming = 296;
  static constexpr uint32_t kRegAcqCtl = 327;
  static constexpr uint32_t kRegTimeout = 332;
  static constexpr uint32_t kRegPostCounter = 336;
  static constexpr uint32_t kRegAcqStatus = 368;
  static constexpr uint32_t kRegPortStatus = 369;
  static constexpr uint32_t kRegPortControl = 384;
  static constexpr uint32_t kRegPortAddress = 388;
  static constexpr uint32_t kRegPortData = 392;  // 14 words
  static constexpr uint32_t kRegReadoutAt = 451;
  static constexpr uint32_t kRegDmaAddress = 452;
  static constexpr uint32_t kRegTransferCount = 460;
  static constexpr uint32_t kRegIcalPulse = 514;  // slice latch 8: a pulse down a calibration path
  static constexpr uint32_t kRegSliceLatches = 516;
  static constexpr uint32_t kRegJogAck = 518;
  static constexpr uint32_t kRegSysCtl = 519;
  static constexpr uint32_t kRegClockState = 523;
  static constexpr uint32_t kRegIdentity = 531;
  static constexpr uint32_t kRegRouteA = 535;
  static constexpr uint32_t kRegRouteB = 539;
  static constexpr uint32_t kRamCorrector0 = 1024;
  static constexpr uint16_t kIcalShort = 59;
  static constexpr uint16_t kIcalLong = 105;
  static constexpr uint32_t kCompletionWord = 0;  // anything but the instrument's marker

  // `chip` 0-3 (device slot chip + 2).
  cMemCtlChip(int32_t chip, cSimAcquisition& acq);
  ~cMemCtlChip() override;
  void SetIdentity(uint8_t id);
  // The inputs whose signals the chip stores: its own by default; a Kandor controller of a
  // channel pair stores the pair's first input on its port 0 and the second (`partner`, -1:
  // none) on port 1, each port-1 sample cSimAcquisition::kPortZeroLead addresses before the port-0
  // sample of its time; both end-address registers read port 0's trigger address (the
  // instrument takes the lead off port 1's), and port 0 is written from that lead on, where its
  // read-out may start. A read-out gives the port the reducer's channel select picks.
  void SetInput(int32_t input, int32_t partner = -1);

  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t offset) override;
  uint32_t Read32(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  void Write16(uint32_t offset, uint16_t value) override;
  void Write32(uint32_t offset, uint32_t value) override;

  // The 16-bit read-out value of the sample at `address` of the last record, as a read-out with
  // the chip's present settings gives it (tests build their reference from it). Lock held.
  int16_t SampleLocked(uint64_t address);
  // The stored ADC code at an address of the last record. Lock held.
  uint8_t CodeLocked(uint64_t address);
  // Data bits of the acquisition RAM that read 1 whatever was stored (a planted fault; 0: none).
  void SetStuckRamBits(uint8_t bits);
  // Data bits of the acquisition RAM that lose their charge (a planted fault; 0: none): once the
  // last record has been held longer than kRamHoldNs they read 0 (test data and RAM-port reads).
  void SetDecayingRamBits(uint8_t bits);
  static constexpr uint64_t kRamHoldNs = 50'000'000'000;
  // The board left alone for `ns` on its own clock, beyond the platform clock: the record the RAM
  // holds ages by it (the self test's persistence waits, which do not wait on a simulated board).
  void LetTimePass(uint64_t ns);
  // Byte address lines of the acquisition RAM that are shorted together (a planted fault; 0:
  // none): the lines act as one, high when any of them is, on every RAM-port access, so that
  // every address that sets one of them reaches the cell with all of them set, which holds what
  // the acquisition wrote there last.
  void SetShortedAddressLines(uint32_t lines);
  // The RAM cell a byte address reaches through the shorted lines.
  uint64_t RamCell(uint64_t address) const {
    return address & shortedLines_ ? address | shortedLines_ : address;
  }

 private:
  // Register value by chip offset (bank 1) and width in bytes.
  uint32_t Reg(uint32_t chipOffset, uint32_t width) const;
  void SetReg(uint32_t chipOffset, uint32_t width, uint32_t value);
  uint32_t Read(uint32_t host, uint32_t width);
  void Write(uint32_t host, uint32_t width, uint32_t value);
  void AfterWrite(uint32_t chipOffset, uint32_t width, uint32_t value);
  uint32_t PortData();
  void PortData(uint32_t value);
  // The read-out DMA; false when refused (logged).
  bool Readout();
  // The sample position within an interval of n that a pattern decimation takes at a state of
  // its generator.
  static uint32_t PatternPosition(uint32_t state, uint32_t n);
  bool RamCaptureOverride() const;
  // The test data: the port whose sample the compressor stored at an address; the code there
  // when that port delivers its test byte (false: the converter's code).
  uint32_t StoredPort(uint64_t address) const;
  bool TestDataCode(uint64_t address, uint8_t* out) const;
  // A byte as the RAM gives it back: the stuck bits set, the decayed ones cleared. Lock held.
  uint8_t RamByte(uint8_t stored) const;
  // Both ports deliver test data.
  bool TestDataActive() const;
  // The capture registers while the ports deliver test data.
  bool TestDataCapture(uint32_t chip, uint32_t width, uint32_t* out) const;
  // A read-out of test data, smaller value first in a min/max pair (false when the ports
  // deliver the converter's codes).
  bool TestDataReadout(uint64_t start, uint32_t count, uint32_t n, bool peak, int16_t* out);
  uint16_t RamCaptureSample(uint64_t index) const;
  // The compressor's type code.
  uint32_t CompressorTypeCode() const;
  // A high-resolution read-out: `count` averages of `n` addresses each from `start`.
  void AverageReadout(const cSimAcquisition::sSegment& s, uint64_t start, uint32_t count,
                      uint32_t n, int16_t* out);
  // The corrector's and the scaler's settings, read once for a read-out.
  struct sSamplePath {
    bool correctorPassThru = false;
    uint32_t ditherScaling = 0;
    int32_t ditherBias = 0;  // sample values every corrected sample carries
    bool scalerPassThru = false;
    int32_t hi = 0, lo = 0, hiOut = 0, loOut = 0, gain = 0, offset = 0;
    uint32_t shift = 0;
    bool operator==(const sSamplePath&) const = default;
  };
  sSamplePath SamplePath() const;
  // The finished sample of each code (its corrected value given) and dither value, by code
  // shifted by the dither scaling plus dither value: kept while the path and the corrector's
  // RAM stay the same (read-outs of one setting, record after record, share it).
  std::span<const int16_t> FinishedTable(const sSamplePath& p, const int32_t* corrected);
  // A stored code through the corrector, before the dither.
  int32_t Corrected(uint8_t code, const sSamplePath& p) const;
  // A corrected value, with the dither of generator state `ditherState`, through the scaler.
  static int16_t Finish(int32_t corrected, const sSamplePath& p, uint32_t ditherState);
  // A stored code through the corrector (with the dither of generator state `ditherState`) and
  // the scaler.
  int16_t Sample(uint8_t code, const sSamplePath& p, uint32_t ditherState) const;
  // The fractional-delay filter's taps, when a read-out passes it (not bypassed).
  std::optional<sDelayFilter> DelayFilter() const;
  // A decimated read-out of `count` samples `n` addresses apart from `start` through the filter:
  // each sample's neighbours at the same spacing, corrected and dithered, filtered and scaled.
  void FilteredReadout(const cSimAcquisition::sSegment& s, uint64_t start, uint32_t count,
                       uint32_t n, const sSamplePath& p, const sDelayFilter& filter, int16_t* out);
  // The corrected and dithered values (before the filter and the scaler) of `count` addresses
  // `n` apart, the first `first` (which may lie before the segment's start: the memory is a
  // ring). Lock held.
  void UnscaledAlong(const cSimAcquisition::sSegment& s, int64_t first, uint32_t n, size_t count,
                     const sSamplePath& p, const int32_t* corrected, cPrbsWalk* dither,
                     int32_t* out);
  // An address of the segment's ring (a negative one counts back from its end).
  static uint64_t RingAddress(const cSimAcquisition::sSegment& s, int64_t address);
  // The codes of `count` addresses `stride` apart from `first` (a record's addresses, below its
  // size), each the one CodeLocked gives; taken straight from the kept codes when they hold all
  // of them. Lock held.
  void CodesAlongLocked(const cSimAcquisition::sSegment& s, uint64_t first, uint32_t stride,
                        size_t count, uint8_t* out);
  // The kept codes of `count` addresses `stride` apart from `first` (-1: not asked yet), where
  // they are the codes the record holds; null when RAM-port words or test data stand in for
  // them or the cache does not reach all of them. Lock held.
  const int16_t* KeptCodesLocked(const cSimAcquisition::sSegment& s, uint64_t first,
                                 uint32_t stride, size_t count);
  // The stored codes at `n` addresses of the segment's record, each the one CodeLocked gives,
  // the sample source asked once for all of them. Lock held.
  void CodesLocked(const cSimAcquisition::sSegment& s, const uint64_t* addresses, size_t n,
                   uint8_t* out);
  // Drops the kept codes when the record or the source changed. Lock held.
  void ForgetStaleCodes(const cSimAcquisition::sSegment& s);
  // RAM-port words written before the segment's record are gone: the record overwrote them.
  void ForgetOverwrittenWords(const cSimAcquisition::sSegment& s);
  uint32_t DitherScaling() const;
  cPrbsGen& DitherGen() const;
  // The dither the scaling's low bits of a generator state give.
  static int32_t Dither(uint32_t scaling, uint32_t state);
  // The mean the dither adds, in sample values: its bias register (a signed count of 32nds of a
  // code) and twice its scaling (each step of the scaling adds a 16th of a code on average).
  static int32_t DitherBias(int32_t biasRegister, uint32_t scaling);
  static int32_t Scale(int32_t v, const sSamplePath& p);
  void Refuse(const char* what, uint64_t a, uint64_t b);

  int32_t chip_;
  uint32_t identity_ = static_cast<uint32_t>(chip_ + 3);
  int32_t input_ = chip_;
  int32_t partnerInput_ = -1;
  // The port a read-out gives: the partner's (true) when it is simulated and selected.
  bool PartnerSelected() const;
  // The input register of the port a read-out gives.
  uint8_t InputXor() const;
  cSimAcquisition& acq_;
  uint8_t bytes_[kWindowBytes / 2] = {};
  std::map<uint64_t, uint32_t> overlay_;  // RAM-port words by byte address
  // The record the memory held when the port wrote its words: a later record overwrites them.
  uint64_t overlayAcquisition_ = 0;
  uint32_t portAddress_ = 0;
  // A calibration pulse went down the interpolator's path since the last run code: its counts
  // are the ones the interpolator holds.
  bool icalPulsed_ = false;
  uint32_t dataAddress_ = 0, dataCount_ = 0;
  uint32_t completionAddress_ = 0;
  uint8_t stuckRamBits_ = 0;
  uint8_t decayingRamBits_ = 0;
  uint64_t passedNs_ = 0;       // the board's time let pass since record passedRecord_
  uint64_t passedRecord_ = 0;   // the count of completed records when it was let pass
  uint32_t shortedLines_ = 0;
  mutable std::unique_ptr<cPrbsGen> ditherGen_;
  // The codes the sample source gave for addresses of the last record, kept while the record and
  // the source stay the same (the acquisition memory holds them; read-outs of one record go
  // through the same addresses again and again). -1: not asked yet.
  struct sCodeCache {
    uint64_t source = 0;  // the acquisition's source serial
    bool partner = false;  // the port's codes
    uint8_t inputXor = cMemCtlChip::kUprightXor;  // the port's input register
    uint64_t stamp = 0;
    uint64_t acquisition = 0;
    uint64_t first = 0;  // the address of codes[0]
    uint64_t end = 0;    // past the last address asked (codes may hold slots beyond it)
    std::vector<int16_t> codes;
  };
  sCodeCache cache_;
  // The samples CodesLocked gathers for the sample source and their places, kept from call to
  // call: a block's samples (a quarter of a MiB) are more than an allocator hands out without
  // mapping fresh pages, and every read-out of a calibration's long records would map and unmap
  // them again.
  struct sGathered {
    std::vector<sSampleAt> at;
    std::vector<size_t> from;
  };
  sGathered gathered_;
  static constexpr uint32_t kCorrectorBytes = 2 * 256;  // a 16-bit word per converter code
  struct sFinishedTable {
    sSamplePath path;
    uint8_t corrector[kCorrectorBytes] = {};
    std::vector<int16_t> samples;
  };
  sFinishedTable finished_;
  // The cache's slot for an address, grown to hold it (null beyond kCodeCacheLimit addresses).
  int16_t* CachedCode(uint64_t address);
};

}  // namespace sim
