/*
 * Models one chip as a set of serial shift chains with bit fields laid over them. The constructor
 * finds out which chain lengths the chip answers to, then makes the chains, then the fields. Field
 * setters work on a chain's image and the Write methods shift that image out; the Read methods
 * fetch it back for the getters. Writes to a field that is missing or does not fit its chain are
 * refused, counted and logged. The loop-back test serves both the probing here and the chain check
 * of the test report.
 */
#include "hardware/chips/ostrel/ostrel_chip.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "acquisition/shift_reg.h"
#include "calibration/numeric/prbs_gen.h"
#include "core/instrument_info.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace {

constexpr int32_t kMsbFirst = 1;
constexpr int32_t kRepeatedChainRepeat = 8;
constexpr int32_t kThermalFieldsBits = 12;
constexpr int32_t kRostelShortBits = 54;
constexpr int32_t kRostelLongBits = 66;
constexpr int32_t kVoltTestProbeLengths[] = {5, 6, 7};
constexpr int32_t kVoltTestLongBits = 6;
constexpr uint8_t kLoopBackPatterns[] = {0x00, 0xFF, 0x55, 0xAA, 0x66, 0x77};
// Each weight 0 to 7 occurs exactly once, which lets CreateFields fill every slot of ecc_.
// Position 4 of a run, for example, holds weight 6.
constexpr int32_t kCoefWeightAtPosition[cOstrelChip::kWeights] = {1, 0, 3, 2, 6, 4, 7, 5};
// One mode bit plus eight weights in each of four runs: 1 + 8 * (6 + 9 + 11 + 11) = 297.
constexpr int32_t kRadixGroupBits = 297;
// Offsets and widths of the four coefficient runs inside a slice's radix group.
constexpr int32_t kEccRunOffset[cOstrelChip::kCoefficients] = {1, 49, 121, 209};
// Width and offset go together: eight fields of 6 bits from 1 end at 49, eight of 9 end at 121,
// eight of 11 end at 209, and the last run ends at 297.
constexpr int32_t kEccRunWidth[cOstrelChip::kCoefficients] = {6, 9, 11, 11};
// Two done bits and two banks of 17 bits each.
constexpr int32_t kMemGroupBits = 36;
constexpr int32_t kBankBits = 17;

struct sChainDef {
  int32_t address;
  const char* name;
};
// In the order the chains are made.
constexpr sChainDef kChainDefs[] = {
    {kOstrelRostelCtl, "ROSTEL_CTL"},   {kOstrelSamplCal, "SAMPL_CAL"},
    {kOstrelRadixCoefs, "RADIX_COEFS"}, {kOstrelDecCtl, "DEC_CTL"},
    {kOstrelMemCtl, "MEM_CTL"},         {kOstrelReadout, "READOUT"},
    {kOstrelMemBist, "MEM_BIST"},       {kOstrelAcqCtl, "ACQ_CTL"},
    {kOstrelPwrCtl, "PWR_CTL"},         {kOstrelTestMode, "TEST_MODE"},
    {kOstrelVoltTest, "VOLT_TEST"},     {kOstrelDacTest, "DAC_TEST"},
    {kOstrelClkTest, "CLK_TEST"},       {kOstrelRsScan, "RS_SCAN"},
};

// Indexed by chain address; addresses without a chain stay 0. ROSTEL_CTL and VOLT_TEST hold their
// short lengths here, which the constructor replaces when probing finds the longer form.
std::array<int32_t, cOstrelChip::kChainSlots> DefaultLengths() {
  std::array<int32_t, cOstrelChip::kChainSlots> l{};
  l[kOstrelRostelCtl] = kRostelShortBits;
  // Major times take 120 bits, minor times 480, offset DACs 320 and gain DACs 400. The global
  // gains then run from 1320 up to 1340, where the 5 bits of kGainDacRep end the chain.
  l[kOstrelSamplCal] = 1345;
  l[kOstrelRadixCoefs] = cOstrelChip::kSlices * kRadixGroupBits;
  l[kOstrelDecCtl] = 154;
  l[kOstrelMemCtl] = 21;
  l[kOstrelAcqCtl] = 73;
  l[kOstrelReadout] = 560;
  l[kOstrelPwrCtl] = 60;
  l[kOstrelTestMode] = 62;
  l[kOstrelVoltTest] = 5;
  l[kOstrelDacTest] = 5;
  l[kOstrelClkTest] = 91;
  l[kOstrelMemBist] = 288;
  l[kOstrelRsScan] = 256;
  return l;
}

bool Repeats(int32_t address) {
  return address == kOstrelMemCtl || address == kOstrelAcqCtl || address == kOstrelReadout;
}

// Single fields at fixed places: {field, chain, start, width}.
struct sFixedField {
  eOstrelField field;
  int32_t address;
  int32_t start;
  int32_t width;
};
// The gaps are filled by the runs in CreateFields: DEC_CTL from bit 90 by ndecCode_ and TEST_MODE
// from bit 29 up to kNoStream at 61 by testPattern_. A new field must not overlap them.
constexpr sFixedField kFixedFields[] = {
    {eOstrelField::kGainDacRep, kOstrelSamplCal, 1340, 5},
    {eOstrelField::kEvenDec, kOstrelDecCtl, 0, 4},
    {eOstrelField::kOddDec, kOstrelDecCtl, 4, 4},
    {eOstrelField::kTwoChannels, kOstrelDecCtl, 8, 2},
    {eOstrelField::kShiftUp, kOstrelDecCtl, 10, 80},
    {eOstrelField::kNXdelay, kOstrelMemCtl, 0, 7},
    {eOstrelField::kNXsync, kOstrelMemCtl, 7, 7},
    {eOstrelField::kNdec, kOstrelMemCtl, 14, 7},
    {eOstrelField::kPostTrigDelay, kOstrelAcqCtl, 0, 32},
    {eOstrelField::kPostTrigDelayMsb, kOstrelAcqCtl, 32, 8},
    {eOstrelField::kReadoutStart, kOstrelAcqCtl, 40, 14},
    {eOstrelField::kReadoutNum, kOstrelAcqCtl, 54, 14},
    {eOstrelField::kStreamOnly, kOstrelAcqCtl, 68, 1},
    {eOstrelField::kNoDummy, kOstrelAcqCtl, 69, 1},
    {eOstrelField::kNoPingPong, kOstrelAcqCtl, 70, 1},
    {eOstrelField::kNoDump, kOstrelAcqCtl, 71, 1},
    {eOstrelField::kNoAcq, kOstrelAcqCtl, 72, 1},
    {eOstrelField::kDepowAdc, kOstrelPwrCtl, 0, 20},
    {eOstrelField::kDepowShck, kOstrelPwrCtl, 20, 20},
    {eOstrelField::kDepowVi, kOstrelPwrCtl, 40, 20},
    {eOstrelField::kRterm, kOstrelTestMode, 0, 3},
    {eOstrelField::kATestOut1, kOstrelTestMode, 3, 1},
    {eOstrelField::kATestOut0, kOstrelTestMode, 4, 1},
    {eOstrelField::kATestIn, kOstrelTestMode, 5, 1},
    {eOstrelField::kClampDetect, kOstrelTestMode, 6, 1},
    {eOstrelField::kExtGain, kOstrelTestMode, 7, 1},
    {eOstrelField::kMonGain, kOstrelTestMode, 8, 1},
    {eOstrelField::kOddTestPdSel, kOstrelTestMode, 9, 10},
    {eOstrelField::kEvenTestPdSel, kOstrelTestMode, 19, 10},
    {eOstrelField::kNoStream, kOstrelTestMode, 61, 1},
    {eOstrelField::kVoltageTest, kOstrelVoltTest, 0, 5},
    {eOstrelField::kTckSel1, kOstrelClkTest, 0, 10},
    {eOstrelField::kTckSel2, kOstrelClkTest, 10, 10},
    {eOstrelField::kTckLoad, kOstrelClkTest, 20, 10},
    {eOstrelField::kTckInvert, kOstrelClkTest, 30, 1},
    {eOstrelField::kTckEn1, kOstrelClkTest, 31, 1},
    {eOstrelField::kTckEn0, kOstrelClkTest, 32, 1},
    {eOstrelField::kDisDcc, kOstrelClkTest, 33, 1},
    {eOstrelField::kMonDll, kOstrelClkTest, 34, 1},
    {eOstrelField::kAbsTimeLate, kOstrelClkTest, 35, 7},
    {eOstrelField::kAbsTimeMid, kOstrelClkTest, 42, 7},
    {eOstrelField::kAbsTimeEarly, kOstrelClkTest, 49, 7},
    {eOstrelField::kDllInterp, kOstrelClkTest, 56, 5},
    {eOstrelField::kNdac, kOstrelClkTest, 61, 5},
    {eOstrelField::kNvdac, kOstrelClkTest, 66, 5},
    {eOstrelField::kNtdac, kOstrelClkTest, 71, 5},
    {eOstrelField::kPdac, kOstrelClkTest, 76, 5},
    {eOstrelField::kPvdac, kOstrelClkTest, 81, 5},
    {eOstrelField::kPtdac, kOstrelClkTest, 86, 5},
};

// The ROSTEL_CTL fields after the thermal offsets, from the layout's first bit f.
constexpr sFixedField kRostelFields[] = {
    {eOstrelField::kTermAdj1, kOstrelRostelCtl, 0, 8},
    {eOstrelField::kTermAdj0, kOstrelRostelCtl, 8, 8},
    {eOstrelField::kThermalTail1, kOstrelRostelCtl, 16, 9},
    {eOstrelField::kThermalTail0, kOstrelRostelCtl, 25, 9},
    {eOstrelField::kRostelMode, kOstrelRostelCtl, 34, 2},
    {eOstrelField::kPeak1, kOstrelRostelCtl, 36, 9},
    {eOstrelField::kPeak0, kOstrelRostelCtl, 45, 9},
};

size_t Index(eOstrelField f) { return static_cast<size_t>(f); }
bool InRange(int32_t i, int32_t n) { return i >= 0 && i < n; }
// Any `which` other than 1, even 2 or -1, picks the zero field; nothing is refused here.
eOstrelField Pick(int32_t which, eOstrelField one, eOstrelField zero) {
  return which == 1 ? one : zero;
}

}  // namespace

// A deque keeps each field where it was made, without a heap block of its own.
struct cOstrelChip::sFieldStore {
  std::deque<cShiftRegField> fields;
};

cOstrelChip::cOstrelChip(int32_t chipIndex, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                         cHWSerialOut* secondOut)
    : chipIndex_(chipIndex),
      dataOut_(dataOut),
      addrOut_(addrOut),
      secondOut_(secondOut),
      lengths_(DefaultLengths()),
      fields_(std::make_unique<sFieldStore>()) {
  EnsurePrbsPatternTable();  // the counter codes of the post-trigger count
  // This must come first, because it settles the two lengths the chains are made with. The fields
  // come last, because each one is bound to an existing chain and checked against its length.
  ProbeChainLengths();
  if (longVoltTest_) lengths_[kOstrelVoltTest] = kVoltTestLongBits;
  if (rostelLayout_ == kLayoutThermal) lengths_[kOstrelRostelCtl] = kRostelLongBits;
  CreateChains();
  CreateFields();
}

cOstrelChip::~cOstrelChip() = default;

// Makes both the lasting chains and the short-lived ones used for probing. Only RS_SCAN shifts its
// data through the second output; every chain sends its address through the same one.
std::unique_ptr<cOstrelShiftReg> cOstrelChip::MakeChain(int32_t address, int32_t length) const {
  cHWSerialOut* out = address == kOstrelRsScan ? secondOut_ : dataOut_;
  return std::make_unique<cOstrelShiftReg>(length, out, kMsbFirst, addrOut_,
                                           static_cast<uint32_t>(address), kAddressBits,
                                           Repeats(address) ? kRepeatedChainRepeat : 1);
}

// Tries candidate lengths by making a temporary chain of each and running the loop-back on it. The
// length that passes is taken as the chip's.
void cOstrelChip::ProbeChainLengths() {
  if (!g_InstrumentInfo.IsHwPresent(chipIndex_)) {
    // An absent chip is modelled with the longest chains.
    longVoltTest_ = true;
    rostelLayout_ = kLayoutThermal;
    return;
  }
  for (int32_t length : kVoltTestProbeLengths) {
    auto probe = MakeChain(kOstrelVoltTest, length);
    if (TestChain(*probe)) {
      // Only the first candidate, 5 bits, means the short chain. If none passes, the flag keeps
      // the value it had.
      longVoltTest_ = length != kVoltTestProbeLengths[0];
      break;
    }
  }
  // The chain is not tried at all on this model, and it keeps the short default length.
  if (g_InstrumentInfo.IsTolviModel()) {
    rostelLayout_ = kLayoutUnknown;
    return;
  }
  auto shortChain = MakeChain(kOstrelRostelCtl, kRostelShortBits);
  if (TestChain(*shortChain)) {
    rostelLayout_ = kLayoutShort;
    return;
  }
  shortChain.reset();
  auto longChain = MakeChain(kOstrelRostelCtl, kRostelLongBits);
  // When neither length passes, the layout is unknown and the chain is made with the short 54
  // bits, since only the thermal layout lengthens it.
  rostelLayout_ = TestChain(*longChain) ? kLayoutThermal : kLayoutUnknown;
}

// chains_ owns the chains and table_ finds them by address, so the raw pointers in the table last
// as long as chains_ keeps its entries.
void cOstrelChip::CreateChains() {
  for (const sChainDef& d : kChainDefs) {
    chains_.push_back(MakeChain(d.address, lengths_[d.address]));
    table_[d.address] = {chains_.back().get(), d.name};
  }
}

cShiftRegField* cOstrelChip::AddField(int32_t address, int32_t start, int32_t width) {
  cOstrelShiftReg* chain = table_[address].chain;
  // This address is kept in named_, in the runs and in unfit_, so fields may be appended to the
  // store but not erased or moved.
  cShiftRegField* f = &fields_->fields.emplace_back(*chain, start, width);
  // A field that runs past its chain is still made, but Write refuses it. In a chain of 62 bits, 5
  // bits from 58 would end at 63 and be listed.
  if (start + width > chain->Length()) unfit_.push_back(f);
  return f;
}

// Lays the fields end to end: from 90 with width 8, field 2 starts at 106. A count of 0 or less
// gives an empty run.
std::vector<cShiftRegField*> cOstrelChip::AddFieldRun(int32_t address, int32_t start, int32_t width,
                                                      int32_t count) {
  std::vector<cShiftRegField*> run;
  run.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t k = 0; k < count; ++k) run.push_back(AddField(address, start + k * width, width));
  return run;
}

// Every lookup vector is filled by logical index, such as the slice, while the positions follow
// the order of the chain. Setters and getters can then ignore the chain's order.
void cOstrelChip::CreateFields() {
  rsScan_ = AddFieldRun(kOstrelRsScan, 0, 8, kRsScanBytes);

  if (!g_InstrumentInfo.IsTolviModel()) {
    int32_t f = 0;
    // The thermal layout puts two 6-bit fields in front and moves the rest up by 12. kPeak0 goes
    // from 45 to 57 and ends at 66, the long chain's length, instead of 54.
    if (rostelLayout_ >= kLayoutThermal) {
      named_[Index(eOstrelField::kThermOfs1)] = AddField(kOstrelRostelCtl, 0, 6);
      named_[Index(eOstrelField::kThermOfs0)] = AddField(kOstrelRostelCtl, 6, 6);
      f = kThermalFieldsBits;
    }
    for (const sFixedField& r : kRostelFields)
      named_[Index(r.field)] = AddField(r.address, f + r.start, r.width);
  }
  for (const sFixedField& d : kFixedFields)
    named_[Index(d.field)] = AddField(d.address, d.start, d.width);

  ndecCode_ = AddFieldRun(kOstrelDecCtl, 90, 8, kNdecCodes);
  readoutOrder_ = AddFieldRun(kOstrelReadout, 0, 7, kSlices);

  ptestDone_.resize(kMemGroups);
  bistDone_.resize(kMemGroups);
  badSram_.resize(kMemGroups * 2);
  for (int32_t i = 0; i < kMemGroups; ++i) {
    const int32_t base = kMemGroupBits * i;  // chain group i = memory group 7 - i
    // Chain group 1, for example, has its ptest flag at bit 36, its bist flag at 37, bank 0 at 38
    // to 54 and bank 1 at 55 to 71.
    ptestDone_[i] = AddField(kOstrelMemBist, base, 1);
    bistDone_[i] = AddField(kOstrelMemBist, base + 1, 1);
    badSram_[i * 2] = AddField(kOstrelMemBist, base + 2, kBankBits);
    badSram_[i * 2 + 1] = AddField(kOstrelMemBist, base + 2 + kBankBits, kBankBits);
  }

  testPattern_ = AddFieldRun(kOstrelTestMode, 29, 2, kTestPatternRows * kTestPatternGroups);

  majorTime_.resize(kMajorTimes);
  for (int32_t k = 0; k < kMajorTimes; ++k) {
    // The odd entries come first, falling from 19 to 1, then the even ones from 18 to 0.
    const int32_t entry = k < 10 ? 19 - 2 * k : 38 - 2 * k;
    majorTime_[entry] = AddField(kOstrelSamplCal, 6 * k, 6);
  }
  minorTime_.resize(kSlices);
  offsetDac_.resize(kSlices);
  gainDac_.resize(kSlices);
  mode12_.resize(kSlices);
  ecc_.resize(kSlices * kCoefficients * kWeights);
  for (int32_t i = 0; i < kSlices; ++i) {
    const int32_t s = SliceAtChainPosition(i);
    minorTime_[s] = AddField(kOstrelSamplCal, 120 + 6 * i, 6);
    offsetDac_[s] = AddField(kOstrelSamplCal, 600 + 4 * i, 4);
    gainDac_[s] = AddField(kOstrelSamplCal, 920 + 5 * i, 5);
    const int32_t group = kRadixGroupBits * i;
    mode12_[s] = AddField(kOstrelRadixCoefs, group, 1);
    for (int32_t c = 0; c < kCoefficients; ++c) {
      for (int32_t k = 0; k < kWeights; ++k) {
        const int32_t w = kCoefWeightAtPosition[k];
        // Within a slice's group, coefficient 1 at position 4 starts at 49 + 4 * 9 = 85 and
        // belongs to weight 6. The index expression must stay the same as the one in EccIndex.
        ecc_[(s * kCoefficients + c) * kWeights + w] = AddField(
            kOstrelRadixCoefs, group + kEccRunOffset[c] + k * kEccRunWidth[c], kEccRunWidth[c]);
      }
    }
  }
  globalGain_.resize(kGlobalGainDacs);
  // The global gains lie in reverse: the highest index starts at 1320 and index 0 comes last.
  for (int32_t g = 0; g < kGlobalGainDacs; ++g)
    globalGain_[g] = AddField(kOstrelSamplCal, 1320 + 5 * (kGlobalGainDacs - 1 - g), 5);
}

// ---- chain table and orders

cOstrelChip::sChainEntry cOstrelChip::GetChainEntry(int32_t address) const {
  return InRange(address, kChainSlots) ? table_[address] : sChainEntry{};
}

int32_t cOstrelChip::SliceAtChainPosition(int32_t i) {
  if (!InRange(i, kSlices)) return -1;
  // Neighbouring positions lie 20 slices apart, each further four move by 2, and the second half
  // of the chain by 1. Positions 0, 1, 4 and 40 hold slices 79, 59, 77 and 78, and position 79
  // holds slice 0.
  return kSlices - 1 - (20 * (i % 4) + 2 * ((i % 40) / 4) + i / 40);
}

// Inverts SliceAtChainPosition by search, which works because each slice occurs at one position.
// Returns -1 for a slice outside the range.
int32_t cOstrelChip::ChainPositionOfSlice(int32_t slice) {
  for (int32_t i = 0; i < kSlices; ++i)
    if (SliceAtChainPosition(i) == slice) return i;
  return -1;
}

int32_t cOstrelChip::CoefIndexAtPosition(int32_t k) {
  return InRange(k, kWeights) ? kCoefWeightAtPosition[k] : -1;
}

uint32_t cOstrelChip::LfsrCode32(uint32_t count) { return PrbsPatternMapWord(count); }

// ---- sends

void cOstrelChip::Send(int32_t address) {
  // An address without a chain is passed over silently and does not count as a refusal.
  if (cOstrelShiftReg* c = GetChain(address)) c->Send();
}

void cOstrelChip::Receive(int32_t address) {
  if (cOstrelShiftReg* c = GetChain(address)) c->Receive();
}

void cOstrelChip::RestartAdcClocks() {
  // The call names no chip, so it acts through the manager as a whole. Without a manager nothing
  // happens.
  if (g_pOstrelMgr) g_pOstrelMgr->RestartAdcClocks();
}

void cOstrelChip::WriteRostelCtl() { Send(kOstrelRostelCtl); }
void cOstrelChip::ReadRostelCtl() { Receive(kOstrelRostelCtl); }
void cOstrelChip::WriteSamplCal() { Send(kOstrelSamplCal); }
void cOstrelChip::WriteRadixCoefs() { Send(kOstrelRadixCoefs); }
void cOstrelChip::WriteDecCtl() { Send(kOstrelDecCtl); }
void cOstrelChip::ReadDecCtl() { Receive(kOstrelDecCtl); }
// Like WriteClkTest, this restarts the ADC clocks, and only after the new settings have been
// shifted out. Sending the chain through Send alone would leave that step out.
void cOstrelChip::WriteMemCtl() {
  Send(kOstrelMemCtl);
  RestartAdcClocks();
}
void cOstrelChip::ReadMemCtl() { Receive(kOstrelMemCtl); }
void cOstrelChip::WriteReadout() { Send(kOstrelReadout); }
void cOstrelChip::WriteAcqCtl() { Send(kOstrelAcqCtl); }
void cOstrelChip::ReadAcqCtl() { Receive(kOstrelAcqCtl); }
void cOstrelChip::WriteTestMode() { Send(kOstrelTestMode); }
void cOstrelChip::ReadTestMode() { Receive(kOstrelTestMode); }
void cOstrelChip::WriteClkTest() {
  Send(kOstrelClkTest);
  RestartAdcClocks();
}
void cOstrelChip::ReadMemBist() { Receive(kOstrelMemBist); }

// Sends at once, unlike the plain field setters, so MeasureTestPoint only has to wait afterwards.
void cOstrelChip::SetVoltageTest(int32_t value) {
  SetField(eOstrelField::kVoltageTest, static_cast<uint32_t>(value) & 0xFFu);
  Send(kOstrelVoltTest);
}

int32_t cOstrelChip::ReadVoltageTest() {
  Receive(kOstrelVoltTest);
  return GetFieldSigned(eOstrelField::kVoltageTest);
}

// Fills the whole chain from one byte, with no field in between. This needs a chain of at most 8
// bits; its length here is 5.
void cOstrelChip::SetDacTest(int32_t value) {
  cOstrelShiftReg* c = GetChain(kOstrelDacTest);
  const uint8_t bits = static_cast<uint8_t>(value);
  c->SetBits(0, &bits, c->Length());
  c->Send();
}

int32_t cOstrelChip::GetDacTest() const {
  const cOstrelShiftReg* c = GetChain(kOstrelDacTest);
  uint8_t bits = 0;
  c->GetBits(0, &bits, c->Length());
  return bits;
}

// ---- fields

bool cOstrelChip::Refuse(const char* what) {
  // Counting first also keeps the division loop below finite, since it would not end for a count
  // of 0.
  ++refused_;
  // The first refusal, then every tenfold count: a caller in a loop cannot flood the log.
  uint64_t n = refused_;
  while (n % 10 == 0) n /= 10;
  // Dividing out the tens leaves 1 only for a power of ten: 100 is logged, while 20 stops at 2 and
  // is not.
  if (n == 1)
    std::fprintf(stderr, "Ostrel chip %d: %s refused: outside its chain or range (%llu so far)\n",
                 chipIndex_, what, static_cast<unsigned long long>(refused_));
  // The fixed result lets a setter return the refusal directly as its own failure.
  return false;
}

// The gate for field writes. A null pointer stands for a field that was never made or an index
// that At rejected, and the unfit_ search stops writes past the end of a chain.
bool cOstrelChip::Write(cShiftRegField* field, uint32_t value, const char* what) {
  if (!field || std::find(unfit_.begin(), unfit_.end(), field) != unfit_.end()) return Refuse(what);
  field->Write(value);
  return true;
}

cShiftRegField* cOstrelChip::At(const std::vector<cShiftRegField*>& run, int32_t i) {
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // one. The -1 of EccIndex ends here as null.
  return i >= 0 && static_cast<size_t>(i) < run.size() ? run[i] : nullptr;
}

const cShiftRegField* cOstrelChip::Field(eOstrelField f) const {
  // An entry can be null for a field this chip lacks, such as the ROSTEL_CTL fields on a Tolvi
  // model, so callers test the result.
  return Index(f) < named_.size() ? named_[Index(f)] : nullptr;
}

bool cOstrelChip::SetField(eOstrelField f, uint32_t value) {
  if (Index(f) >= named_.size()) return Refuse("unknown field");
  return Write(named_[Index(f)], value, "field");
}

uint32_t cOstrelChip::GetField(eOstrelField f) const {
  const cShiftRegField* field = Field(f);
  return field ? field->GetValue() : 0;
}

int32_t cOstrelChip::GetFieldSigned(eOstrelField f) const {
  const cShiftRegField* field = Field(f);
  return field ? field->GetSigned() : 0;
}

namespace {
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t Signed(const cShiftRegField* f) { return f ? f->GetSigned() : 0; }
uint32_t Unsigned(const cShiftRegField* f) { return f ? f->GetValue() : 0; }
}  // namespace

bool cOstrelChip::SetPeak(int32_t which, int32_t value) {
  return SetField(Pick(which, eOstrelField::kPeak1, eOstrelField::kPeak0), U(value));
}
int32_t cOstrelChip::GetPeak(int32_t which) const {
  return GetFieldSigned(Pick(which, eOstrelField::kPeak1, eOstrelField::kPeak0));
}
bool cOstrelChip::SetThermalTail(int32_t which, int32_t value) {
  return SetField(Pick(which, eOstrelField::kThermalTail1, eOstrelField::kThermalTail0), U(value));
}
int32_t cOstrelChip::GetThermalTail(int32_t which) const {
  return GetFieldSigned(Pick(which, eOstrelField::kThermalTail1, eOstrelField::kThermalTail0));
}
bool cOstrelChip::SetTermAdj(int32_t which, int32_t value) {
  return SetField(Pick(which, eOstrelField::kTermAdj1, eOstrelField::kTermAdj0), U(value));
}
int32_t cOstrelChip::GetTermAdj(int32_t which) const {
  return GetFieldSigned(Pick(which, eOstrelField::kTermAdj1, eOstrelField::kTermAdj0));
}

int32_t cOstrelChip::SetThermalOffset(int32_t which, int32_t value) {
  const eOstrelField f = Pick(which, eOstrelField::kThermOfs1, eOstrelField::kThermOfs0);
  // A chip without the thermal layout gets a quiet 0 here, with no refusal counted or logged.
  if (!Field(f)) return 0;
  // The negation is done in unsigned arithmetic, so the lowest int32_t value does not overflow.
  const uint32_t magnitude = value < 0 ? 0u - U(value) : U(value);
  // Stored as a sign bit and a 5-bit magnitude: -5 becomes 0x25. A magnitude above 31 loses its
  // upper bits, so 33 is stored as 1.
  const uint32_t code = (magnitude & 0x1Fu) | (value < 0 ? 0x20u : 0u);
  return SetField(f, code) ? 1 : 0;
}
// Returns the stored code and not the signed value: after setting -5 it gives 0x25.
uint32_t cOstrelChip::GetThermalOffset(int32_t which) const {
  return GetField(Pick(which, eOstrelField::kThermOfs1, eOstrelField::kThermOfs0));
}

bool cOstrelChip::SetRostelMode(int32_t value) {
  // Without the field this fails quietly, while SetPeak on the same chip would be counted as a
  // refusal.
  if (!Field(eOstrelField::kRostelMode)) return false;
  return SetField(eOstrelField::kRostelMode, U(value));
}
int32_t cOstrelChip::GetRostelMode() const {
  return static_cast<int32_t>(GetField(eOstrelField::kRostelMode));
}

bool cOstrelChip::SetGlobalGainDac(int32_t index, int32_t value) {
  return Write(At(globalGain_, index), U(value), "Global Gain Dac");
}
int32_t cOstrelChip::GetGlobalGainDac(int32_t index) const {
  return Signed(At(globalGain_, index));
}
bool cOstrelChip::SetGainDacRep(int32_t value) {
  return SetField(eOstrelField::kGainDacRep, U(value));
}
int32_t cOstrelChip::GetGainDacRep() const { return GetFieldSigned(eOstrelField::kGainDacRep); }
bool cOstrelChip::SetSliceGainDac(int32_t slice, int32_t value) {
  return Write(At(gainDac_, slice), U(value), "Gain Dac");
}
int32_t cOstrelChip::GetSliceGainDac(int32_t slice) const { return Signed(At(gainDac_, slice)); }
bool cOstrelChip::SetSliceOffsetDac(int32_t slice, int32_t value) {
  return Write(At(offsetDac_, slice), U(value), "Offset Dac");
}
int32_t cOstrelChip::GetSliceOffsetDac(int32_t slice) const {
  return Signed(At(offsetDac_, slice));
}
bool cOstrelChip::SetMinorTime(int32_t slice, int32_t value) {
  return Write(At(minorTime_, slice), U(value), "Minor Time");
}
int32_t cOstrelChip::GetMinorTime(int32_t slice) const { return Signed(At(minorTime_, slice)); }
bool cOstrelChip::SetMajorTime(int32_t index, int32_t value) {
  return Write(At(majorTime_, index), U(value), "Major Time");
}
int32_t cOstrelChip::GetMajorTime(int32_t index) const { return Signed(At(majorTime_, index)); }

namespace {
int32_t EccIndex(int32_t slice, int32_t c, int32_t w) {
  // Each index is checked by itself, since a weight of 8 would otherwise land on weight 0 of the
  // next coefficient. Slice 2, coefficient 1, weight 3 gives (2 * 4 + 1) * 8 + 3 = 75.
  if (!InRange(slice, cOstrelChip::kSlices) || !InRange(c, cOstrelChip::kCoefficients) ||
      !InRange(w, cOstrelChip::kWeights))
    return -1;
  return (slice * cOstrelChip::kCoefficients + c) * cOstrelChip::kWeights + w;
}
}  // namespace

bool cOstrelChip::SetRadixCoef(int32_t slice, int32_t coefficient, int32_t weight, uint32_t value) {
  return Write(At(ecc_, EccIndex(slice, coefficient, weight)), value, "ECC");
}
uint32_t cOstrelChip::GetRadixCoef(int32_t slice, int32_t coefficient, int32_t weight) const {
  return Unsigned(At(ecc_, EccIndex(slice, coefficient, weight)));
}
bool cOstrelChip::Set12BitMode(int32_t slice, int32_t value) {
  return Write(At(mode12_, slice), U(value), "12 bit Mode");
}
int32_t cOstrelChip::Get12BitMode(int32_t slice) const { return Signed(At(mode12_, slice)); }

bool cOstrelChip::SetTwoChannelsField() {
  // Takes the value from twoChannel_ and sets or clears both bits of the field together. The chain
  // still has to be sent.
  return SetField(eOstrelField::kTwoChannels, twoChannel_ ? 3u : 0u);
}

bool cOstrelChip::SetNdecCodes() {
  bool ok = true;
  // Write stands before `&& ok` so that one refusal does not keep the remaining codes from being
  // written.
  for (cShiftRegField* f : ndecCode_) ok = Write(f, NdecCodeOfMode(mode_), "NdecCode") && ok;
  return ok;
}
uint32_t cOstrelChip::GetNdecCode(int32_t k) const { return Unsigned(At(ndecCode_, k)); }
bool cOstrelChip::SetNdecFromMode() { return SetField(eOstrelField::kNdec, U(NdecOfMode(mode_))); }

int32_t cOstrelChip::GetShiftUpBit(int32_t slice) const {
  if (!InRange(slice, kSlices)) return 0;
  const cShiftRegField* f = Field(eOstrelField::kShiftUp);
  uint8_t mask[kSlices / 8] = {};
  f->ReadInto(mask);
  // The 80 slices are packed eight to a byte, lowest bit first: slice 13 is bit 5 of byte 1.
  return (mask[slice / 8] >> (slice % 8)) & 1;
}
uint32_t cOstrelChip::GetReadoutOrder(int32_t k) const { return Unsigned(At(readoutOrder_, k)); }

bool cOstrelChip::SetTestPattern(int32_t row, int32_t group, uint32_t value) {
  // Both indices are checked here because the flat index alone would let a group that is too large
  // reach into the next row.
  if (!InRange(row, kTestPatternRows) || !InRange(group, kTestPatternGroups))
    return Refuse("output test pattern");
  return Write(testPattern_[row * kTestPatternGroups + group], value, "output test pattern");
}
bool cOstrelChip::SetTestPatternRow(int32_t row, uint32_t value) {
  bool ok = true;
  for (int32_t g = 0; g < kTestPatternGroups; ++g) ok = SetTestPattern(row, g, value) && ok;
  return ok;
}
uint32_t cOstrelChip::GetTestPattern(int32_t row, int32_t group) const {
  if (!InRange(row, kTestPatternRows) || !InRange(group, kTestPatternGroups)) return 0;
  return Unsigned(testPattern_[row * kTestPatternGroups + group]);
}

int32_t cOstrelChip::GetBadBits(int32_t chainGroup, int32_t bank) const {
  // The group is counted in chain order, not memory order; WriteBistGroups does the conversion.
  if (!InRange(chainGroup, kMemGroups) || !InRange(bank, 2)) return 0;
  return Signed(badSram_[chainGroup * 2 + bank]);
}

// Reads the flags from the image, so the answer is as old as the last receive of MEM_BIST. A flag
// counts as set only when it reads 1, and an unknown kind is never done.
bool cOstrelChip::IsBistDone(int32_t chainGroup, int32_t kind) const {
  if (!InRange(chainGroup, kMemGroups)) return false;
  const bool bist = bistDone_[chainGroup]->GetValue() == 1;
  const bool ptest = ptestDone_[chainGroup]->GetValue() == 1;
  switch (kind) {
    case 0: return bist;
    case 1: return ptest;
    case 2: return bist && ptest;
    default: return false;
  }
}

// ---- loop-back tests

bool cOstrelChip::LoopBackTest(cOstrelShiftReg& chain, int32_t length, uint8_t pattern) {
  // A length that cannot be tested fails before the chain or the chip is touched.
  if (length <= 0 || length > chain.Length() || length > kMaxLoopBackBits) return false;
  // The pattern overwrites the chain's image, so the current settings are put aside first.
  chain.SaveShadow();
  // Bit k takes bit k % 8 of the pattern, so each whole byte that comes back can be compared with
  // the pattern directly.
  for (int32_t k = 0; k < length; ++k) chain.SetBit(k, (pattern >> (k % 8)) & 1);
  chain.Send();
  // Replaces the image with what the chip shifts back; the checks below therefore see the chip's
  // bits and not those just set.
  chain.Receive();
  bool pass = true;
  const uint8_t* image = chain.Image();
  const int32_t whole = length / 8;
  for (int32_t b = 0; b < whole && pass; ++b) pass = image[b] == pattern;
  if (pass && length % 8 != 0) {
    // Covers the bits after the last whole byte. A chain of 54 bits has 6 whole bytes and 6 bits
    // left, giving the mask 0x3F.
    const uint8_t mask = static_cast<uint8_t>((1u << (length % 8)) - 1u);
    pass = (image[whole] & mask) == (pattern & mask);
  }
  // Reached on failure as well, which is why the checks above only clear `pass` and do not return.
  // The second send puts the old settings back into the chip.
  chain.RestoreShadow();
  chain.Send();
  return pass;
}

// Stops at the first pattern that fails; LoopBackTest has by then restored the chain. The all-zero
// and all-one patterns drive each bit both ways, so a bit stuck at either level fails one of them.
bool cOstrelChip::TestChain(cOstrelShiftReg& chain) {
  for (uint8_t p : kLoopBackPatterns)
    if (!LoopBackTest(chain, chain.Length(), p)) return false;
  return true;
}
