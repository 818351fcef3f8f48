#include "sim/memctl_chip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "calibration/numeric/prbs_gen.h"
#include "calibration/numeric/prbs_low_bytes.h"
#include "calibration/numeric/prbs_stream.h"
#include "platform/device/physical.h"
#include "platform/os/clock.h"
#include "sim/roll_ring.h"
#include "sim/sim_random.h"
#include "sim/tolvi_converter_pairs.h"

namespace sim {
namespace {

constexpr uint32_t kBankMask = cMemCtlChip::kSecondBank - 1;
constexpr uint8_t kReadyLatchBit = 0x04;
constexpr uint8_t kCodeIcal = 2;    // ACQ_CTL: an interpolator calibration run
constexpr uint8_t kCalLatchBit = 0x08;  // slice latch 14 (519): the long calibration path
constexpr uint8_t kIcalPulseBit = 0x01;  // slice latch 8 (514)
constexpr uint8_t kChipClockBit = 0x40;
constexpr uint64_t kPartnerNoiseKey = 0x9A27;  // the partner port's own noise
constexpr uint8_t kGosPassThru = 0x80;
constexpr uint8_t kCorrectorPassThru = 0x80;
constexpr uint8_t kDitherScaling = 0x0F;
// A 32nd of a converter code in corrected sample values: the correction table spreads the 256
// codes over 63456 values.
constexpr double kDitherBiasStep = 63456.0 / 256.0 / 32.0;
constexpr uint8_t kReadoutAtBit = 0x04;
// Register 0's bits that zero port 0 and port 1 (which then deliver their XOR bytes).
constexpr uint32_t kXorPort0Bit = 0x10, kXorPortBits = 0x30;
constexpr uint32_t kPortCommand = 0x7;
constexpr uint32_t kPortWrite = 4, kPortRead = 5;
constexpr uint32_t kPortDataWords = 14;
constexpr uint32_t kDecimateCode = 2, kPeakCode = 59, kPeakCodeAlt = 58;
constexpr uint32_t kHiResCode = 50, kHiResCodeAlt = 48;
// The compressor's type-code field, and the codes of its high-resolution and peak-detect types.
constexpr uint32_t kCompressorTypeMask = 0x1FE, kCompressorTypeShift = 1;
constexpr uint32_t kCompressorHiRes = 48, kCompressorPeak = 56, kCompressorPeakOverlap = 57;
// A high-resolution compressor stores each of its values in two addresses.
constexpr uint32_t kHiResValueBytes = 2;
// The read-out pipe's scale code: a 12-bit mantissa, and an exponent whose shift is 4 more.
constexpr uint32_t kScaleMantissa = 0xFFF, kScaleExponentShift = 12, kScaleExponentMask = 7;
constexpr uint32_t kScaleExtraShift = 4;
constexpr uint8_t kOverrideA = 0xAA, kOverrideB = 0x55;
constexpr uint32_t kTransferLimit = 0x0FFFFFFF;
// Addresses whose codes a chip keeps for its last record (2 bytes each).
constexpr uint64_t kCodeCacheLimit = uint64_t{1} << 21;
// Samples a read-out works out at a time.
constexpr uint32_t kReadoutBlock = 4096;
constexpr uint32_t kConverterCodes = 256;
// Samples a read-out must cover for the dither's bit stream (per dither value: its table) and for
// the table of finished samples (per entry) to pay.
constexpr uint64_t kStreamSamplesPerValue = 4;
// Spans of the dither generator's relation a read-out must cover for its bytes to pay (the first
// span comes from the bit stream).
constexpr uint64_t kRelationSpansPerReadout = 2;
constexpr uint64_t kFinishedSamplesPerEntry = 2;
// The patterns the RAM calibration expects per port at good taps (A), and past them (B).
constexpr uint32_t kPatternA[4] = {0x55AAAAAA, 0xAAAA5555, 0x555555AA, 0xAAAAAA55};
constexpr uint32_t kPatternB[4] = {0xAA555555, 0x5555AAAA, 0xAAAAAA55, 0x555555AA};
constexpr int32_t kFirstGoodTap = 3, kLastGoodTap = 9, kFirstLateTap = 14;

int32_t Signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

cMemCtlChip::cMemCtlChip(int32_t chip, cSimAcquisition& acq) : chip_(chip), acq_(acq) {
  SetReg(kRegAcqCtl, 1, 4);
  SetReg(kRegClockState, 1, 3);
  SetReg(kRegFilterControl, 1, kFilterPowerOn);
  SetReg(kRegIdentity, 1, identity_);
  for (uint32_t port = 0; port < 2; ++port) SetReg(kRegInputXor0 + port, 1, kUprightXor);
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  acq_.Chip(chip).present = true;
}

cMemCtlChip::~cMemCtlChip() = default;

void cMemCtlChip::SetInput(int32_t input, int32_t partner) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  input_ = input;
  partnerInput_ = partner;
  acq_.Chip(chip_).ports = partner >= 0 ? 2 : 1;
}

uint8_t cMemCtlChip::InputXor() const {
  return static_cast<uint8_t>(Reg(kRegInputXor0 + (PartnerSelected() ? 1 : 0), 1));
}

bool cMemCtlChip::PartnerSelected() const {
  return partnerInput_ >= 0 && (Reg(kRegChannelSelect, 1) & kChannelSelectBit) != 0;
}

void cMemCtlChip::SetIdentity(uint8_t id) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  identity_ = id;
  SetReg(kRegIdentity, 1, identity_);
}

uint32_t cMemCtlChip::Reg(uint32_t chipOffset, uint32_t width) const {
  const uint32_t host = width == 1 ? chipOffset ^ 3u : width == 2 ? chipOffset ^ 2u : chipOffset;
  uint32_t v = 0;
  if (host + width <= sizeof bytes_) std::memcpy(&v, bytes_ + host, width);
  return v;
}

void cMemCtlChip::SetReg(uint32_t chipOffset, uint32_t width, uint32_t value) {
  const uint32_t host = width == 1 ? chipOffset ^ 3u : width == 2 ? chipOffset ^ 2u : chipOffset;
  if (host + width <= sizeof bytes_) std::memcpy(bytes_ + host, &value, width);
}

uint32_t cMemCtlChip::Read(uint32_t host, uint32_t width) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  host &= kBankMask;
  const uint32_t chip = width == 1 ? host ^ 3u : width == 2 ? host ^ 2u : host;
  if (uint32_t v = 0; TestDataCapture(chip, width, &v)) return v;
  switch (chip) {
    case kRegJogAck: return 0;
    case kRegClockState: return 3;
    case kRegAcqStatus: return acq_.ChipClockRunning(chip_) ? kChipClockBit : 0;
    case kRegPortStatus: return 0;
    case kRegIcalShort:
    case kRegIcalLong:
      if (width == 2 && acq_.KandorInterpolator() && acq_.ChipCode(chip_) != kCodeIcal &&
          !icalPulsed_) {
        if (chip == kRegIcalShort) return sKandorInterp::kStart;
        return sKandorInterp::StopFor(acq_.Timing(), kIcalShort, kIcalLong);
      }
      if (width == 2) {
        const bool longPath = (Reg(kRegSysCtl, 1) & kCalLatchBit) != 0 || chip == kRegIcalLong;
        return longPath ? kIcalLong : kIcalShort;
      }
      break;
    case kRegCoarse:
      if (width == 1) return acq_.Segment(chip_).coarse;
      break;
    case kRegTriggerAddress:
    case kRegEndAddress0:
      if (width == 4) return static_cast<uint32_t>(acq_.Segment(chip_).AddressRegister());
      break;
    case kRegEndAddress1:
      // Port 1's register reads kPortZeroLead past its own trigger address, which the
      // instrument takes off: on a two-port chip, whose port 1 lies that lead before port 0, it
      // reads port 0's address.
      if (width == 4)
        return static_cast<uint32_t>(acq_.Segment(chip_).AddressRegister() +
                                     cSimAcquisition::kPortZeroLead - acq_.Chip(chip_).FirstAddress());
      break;
    default:
      if (width == 4 && chip >= kRegPortData && chip < kRegPortData + 4 * kPortDataWords)
        return PortData();
      break;
  }
  uint32_t v = 0;
  std::memcpy(&v, bytes_ + host, width);
  return v;
}

void cMemCtlChip::Write(uint32_t host, uint32_t width, uint32_t value) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  host &= kBankMask;
  const uint32_t chip = width == 1 ? host ^ 3u : width == 2 ? host ^ 2u : host;
  if (chip == kRegIdentity) return;  // read only
  if (width == 4 && chip >= kRegPortData && chip < kRegPortData + 4 * kPortDataWords) {
    PortData(value);
    return;
  }
  std::memcpy(bytes_ + host, &value, width);
  SetReg(kRegIdentity, 1, identity_);  // a wider write spares it
  AfterWrite(chip, width, value);
}

void cMemCtlChip::AfterWrite(uint32_t chip, uint32_t width, uint32_t value) {
  cSimAcquisition::sChipLink& link = acq_.Chip(chip_);
  switch (chip) {
    case kRegAcqCtl:
      if (width == 1) {
        icalPulsed_ = false;
        acq_.ChipControl(chip_, static_cast<uint8_t>(value));
      }
      break;
    case kRegIcalPulse:
      if (width == 1 && (value & kIcalPulseBit)) icalPulsed_ = true;
      break;
    case kRegSliceLatches:
      if (width == 1) acq_.SetReadyLatch(chip_, (value & kReadyLatchBit) != 0);
      break;
    case kRegInterval:
      if (width == 4) link.interval = value;
      break;
    case kRegTimeout:
      if (width == 4) link.timeout = value;
      break;
    case kRegPostCounter:
      // The driver writes its counters pattern-coded, byte by byte.
      if (width == 4) link.postCount = PrbsPatternUnmapWord(value);
      break;
    case kRegWriteSegment:
      if (width == 1) {
        link.writeLog2 = static_cast<int32_t>(value & 0x1F) + 10;
        link.roll = (value & kRollOption) != 0;
      }
      break;
    case kRegPortAddress:
      if (width == 4) portAddress_ = value;
      break;
    case kRegDmaAddress:
      if (width == 4) {
        if (Reg(kRegReadoutAt, 1) & kReadoutAtBit)
          completionAddress_ = value;
        else
          dataAddress_ = value;
      }
      break;
    case kRegTransferCount:
      if (width == 4 && (Reg(kRegReadoutAt, 1) & kReadoutAtBit) == 0) dataCount_ = value;
      break;
    case kRegRouteA:
      if (width == 1 && value == 1 && Reg(kRegRouteB, 1) == 0) Readout();
      break;
    default: break;
  }
}

// ---- the RAM port

uint32_t cMemCtlChip::PortData() {
  if ((Reg(kRegPortControl, 4) & kPortCommand) != kPortRead) return 0;
  ForgetOverwrittenWords(acq_.Segment(chip_));
  const uint64_t a = portAddress_;
  portAddress_ += 4;
  if (const auto it = overlay_.find(RamCell(a)); it != overlay_.end()) return it->second;
  uint32_t w = 0;
  for (uint32_t i = 0; i < 4; ++i)
    w |= uint32_t{RamByte(CodeLocked(RamCell(a + i)))} << (8 * i);
  return w;
}

void cMemCtlChip::PortData(uint32_t value) {
  if ((Reg(kRegPortControl, 4) & kPortCommand) != kPortWrite) return;
  const cSimAcquisition::sSegment& s = acq_.Segment(chip_);
  ForgetOverwrittenWords(s);
  overlayAcquisition_ = s.acquisition;
  overlay_[RamCell(portAddress_ & ~uint64_t{3})] = value;
  portAddress_ += 4;
}

// ---- samples

uint8_t cMemCtlChip::CodeLocked(uint64_t address) {
  uint8_t code = 0;
  CodesLocked(acq_.Segment(chip_), &address, 1, &code);
  return code;
}

int16_t* cMemCtlChip::CachedCode(uint64_t address) {
  std::vector<int16_t>& c = cache_.codes;
  if (c.empty()) cache_.first = cache_.end = address;
  const uint64_t first = std::min(cache_.first, address);
  const uint64_t end = std::max(cache_.end, address + 1);
  if (end - first > kCodeCacheLimit) return nullptr;
  if (first < cache_.first) {
    c.insert(c.begin(), cache_.first - first, int16_t{-1});
    if (c.size() > kCodeCacheLimit) c.resize(kCodeCacheLimit);
  }
  cache_.first = first;
  cache_.end = end;
  if (end - first > c.size()) {
    // A read-out asks for its addresses one after another: the slots grow ahead of them, by as
    // many as there are (-1, not asked yet), not one at a time.
    c.resize(std::min<uint64_t>(std::max<uint64_t>(end - first, 2 * c.size()), kCodeCacheLimit),
             int16_t{-1});
  }
  return &c[address - first];
}

void cMemCtlChip::ForgetOverwrittenWords(const cSimAcquisition::sSegment& s) {
  if (!overlay_.empty() && s.acquisition != overlayAcquisition_) overlay_.clear();
}

void cMemCtlChip::ForgetStaleCodes(const cSimAcquisition::sSegment& s) {
  ForgetOverwrittenWords(s);
  const uint64_t stamp = acq_.Source().Stamp();
  if (cache_.source != acq_.SourceSerial() || cache_.stamp != stamp ||
      cache_.acquisition != s.acquisition || cache_.partner != PartnerSelected() ||
      cache_.inputXor != InputXor()) {
    cache_.source = acq_.SourceSerial();
    cache_.partner = PartnerSelected();
    cache_.inputXor = InputXor();
    cache_.stamp = stamp;
    cache_.acquisition = s.acquisition;
    cache_.codes.clear();
  }
}

const int16_t* cMemCtlChip::KeptCodesLocked(const cSimAcquisition::sSegment& s, uint64_t first,
                                            uint32_t stride, size_t count) {
  ForgetStaleCodes(s);
  const std::vector<int16_t>& kept = cache_.codes;
  const uint64_t last = first + uint64_t{stride} * (count - 1);
  // Without RAM-port words or zeroed ports every kept code is the code (the record held it).
  if (count == 0 || s.rolling || !overlay_.empty() || (Reg(0, 1) & kXorPortBits) != 0 || last >= s.Size() ||
      first < cache_.first || last >= cache_.first + kept.size())
    return nullptr;
  return kept.data() + (first - cache_.first);
}

void cMemCtlChip::CodesAlongLocked(const cSimAcquisition::sSegment& s, uint64_t first,
                                   uint32_t stride, size_t count, uint8_t* out) {
  if (count == 0) return;
  if (const int16_t* from = KeptCodesLocked(s, first, stride, count)) {
    int32_t unknown = 0;  // negative when any code was not asked yet
    for (size_t i = 0; i < count; ++i) {
      const int16_t code = from[i * stride];
      unknown |= code;
      out[i] = static_cast<uint8_t>(code);
    }
    if (unknown >= 0) return;
  }
  std::vector<uint64_t> addresses(count);
  for (size_t i = 0; i < count; ++i) addresses[i] = first + uint64_t{stride} * i;
  CodesLocked(s, addresses.data(), count, out);
}

void cMemCtlChip::CodesLocked(const cSimAcquisition::sSegment& s, const uint64_t* addresses,
                              size_t n, uint8_t* out) {
  const cSampleSource& source = acq_.Source();
  ForgetStaleCodes(s);
  // The samples the source makes are gathered, asked for at once, and noised in place.
  std::vector<sSampleAt>& at = gathered_.at;
  std::vector<size_t>& from = gathered_.from;
  at.clear();
  from.clear();
  at.reserve(n);
  from.reserve(n);
  const uint32_t xorPorts = Reg(0, 1);
  // Port 1's sample of an address is port 0's sample kPortZeroLead addresses on.
  const bool partner = PartnerSelected();
  const uint64_t lead = partner ? cSimAcquisition::kPortZeroLead : 0;
  uint64_t wordAddress = UINT64_MAX;
  std::optional<uint32_t> word;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t address = addresses[i] & (s.Size() - 1);
    out[i] = 0;
    if (!overlay_.empty()) {
      // Consecutive addresses share their word: it is looked up once.
      if ((address & ~uint64_t{3}) != wordAddress) {
        wordAddress = address & ~uint64_t{3};
        const auto it = overlay_.find(wordAddress);
        word = it != overlay_.end() ? std::optional<uint32_t>(it->second) : std::nullopt;
      }
      if (word) {
        out[i] = static_cast<uint8_t>(*word >> (8 * (address & 3)));
        continue;
      }
    }
    // A port whose bits are zeroed delivers its XOR byte (the chip's test data).
    if ((xorPorts & kXorPortBits) != 0 && TestDataCode(address, &out[i])) continue;
    // Memory the record did not write (before a converter's dump) holds nothing.
    const uint64_t sampled = (address + lead) & (s.Size() - 1);
    if (!s.Holds(sampled)) continue;
    // A roll ring's addresses are written again: their codes are not kept.
    if (const int16_t* kept = s.rolling ? nullptr : CachedCode(address); kept && *kept >= 0) {
      out[i] = static_cast<uint8_t>(*kept);
      continue;
    }
    at.push_back(s.At(sampled));
    from.push_back(i);
  }
  if (at.empty()) return;
  std::vector<uint8_t> codes(at.size());
  const int32_t input = partner ? partnerInput_ : input_;
  source.Codes(input, at.data(), at.size(), codes.data());
  const int32_t amp = source.NoiseCodes();
  const uint8_t inputXor = InputXor();
  for (size_t k = 0; k < at.size(); ++k) {
    int32_t code = codes[k];
    if (amp > 0) {
      const uint64_t address = addresses[from[k]] & (s.Size() - 1);
      const uint64_t port = partner ? kPartnerNoiseKey : 0;
      const uint64_t key = Mix(Mix(Mix(s.acquisition) ^ static_cast<uint64_t>(chip_) ^ port) ^ address);
      code += static_cast<int32_t>(key % static_cast<uint64_t>(2 * amp + 1)) - amp;
    }
    out[from[k]] = StoredConverterCode(static_cast<uint8_t>(std::clamp(code, 0, 255)), inputXor);
    if (s.rolling) continue;
    if (int16_t* kept = CachedCode(addresses[from[k]] & (s.Size() - 1))) *kept = out[from[k]];
  }
}

uint32_t cMemCtlChip::DitherScaling() const { return Reg(kRegDitherControl, 1) & kDitherScaling; }

cPrbsGen& cMemCtlChip::DitherGen() const {
  // The generator's jump tables cost far more than a jump: built once per chip.
  if (!ditherGen_) ditherGen_ = std::make_unique<cPrbsGen>();
  return *ditherGen_;
}

// The generator's low `scaling` bits as a signed number: a generator that stands still at 0 (no
// seed) adds nothing.
int32_t cMemCtlChip::Dither(uint32_t scaling, uint32_t state) {
  if (scaling == 0) return 0;
  const uint32_t sign = 1u << (scaling - 1);
  const uint32_t bits = state & ((1u << scaling) - 1);
  return static_cast<int32_t>(bits ^ sign) - static_cast<int32_t>(sign);
}

int32_t cMemCtlChip::DitherBias(int32_t biasRegister, uint32_t scaling) {
  return static_cast<int32_t>(
      std::lround((biasRegister + 2 * static_cast<int32_t>(scaling)) * kDitherBiasStep));
}

cMemCtlChip::sSamplePath cMemCtlChip::SamplePath() const {
  sSamplePath p;
  p.correctorPassThru = (Reg(kRegDitherControl, 1) & kCorrectorPassThru) != 0;
  // The dither is added in the corrector: passed through, a code carries none.
  p.ditherScaling = p.correctorPassThru ? 0 : DitherScaling();
  p.ditherBias =
      DitherBias(static_cast<int8_t>(Reg(kRegDitherBias, 1)), p.ditherScaling);
  const uint32_t control = Reg(kRegGosControl, 1);
  p.scalerPassThru = (control & kGosPassThru) != 0;
  p.hi = Signed16(Reg(kRegHiLevel, 2));
  p.lo = Signed16(Reg(kRegLoLevel, 2));
  p.hiOut = Signed16(Reg(kRegHiOut, 2));
  p.loOut = Signed16(Reg(kRegLoOut, 2));
  p.gain = Signed16(Reg(kRegGain, 2));
  p.offset = Signed16(Reg(kRegOffset, 2));
  p.shift = 2 * std::min<uint32_t>((control >> 1) & 7u, 4u);
  return p;
}

int32_t cMemCtlChip::Scale(int32_t v, const sSamplePath& p) {
  if (p.scalerPassThru) return v;
  // The clip levels are input values: the low level is the input that scales to the low output,
  // the high level the one that scales to the high output. A negative gain puts the low level
  // above the high one.
  const bool rising = p.lo <= p.hi;
  if (rising ? v > p.hi : v < p.hi) return p.hiOut;
  if (rising ? v < p.lo : v > p.lo) return p.loOut;
  int64_t r = (int64_t{v} * p.gain) / 0x4000 + p.offset;
  r >>= p.shift;
  return static_cast<int32_t>(r);
}

int32_t cMemCtlChip::Corrected(uint8_t code, const sSamplePath& p) const {
  if (p.correctorPassThru) return Signed16(uint32_t{code} << 8);
  return Signed16(Reg(kRamCorrector0 + 2 * uint32_t{code}, 2)) + p.ditherBias;
}

int16_t cMemCtlChip::Finish(int32_t corrected, const sSamplePath& p, uint32_t ditherState) {
  const int32_t v = corrected + Dither(p.ditherScaling, ditherState);
  return static_cast<int16_t>(std::clamp(Scale(v, p), -32768, 32767));
}

int16_t cMemCtlChip::Sample(uint8_t code, const sSamplePath& p, uint32_t ditherState) const {
  return Finish(Corrected(code, p), p, ditherState);
}

int16_t cMemCtlChip::SampleLocked(uint64_t address) {
  // The dither of an address: the generator `address` steps on from the seed.
  cPrbsGen& gen = DitherGen();
  const sSamplePath p = SamplePath();
  const auto dither = [&](uint64_t a) {
    gen.state = Reg(kRegDitherSeed, 4);
    return p.ditherScaling ? gen.Advance(static_cast<uint32_t>(a)) : 0;
  };
  const std::optional<sDelayFilter> filter = DelayFilter();
  if (!filter) return Sample(CodeLocked(address), p, dither(address));
  // Through the filter: the sample's neighbours at the reducer's spacing.
  const cSimAcquisition::sSegment& s = acq_.Segment(chip_);
  const int64_t n = std::max<uint32_t>(Reg(kRegReducerInterval, 4), 1);
  int32_t in[sDelayFilter::kTaps];
  for (int32_t k = 0; k < sDelayFilter::kTaps; ++k) {
    const uint64_t a =
        RingAddress(s, static_cast<int64_t>(address) + (k - sDelayFilter::kOwnTap) * n);
    in[k] = Corrected(CodeLocked(a), p) + Dither(p.ditherScaling, dither(a));
  }
  int32_t v = 0;
  filter->Apply(in, 1, &v);
  return static_cast<int16_t>(std::clamp(Scale(v, p), -32768, 32767));
}

std::optional<sDelayFilter> cMemCtlChip::DelayFilter() const {
  static_assert(kRamFilterTaps + 2 * sDelayFilter::kTaps <= sizeof bytes_);
  if (Reg(kRegFilterControl, 1) & kFilterBypass) return std::nullopt;
  sDelayFilter f;
  for (int32_t k = 0; k < sDelayFilter::kTaps; ++k)
    f.taps[k] = Signed16(Reg(kRamFilterTaps + 2 * static_cast<uint32_t>(k), 2));
  return f;
}

uint64_t cMemCtlChip::RingAddress(const cSimAcquisition::sSegment& s, int64_t address) {
  const auto size = static_cast<int64_t>(s.Size());
  return static_cast<uint64_t>(((address % size) + size) % size);
}

void cMemCtlChip::UnscaledAlong(const cSimAcquisition::sSegment& s, int64_t first, uint32_t n,
                                size_t count, const sSamplePath& p, const int32_t* corrected,
                                cPrbsWalk* dither, int32_t* out) {
  if (count == 0) return;
  std::vector<uint8_t> codes(count);
  std::vector<uint32_t> states(count, 0);
  const int64_t last = first + int64_t{n} * static_cast<int64_t>(count - 1);
  if (first >= 0 && static_cast<uint64_t>(last) < s.Size()) {
    CodesAlongLocked(s, static_cast<uint64_t>(first), n, count, codes.data());
    if (dither) dither->Run(static_cast<uint32_t>(first), count, states.data());
  } else {
    // Across the ring's end (the filter's reach at a record's first or last samples).
    std::vector<uint64_t> addresses(count);
    for (size_t i = 0; i < count; ++i)
      addresses[i] = RingAddress(s, first + int64_t{n} * static_cast<int64_t>(i));
    CodesLocked(s, addresses.data(), count, codes.data());
    if (dither)
      for (size_t i = 0; i < count; ++i)
        states[i] = dither->At(static_cast<uint32_t>(addresses[i]));
  }
  for (size_t i = 0; i < count; ++i)
    out[i] = corrected[codes[i]] + Dither(p.ditherScaling, states[i]);
}

void cMemCtlChip::FilteredReadout(const cSimAcquisition::sSegment& s, uint64_t start,
                                  uint32_t count, uint32_t n, const sSamplePath& p,
                                  const sDelayFilter& filter, int16_t* out) {
  constexpr size_t kReach = sDelayFilter::kTaps - 1;
  int32_t corrected[kConverterCodes];
  for (uint32_t c = 0; c < kConverterCodes; ++c)
    corrected[c] = Corrected(static_cast<uint8_t>(c), p);
  std::optional<cPrbsWalk> dither;
  if (p.ditherScaling != 0) dither.emplace(DitherGen(), Reg(kRegDitherSeed, 4), n);
  // in[j] holds the value of sample first - kOwnTap + j; a block's last kReach values are the
  // next block's first.
  std::vector<int32_t> in(kReadoutBlock + kReach), filtered(kReadoutBlock);
  size_t held = 0;
  for (uint32_t first = 0; first < count; first += kReadoutBlock) {
    const size_t length = std::min<size_t>(count - first, kReadoutBlock);
    const int64_t from =
        static_cast<int64_t>(start) +
        (int64_t{first} - sDelayFilter::kOwnTap + static_cast<int64_t>(held)) * int64_t{n};
    UnscaledAlong(s, from, n, length + kReach - held, p, corrected, dither ? &*dither : nullptr,
                  in.data() + held);
    filter.Apply(in.data(), length, filtered.data());
    for (size_t i = 0; i < length; ++i)
      out[first + i] = static_cast<int16_t>(std::clamp(Scale(filtered[i], p), -32768, 32767));
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(length),
              in.begin() + static_cast<std::ptrdiff_t>(length + kReach), in.begin());
    held = kReach;
  }
}

bool cMemCtlChip::RamCaptureOverride() const {
  return (Reg(0, 1) & 0x30) == 0x30 && Reg(1, 1) == kOverrideA && Reg(2, 1) == kOverrideB;
}

uint16_t cMemCtlChip::RamCaptureSample(uint64_t k) const {
  // Sample k carries byte lane (k % 2) + 2 (k / 8) of port (k % 8) / 2; what the port reads
  // depends on its tap (coarse timing in the port-timing register, fine in slice delay 9 + port).
  const uint32_t port = static_cast<uint32_t>((k % 8) / 2);
  const uint32_t lane = static_cast<uint32_t>((k % 2) + 2 * ((k / 8) % 2));
  const uint32_t coarse = (Reg(kRegPortTiming, 1) >> (2 * port)) & 3u;
  const uint32_t fine = Reg(kRegSliceDelay0 + 2 + 2 * (9 + port), 1) & 7u;
  const int32_t tap = static_cast<int32_t>(8 * coarse + (fine + 4) % 8);
  uint32_t word = 0;
  if (tap >= kFirstGoodTap && tap <= kLastGoodTap) word = kPatternA[port];
  if (tap >= kFirstLateTap) word = kPatternB[port];
  return static_cast<uint16_t>(((word >> (8 * lane)) & 0xFF) << 8);
}

// ---- test data
//
// With both ports' bits zeroed the ports deliver the chip's two test-data bytes (registers 1 and
// 2) instead of the converter's codes. The compressor stores one input sample per interval: the
// first, or with a generator seed (either channel set's) the one at the generator's position,
// so the port a stored address came from follows the same pattern as a decimated record.

uint32_t cMemCtlChip::StoredPort(uint64_t address) const {
  const uint32_t n = std::max<uint32_t>(Reg(kRegInterval, 4), 1);
  if (n == 1) return static_cast<uint32_t>(address & 1);
  uint32_t seed = Reg(kRegCompressorSeed1, 4);
  if (seed == 0) seed = Reg(kRegCompressorSeed0, 4);
  uint64_t input = address * n;
  if (seed != 0) {
    cPrbsGen& gen = DitherGen();
    gen.state = seed;
    input += PatternPosition(gen.Advance(static_cast<uint32_t>(address)), n);
  }
  return static_cast<uint32_t>(input & 1);
}

uint32_t cMemCtlChip::CompressorTypeCode() const {
  return (Reg(kRegCompressorType, 2) & kCompressorTypeMask) >> kCompressorTypeShift;
}

bool cMemCtlChip::TestDataCode(uint64_t address, uint8_t* out) const {
  const uint32_t type = CompressorTypeCode();
  if ((type == kCompressorPeak || type == kCompressorPeakOverlap) && TestDataActive()) {
    // Each interval takes samples of both ports: its pair holds the smaller byte, then the
    // larger.
    const auto a = static_cast<uint8_t>(Reg(1, 1)), b = static_cast<uint8_t>(Reg(2, 1));
    *out = RamByte(address & 1 ? std::max(a, b) : std::min(a, b));
    return true;
  }
  const uint32_t port = StoredPort(address);
  if ((Reg(0, 1) & (kXorPort0Bit << port)) == 0) return false;
  *out = RamByte(static_cast<uint8_t>(Reg(1 + port, 1)));
  return true;
}

bool cMemCtlChip::TestDataActive() const { return (Reg(0, 1) & kXorPortBits) == kXorPortBits; }

bool cMemCtlChip::TestDataCapture(uint32_t chip, uint32_t width, uint32_t* out) const {
  if (!TestDataActive()) return false;
  // Each port's capture register: the largest code it delivered in the high byte, the smallest
  // in the low one (all equal for a constant).
  auto port = [&](uint32_t p) {
    const uint32_t code = (Reg(1 + p, 1) | stuckRamBits_) & 0xFFu;
    return code << 8 | code;
  };
  if (width == 2 && (chip == kRegCapture0 || chip == kRegCapture1)) {
    *out = port(chip == kRegCapture0 ? 0 : 1);
    return true;
  }
  if (width == 4 && chip == kRegCapture0) {
    *out = port(0) << 16 | port(1);
    return true;
  }
  return false;
}

bool cMemCtlChip::TestDataReadout(uint64_t start, uint32_t count, uint32_t n, bool peak,
                                  int16_t* out) {
  if (!TestDataActive()) return false;
  // Test data passes neither the corrector nor the scaler: each read-out word carries its byte
  // in the high byte, as the capture read-out does. An interval's extremes: the ports of its
  // first stored samples show both bytes when both occur (a port pattern repeats within a few
  // samples).
  constexpr uint32_t kLooked = 64;
  auto word = [&](uint64_t address) {
    uint8_t code = 0;
    TestDataCode(address, &code);
    return static_cast<uint16_t>(code << 8);
  };
  if (!peak) {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(word(start + uint64_t{i} * n));
    return true;
  }
  for (uint32_t k = 0; k + 1 < count; k += 2) {
    uint16_t hi = 0, lo = UINT16_MAX;
    const uint64_t first = start + uint64_t{k / 2} * n;
    for (uint32_t j = 0; j < std::min(n, kLooked); ++j) {
      const uint16_t v = word(first + j);
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    out[k] = static_cast<int16_t>(lo);
    out[k + 1] = static_cast<int16_t>(hi);
  }
  return true;
}

void cMemCtlChip::SetStuckRamBits(uint8_t bits) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  stuckRamBits_ = bits;
}

void cMemCtlChip::SetDecayingRamBits(uint8_t bits) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  decayingRamBits_ = bits;
}

void cMemCtlChip::LetTimePass(uint64_t ns) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  if (passedRecord_ != acq_.Completed()) {
    passedRecord_ = acq_.Completed();
    passedNs_ = 0;
  }
  passedNs_ += ns;
}

uint8_t cMemCtlChip::RamByte(uint8_t stored) const {
  uint8_t b = static_cast<uint8_t>(stored | stuckRamBits_);
  if (decayingRamBits_ == 0) return b;
  // The record has been held since its trigger on the platform clock, and longer by the time
  // the board was let alone since it completed.
  const uint64_t now = plat::clock::NowNs(), trigger = acq_.TriggerNs();
  uint64_t held = now > trigger ? now - trigger : 0;
  if (passedRecord_ == acq_.Completed()) held += passedNs_;
  if (held > kRamHoldNs) b = static_cast<uint8_t>(b & ~decayingRamBits_);
  return b;
}

void cMemCtlChip::SetShortedAddressLines(uint32_t lines) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  shortedLines_ = lines;
}

// ---- read-out

uint32_t cMemCtlChip::PatternPosition(uint32_t state, uint32_t n) {
  // The generator's low bits, within the smallest 2^k - 1 mask that covers n - 1; a value past
  // the interval keeps its lower half.
  uint32_t small = 0;
  while (small * 2 + 1 < n) small = small * 2 + 1;
  uint32_t v = state & (2 * small + 1);
  if (v >= n) v &= small;
  return v;
}

void cMemCtlChip::Refuse(const char* what, uint64_t a, uint64_t b) {
  char text[160];
  std::snprintf(text, sizeof text, "memory controller %d: read-out refused: %s (0x%llX, 0x%llX)",
                chip_ + 1, what, static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  acq_.Log().Write(text);
}

bool cMemCtlChip::Readout() {
  const cSimAcquisition::sSegment seg = acq_.Segment(chip_);
  const uint32_t count = dataCount_;
  const uint64_t start = Reg(kRegReadoutStart, 4);
  const uint32_t code = (Reg(kRegModeCode, 1) & 0xFC) >> 2;
  const uint32_t n = Reg(kRegReducerInterval, 4);
  // Decimation takes one sample of each interval: the first, or with a non-zero pattern register
  // the one at the position its generator gives for the interval.
  const bool decimate = code == kDecimateCode;
  const uint32_t pattern = Reg(kRegPattern, 4);
  const bool peak = code == kPeakCode || code == kPeakCodeAlt;
  const bool average = code == kHiResCode || code == kHiResCodeAlt;
  if (!seg.valid) {
    Refuse("no record", start, count);
    return false;
  }
  if (!decimate && !peak && !average) {
    Refuse("reducer mode not served", code, Reg(kRegPattern, 4));
    return false;
  }
  if (n == 0) {
    Refuse("reducer interval 0", start, count);
    return false;
  }
  const uint64_t readSize = uint64_t{1} << ((Reg(kRegReadSegment, 1) & 0x1F) + 10);
  const uint64_t size = std::min(readSize, seg.Size());
  const uint64_t span = peak ? uint64_t{n} * (count / 2) : uint64_t{n} * count;
  if (count == 0 || count > kTransferLimit || (peak && count % 2) || start >= size || span > size) {
    Refuse("count or start outside the segment", start, count);
    return false;
  }
  auto* out = static_cast<int16_t*>(plat::device::ResolvePhysical(dataAddress_, count * 2ull));
  if (out == nullptr) {
    Refuse("DMA address does not resolve", dataAddress_, count * 2ull);
    return false;
  }
  auto* done = static_cast<uint32_t*>(plat::device::ResolvePhysical(completionAddress_, 4));
  if (done == nullptr) {
    Refuse("completion address does not resolve", completionAddress_, 4);
    return false;
  }
  if (average) {
    AverageReadout(seg, start, count, n, out);
    *done = kCompletionWord;
    return true;
  }
  const bool capture = RamCaptureOverride();
  // (The capture patterns of the RAM calibration come by decimated read-outs only.)
  if (!(capture && decimate) && TestDataReadout(start, count, n, peak, out)) {
    *done = kCompletionWord;
    return true;
  }
  const sSamplePath path = SamplePath();
  // A decimated read-out of equally spaced samples passes the fractional-delay filter unless it
  // is bypassed.
  if (const std::optional<sDelayFilter> filter = DelayFilter();
      filter && decimate && !capture && (pattern == 0 || n == 1)) {
    FilteredReadout(seg, start, count, n, path, *filter, out);
    *done = kCompletionWord;
    return true;
  }
  // The dither walks along the addresses, which only grow: one sample of each interval, or every
  // sample of a peak read-out.
  const uint32_t ditherStride = decimate ? n : 1;
  const uint64_t samples = decimate ? count : span;
  const uint32_t ditherValues = 1u << path.ditherScaling;
  // A read-out of many spans of the generator's relation in consecutive samples takes the
  // dither's low bits as bytes that go on by the relation; one of consecutive or closely spaced
  // samples takes them from the generator's bit stream (whose table has a value per dither
  // value); else it walks along the generator's states.
  std::optional<cPrbsWalk> walk;
  std::optional<cPrbsLowBits> ditherBits;
  std::optional<cPrbsLowBytes> ditherBytes;
  if (path.ditherScaling != 0) {
    const uint32_t seed = Reg(kRegDitherSeed, 4);
    const auto bits = static_cast<int32_t>(path.ditherScaling);
    const sPrbsRelation* relation = FindPrbsRelation(DitherGen(), ditherStride);
    if (!(decimate && pattern) && relation &&
        samples >= kRelationSpansPerReadout * relation->terms[2] &&
        cPrbsLowBytes::Serves(DitherGen(), ditherStride, bits))
      ditherBytes.emplace(DitherGen(), seed, ditherStride, bits);
    else if (!(decimate && pattern) && samples >= kStreamSamplesPerValue * ditherValues &&
             cPrbsLowBits::Serves(DitherGen(), ditherStride, bits))
      ditherBits.emplace(DitherGen(), seed, ditherStride, bits);
    else
      walk.emplace(DitherGen(), seed, ditherStride);
  }
  // Each code's corrected value, read once for the read-out.
  int32_t corrected[kConverterCodes];
  for (uint32_t c = 0; c < kConverterCodes; ++c) corrected[c] = Corrected(static_cast<uint8_t>(c), path);
  // A long read-out looks each sample up by its code and its dither value.
  std::span<const int16_t> finished;
  if (!walk && samples >= kFinishedSamplesPerEntry * kConverterCodes * ditherValues)
    finished = FinishedTable(path, corrected);
  std::vector<uint8_t> codes(kReadoutBlock);
  std::vector<uint32_t> states(kReadoutBlock, 0);  // all 0 (no dither) without a generator
  std::vector<uint16_t> index(ditherBytes && !finished.empty() ? kReadoutBlock : 0);
  // The samples of `count` consecutive addresses from `at` looked up straight from the kept
  // codes, each with its dither byte (none: null); false when the cache does not hold them all.
  auto fromKept = [&](uint64_t at, size_t count, const uint8_t* dither, int16_t* into) {
    const int16_t* kept = KeptCodesLocked(seg, at, 1, count);
    if (kept == nullptr) return false;
    int32_t unknown = 0;  // negative when any code was not asked yet
    if (dither == nullptr) {
      for (size_t i = 0; i < count; ++i) unknown |= kept[i];
      if (unknown < 0) return false;
#pragma GCC unroll 8
      for (size_t i = 0; i < count; ++i) into[i] = finished[static_cast<uint16_t>(kept[i])];
      return true;
    }
    const uint32_t scaling = path.ditherScaling;
    for (size_t i = 0; i < count; ++i) {
      unknown |= kept[i];
      index[i] =
          static_cast<uint16_t>((uint32_t{static_cast<uint16_t>(kept[i])} << scaling) | dither[i]);
    }
    if (unknown < 0) return false;
#pragma GCC unroll 8
    for (size_t i = 0; i < count; ++i) into[i] = finished[index[i]];
    return true;
  };
  // The samples of `count` (up to a block) addresses `stride` apart from `first`; the dither
  // goes along them as they grow.
  auto along = [&](uint64_t first, uint32_t stride, size_t count, int16_t* into) {
    const uint64_t at = first & (seg.Size() - 1);
    if (ditherBytes) {
      // (Consecutive addresses: the relation is the one of stride 1.)
      const uint8_t* dither = ditherBytes->Run(static_cast<uint32_t>(first), count);
      if (!finished.empty() && fromKept(at, count, dither, into)) return;
      CodesAlongLocked(seg, at, stride, count, codes.data());
      const uint32_t scaling = path.ditherScaling;
      for (size_t i = 0; i < count; ++i)
        into[i] = finished.empty() ? Finish(corrected[codes[i]], path, dither[i])
                                   : finished[(uint32_t{codes[i]} << scaling) | dither[i]];
      return;
    }
    if (path.ditherScaling == 0 && !finished.empty() && stride == 1 &&
        fromKept(at, count, nullptr, into))
      return;
    CodesAlongLocked(seg, at, stride, count, codes.data());
    if (ditherBits && !finished.empty()) {
      // Each sample looked up as its dither bits come.
      const uint32_t scaling = path.ditherScaling;
      ditherBits->RunInto(static_cast<uint32_t>(first), count, [&](size_t i, uint32_t d) {
        into[i] = finished[(uint32_t{codes[i]} << scaling) | d];
      });
      return;
    }
    if (ditherBits) ditherBits->Run(static_cast<uint32_t>(first), count, states.data());
    if (walk) walk->Run(static_cast<uint32_t>(first), count, states.data());
    if (!finished.empty()) {
      const uint32_t scaling = path.ditherScaling;
      for (size_t i = 0; i < count; ++i)
        into[i] = finished[(uint32_t{codes[i]} << scaling) | states[i]];
      return;
    }
    for (size_t i = 0; i < count; ++i) into[i] = Finish(corrected[codes[i]], path, states[i]);
  };
  if (decimate) {
    // The pattern's generator steps once per interval, from the pattern register: a walk of
    // stride 1 (only when there is a pattern: its tables cost more than a short read-out).
    std::optional<cPrbsWalk> positions;
    if (pattern) positions.emplace(DitherGen(), pattern, 1);
    std::vector<uint64_t> addresses;
    for (uint32_t first = 0; first < count; first += kReadoutBlock) {
      const uint32_t last = std::min(count, first + kReadoutBlock);
      if (capture) {
        for (uint32_t i = first; i < last; ++i) out[i] = static_cast<int16_t>(RamCaptureSample(i));
        continue;
      }
      if (!pattern) {
        along(start + uint64_t{first} * n, n, last - first, out + first);
        continue;
      }
      addresses.clear();
      for (uint32_t i = first; i < last; ++i)
        addresses.push_back(start + uint64_t{i} * n + PatternPosition(positions->At(i), n));
      CodesLocked(seg, addresses.data(), addresses.size(), codes.data());
      for (uint32_t i = first; i < last; ++i) {
        const uint64_t address = addresses[i - first];
        out[i] = Finish(corrected[codes[i - first]], path,
                        walk ? walk->At(static_cast<uint32_t>(address)) : 0);
      }
    }
  } else {
    // Every sample of the intervals, a block at a time; an interval may span blocks. Each
    // interval gives a pair of words: raw words keep the smaller first and the larger second;
    // through the scaler (whose display gain turns the rows upside down) the larger comes first.
    const bool smallerFirst = path.scalerPassThru;
    std::vector<int16_t> block(kReadoutBlock);
    int16_t hi = INT16_MIN, lo = INT16_MAX;
    uint32_t taken = 0;  // samples of the interval so far
    int16_t* pair = out;
    for (uint64_t first = 0; first < span; first += kReadoutBlock) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(span - first, kReadoutBlock));
      along(start + first, 1, length, block.data());
      // The block by the stretches of its intervals, each stretch one plain (vector) reduction.
      for (size_t k = 0; k < length;) {
        const size_t take = std::min<size_t>(n - taken, length - k);
        for (const int16_t v : std::span<const int16_t>(block.data() + k, take)) {
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        k += take;
        taken += static_cast<uint32_t>(take);
        if (taken != n) continue;
        pair[0] = smallerFirst ? lo : hi;
        pair[1] = smallerFirst ? hi : lo;
        pair += 2;
        taken = 0;
        hi = INT16_MIN;
        lo = INT16_MAX;
      }
    }
  }
  *done = kCompletionWord;
  return true;
}

std::span<const int16_t> cMemCtlChip::FinishedTable(const sSamplePath& p,
                                                    const int32_t* corrected) {
  static_assert(kRamCorrector0 + kCorrectorBytes <= sizeof bytes_);
  const uint32_t ditherValues = 1u << p.ditherScaling;
  std::vector<int16_t>& table = finished_.samples;
  const uint8_t* corrector = bytes_ + kRamCorrector0;
  if (table.size() == size_t{kConverterCodes} * ditherValues && finished_.path == p &&
      std::memcmp(finished_.corrector, corrector, sizeof finished_.corrector) == 0)
    return table;
  finished_.path = p;
  std::memcpy(finished_.corrector, corrector, sizeof finished_.corrector);
  table = std::vector<int16_t>(size_t{kConverterCodes} * ditherValues);  // no larger one kept
  for (uint32_t c = 0; c < kConverterCodes; ++c)
    for (uint32_t d = 0; d < ditherValues; ++d)
      table[c * ditherValues + d] = Finish(corrected[c], p, d);
  return table;
}

void cMemCtlChip::AverageReadout(const cSimAcquisition::sSegment& s, uint64_t start, uint32_t count,
                                 uint32_t n, int16_t* out) {
  // Each average sums the interval's stored values, drops the reducer's high-resolution shift and
  // scales by the read-out pipe's code (mantissa m, exponent e: times m / 2^(e + 4)), which
  // brings the mean code into the high byte. A high-resolution compressor stores one value per
  // two addresses: the sum of its own interval's samples, shifted by its own shift (the RAM holds
  // the interval's code here, so that sum is the code times the interval).
  const bool hiResStore = CompressorTypeCode() == kCompressorHiRes;
  const uint32_t stride = hiResStore ? kHiResValueBytes : 1;
  const uint32_t values = std::max<uint32_t>(n / stride, 1);
  const uint32_t storeInterval = hiResStore ? std::max<uint32_t>(Reg(kRegInterval, 4), 1) : 1;
  const uint32_t storeShift = hiResStore ? Reg(kRegCompressorShift, 1) & 0x1F : 0;
  const uint32_t shift = Reg(kRegReducerShift, 1) & 0x3F;
  const uint32_t scale = Reg(kRegReadoutScale, 2);
  const uint64_t mantissa = scale & kScaleMantissa;
  const uint32_t exponent =
      ((scale >> kScaleExponentShift) & kScaleExponentMask) + kScaleExtraShift;
  // Test data passes neither the corrector nor the scaler; the signal's averages pass the scaler
  // as a passed-through corrector gives a code.
  const bool testData = TestDataActive();
  const sSamplePath path = SamplePath();
  std::vector<uint8_t> codes(values);
  for (uint32_t i = 0; i < count; ++i) {
    CodesAlongLocked(s, (start + uint64_t{i} * n) & (s.Size() - 1), stride, values, codes.data());
    uint64_t sum = 0;
    for (const uint8_t c : codes) sum += (uint64_t{c} * storeInterval) >> storeShift;
    const uint64_t y = std::min<uint64_t>(((sum >> shift) * mantissa) >> exponent, UINT16_MAX);
    const int32_t word = Signed16(static_cast<uint32_t>(y));
    out[i] = testData ? static_cast<int16_t>(word)
                      : static_cast<int16_t>(std::clamp(Scale(word, path), -32768, 32767));
  }
}

uint8_t cMemCtlChip::Read8(uint32_t o) { return static_cast<uint8_t>(Read(o, 1)); }
uint16_t cMemCtlChip::Read16(uint32_t o) { return static_cast<uint16_t>(Read(o, 2)); }
uint32_t cMemCtlChip::Read32(uint32_t o) { return Read(o, 4); }
void cMemCtlChip::Write8(uint32_t o, uint8_t v) { Write(o, 1, v); }
void cMemCtlChip::Write16(uint32_t o, uint16_t v) { Write(o, 2, v); }
void cMemCtlChip::Write32(uint32_t o, uint32_t v) { Write(o, 4, v); }

}  // namespace sim
