// The register dump of one Ostrel chip as a parameter text file, and its load back into the chip.
// One walk over the dump's layout serves both: writing, every line carries a value of the image;
// loading, every line is read into the same place (a line that does not scan leaves it as it was)
// and each chain is sent as soon as its block has been read.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "acquisition/shift_reg.h"
#include "calibration/param_text/param_text_file.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/memctl/quillon_util.h"

namespace {

constexpr int32_t kDumpNameBytes = 256;
constexpr int32_t kDumpShiftUpPieces = 8;
// The labels call each piece 10 bits, so this quotient has to stay 10 for them to hold.
constexpr int32_t kDumpShiftUpPieceChars = cOstrelChip::kSlices / kDumpShiftUpPieces;
constexpr uint32_t kDumpTwoChannelsOn = 3;
constexpr uint32_t kDumpByteMask = 0xFF;
constexpr int32_t kDumpByteBits = 8;
constexpr int32_t kDumpAdcClockStartMode = 0;
// The sample modes by their decimation factor (Ndec), modes 0-9.
constexpr uint32_t kDumpNdecOfMode[cOstrelChip::kSampleModes] = {1, 2, 4, 5, 8, 10, 16, 20, 40, 80};

// Without a memory controller utility neither the pause nor the resume does anything, and the walk
// goes on.
void DumpPauseAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
}
void DumpResumeAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(kDumpAdcClockStartMode);
}

// The phase a decimator code selects in the channel mode (the inverse of the phase table);
// -1 for a code no phase has.
int32_t DumpPhaseOfCode(uint32_t code, bool twoChannel) {
  // Searches the phases in order and returns the first match. The same code can only be judged
  // with the channel mode known, so callers must have settled that first.
  for (int32_t phase = 0; phase < 10; ++phase)
    if (cOstrelChip::PhaseCode(phase, twoChannel) == code) return phase;
  return -1;
}

}  // namespace

// The walk over the dump's lines: writes them, or reads them back into the image.
class cOstrelRegFile {
 public:
  enum eKind { kHex, kDecimal, kUnsigned };

  // Chip and file are held by reference and must outlive the walker; the direction is fixed for
  // the whole walk.
  cOstrelRegFile(cOstrelChip& chip, cParamTextFile& file, bool loading)
      : chip_(chip), file_(file), loading_(loading) {}

  bool Loading() const { return loading_; }
  // Nothing sets the flag back, so one bad value marks the whole load. It does not stop the walk
  // or the sending of chains.
  void MarkInconsistent() { consistent_ = false; }
  bool Consistent() const { return consistent_; }

  // A block heading (a blank line, then the heading) and the label prefix of its lines.
  void Block(const char* heading, const char* prefixFormat) {
    // The prefix stays in force until the next Block. It carries the index of this chip also when
    // loading, where the labels in the file are not compared with it.
    std::snprintf(prefix_, sizeof(prefix_), prefixFormat, chip_.GetChipIndex());
    if (loading_) {
      // Two lines are skipped because writing puts a newline in front of the heading; the two
      // branches have to stay in step or every later line is read into the wrong place.
      file_.SkipLine();
      file_.SkipLine();
    } else {
      file_.WriteLine((std::string("\n") + heading).c_str());
    }
  }
  // The chain of the block just walked goes to the chip (loading only).
  void Send(int32_t address) {
    // When writing, nothing goes to the chip from here; a chain the chip does not have is passed
    // over.
    if (!loading_) return;
    if (cOstrelShiftReg* c = chip_.GetChain(address)) c->Send();
  }

  // One line: the value written, or read into `value` (kept where the line does not scan).
  // The label format's first conversion is the block prefix, the others take the arguments.
  void Line(eKind kind, uint32_t& value, const char* labelFormat, ...) {
    char label[kDumpNameBytes];
    va_list args;
    va_start(args, labelFormat);
    FormatLabel(label, labelFormat, args);
    va_end(args);
    if (!loading_) {
      Write(kind, label, value);
      return;
    }
    char name[kDumpNameBytes];
    // The label read into `name` is dropped: a value finds its place by the order of the lines
    // alone. A line added, removed or moved in the walk therefore makes earlier dumps load
    // wrongly.
    switch (kind) {
      case kHex: file_.ReadHex(&value, name, sizeof(name)); break;
      case kUnsigned: file_.ReadUnsigned(&value, name, sizeof(name)); break;
      case kDecimal: {
        // Goes through a signed copy so that negative values survive: -3 is held in the image as
        // 0xFFFFFFFD and read back as the same bits.
        auto v = static_cast<int32_t>(value);
        file_.ReadInt(&v, name, sizeof(name));
        value = static_cast<uint32_t>(v);
        break;
      }
    }
  }
  // A line over one field of the image.
  template <class... A>
  void FieldLine(eKind kind, cShiftRegField* field, const char* labelFormat, A... args) {
    // A field the chip lacks still takes its line, written as 0 and read but discarded, so that
    // the line count does not depend on it. When a line does not scan, the field is written with
    // the value it already had.
    uint32_t v = field ? field->GetValue() : 0;
    Line(kind, v, labelFormat, args...);
    if (loading_ && field) field->Write(v);
  }
  // A string line (the shiftUp pieces).
  void StringLine(std::string& value, const char* label) {
    char full[kDumpNameBytes];
    std::snprintf(full, sizeof(full), label, prefix_);
    if (!loading_) {
      file_.WriteString(full, value.c_str());
      return;
    }
    char text[kDumpNameBytes] = {};
    char name[kDumpNameBytes];
    // Empty or unreadable text leaves the caller's piece as it was.
    if (file_.ReadString(text, sizeof(text), name, sizeof(name)) > 0) value = text;
  }

 private:
  void FormatLabel(char* label, const char* labelFormat, va_list args) const {
    // The prefix is put into the format itself, so that the remaining conversions line up with the
    // variable arguments. It is then parsed as format text and must not contain a percent sign.
    // Only the first %s is replaced.
    std::string format(labelFormat);
    const size_t at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, prefix_);
    std::vsnprintf(label, kDumpNameBytes, format.c_str(), args);
  }
  void Write(eKind kind, const char* label, uint32_t value) {
    switch (kind) {
      case kHex: file_.WriteHex(label, value); break;
      case kUnsigned: file_.WriteUnsigned(label, value); break;
      case kDecimal: file_.WriteInt(label, static_cast<int32_t>(value)); break;
    }
  }

  cOstrelChip& chip_;
  cParamTextFile& file_;
  bool loading_;
  bool consistent_ = true;
  char prefix_[kDumpNameBytes] = {};
};

namespace {

using eDumpKind = cOstrelRegFile::eKind;
constexpr eDumpKind kDumpHex = cOstrelRegFile::kHex;
constexpr eDumpKind kDumpDec = cOstrelRegFile::kDecimal;
constexpr eDumpKind kDumpUns = cOstrelRegFile::kUnsigned;

}  // namespace

bool cOstrelChip::DumpRegisters(cParamTextFile& file) {
  // The first named field stands for the whole register image: without it there is nothing to
  // walk.
  if (!Field(eOstrelField::kPeak0) || !file.IsOpen()) return false;
  // The chains are read back with the converter clocks paused, so that the walk below writes what
  // the chip holds and not just what was last set in the image. The clocks run again before the
  // file is written.
  DumpPauseAdcClocks();
  for (int32_t a : {kOstrelRostelCtl, kOstrelSamplCal, kOstrelRadixCoefs, kOstrelDecCtl,
                    kOstrelMemCtl, kOstrelAcqCtl, kOstrelPwrCtl, kOstrelTestMode, kOstrelVoltTest,
                    kOstrelDacTest, kOstrelClkTest, kOstrelReadout})
    Receive(a);
  DumpResumeAdcClocks();
  cOstrelRegFile f(*this, file, false);
  WalkRegisterFile(f);
  file.WriteLine("\n");
  return true;
}

// Nothing is received from the chip first, so a line that does not scan keeps the value of the
// image. A false result after the walk means that some values did not fit together, not that the
// chip is unchanged: its chains have been sent by then.
bool cOstrelChip::LoadRegisters(cParamTextFile& file) {
  if (!Field(eOstrelField::kPeak0) || !file.IsOpen()) return false;
  cOstrelRegFile f(*this, file, true);
  WalkRegisterFile(f);
  return f.Consistent();
}

// The sequence of calls here is the file format, for both directions. Each block fills the image
// first and sends its chain last; a field written after its Send would not reach the chip in this
// walk.
void cOstrelChip::WalkRegisterFile(cOstrelRegFile& f) {
  auto named = [this](eOstrelField e) { return named_[static_cast<size_t>(e)]; };
  const bool loading = f.Loading();

  f.Block("****** Rostel Control Reg ******", "(Ostrel %d Rostel Ctrl)");
  f.FieldLine(kDumpHex, named(eOstrelField::kPeak0), "%s Peak 0  (9 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kPeak1), "%s Peak 1  (9 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kRostelMode), "%s Mode  (2 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kThermalTail0), "%s ThermalTail 0  (9 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kThermalTail1), "%s ThermalTail 1  (9 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTermAdj0), "%s Term. Adj 0  (8 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTermAdj1), "%s Term. Adj 1  (8 bits)");
  for (int32_t which = 0; which < 2; ++which) {
    // The peaking outputs are a second view of settings walked above. On loading they are applied
    // after the raw peak fields, so where the two disagree this line has the last word.
    auto v = static_cast<uint32_t>(GetPeak(which));
    f.Line(kDumpDec, v, "%s Peaking Output %d  (9 bits)", which);
    if (loading) SetPeak(which, static_cast<int32_t>(v));
  }
  // These two lines exist for one layout only, so a dump loads correctly only into a chip of the
  // same layout.
  if (rostelLayout_ == kLayoutThermal) {
    f.FieldLine(kDumpHex, named(eOstrelField::kThermOfs0), "%s Therm. Ofs 0  (6 bits)");
    f.FieldLine(kDumpHex, named(eOstrelField::kThermOfs1), "%s Therm. Ofs 1  (6 bits)");
  }
  f.Send(kOstrelRostelCtl);

  f.Block("****** Analog Control Reg ******", "(Ostrel %d Analog Ctrl)");
  f.FieldLine(kDumpHex, named(eOstrelField::kGainDacRep), "%s Gain Dac Rep (5 bits)");
  for (int32_t g = 0; g < kGlobalGainDacs; ++g)
    f.FieldLine(kDumpHex, globalGain_[g], "%s Global Gain Dac [%d] (5 bits)", g);
  for (int32_t s = 0; s < kSlices; ++s)
    f.FieldLine(kDumpHex, gainDac_[s], "%s Gain Dac [%d] (5 bits)", s);
  for (int32_t s = 0; s < kSlices; ++s)
    f.FieldLine(kDumpHex, offsetDac_[s], "%s Offset Dac [%d] (4 bits)", s);
  for (int32_t s = 0; s < kSlices; ++s)
    f.FieldLine(kDumpHex, minorTime_[s], "%s Minor Time [%d] (6 bits)", s);
  for (int32_t k = 0; k < kMajorTimes; ++k)
    f.FieldLine(kDumpHex, majorTime_[k], "%s Major Time [%d] (5 bits)", k);
  f.Send(kOstrelSamplCal);

  f.Block("****** Radix Conversion Reg [Slice][CoefIndex][Weight] ******", "(Ostrel %d ECC)");
  for (int32_t s = 0; s < kSlices; ++s)
    for (int32_t c = 0; c < kCoefficients; ++c)
      for (int32_t w = 0; w < kWeights; ++w)
        f.FieldLine(kDumpUns, ecc_[(s * kCoefficients + c) * kWeights + w],
                    "%s ECC [%d][%d][%d] (6,9,11 bits)", s, c, w);
  for (int32_t s = 0; s < kSlices; ++s)
    f.FieldLine(kDumpHex, mode12_[s], "%s 12 bit Mode [%d] (1 bit)", s);
  f.Send(kOstrelRadixCoefs);

  // Must come before the memory control block, whose checks use the decimation code, the sub-mode
  // and the channel mode loaded here.
  WalkDecimatorBlock(f);

  f.Block("****** Memory Control Register ******", "(Ostrel %d Memory Ctrl)");
  uint32_t ndec = GetField(eOstrelField::kNdec);
  f.Line(kDumpUns, ndec, "%s Ndec  7 bits");
  if (loading) {
    SetField(eOstrelField::kNdec, ndec);
    // The mode is looked up from the factor: 20 gives mode 7. A factor outside the table, such as
    // 3, marks the load inconsistent and keeps the previous mode_, though the field has already
    // taken the value.
    int32_t mode = -1;
    for (int32_t m = 0; m < kSampleModes; ++m)
      if (kDumpNdecOfMode[m] == ndec) mode = m;
    if (mode < 0) f.MarkInconsistent();
    else mode_ = mode;
    // The last mode, factor 80, is not accepted together with two channels.
    if (mode == kSampleModes - 1 && twoChannel_) f.MarkInconsistent();
    // Cross-checks the two blocks: the decimator code must be the one for this mode, and the
    // sub-mode must be below its factor, so with factor 4 only 0-3 pass.
    if (GetNdecCode(0) != NdecCodeOfMode(mode_) || subMode_ >= NdecOfMode(mode_))
      f.MarkInconsistent();
  }
  f.FieldLine(kDumpUns, named(eOstrelField::kNXsync), "%s NXsync  7 bits");
  f.FieldLine(kDumpUns, named(eOstrelField::kNXdelay), "%s NXdelay  7 bits");
  f.Send(kOstrelMemCtl);

  f.Block("****** Acquisition Control Register ******", "(Ostrel %d Acquisition Ctrl)");
  const eOstrelField flags[] = {eOstrelField::kNoAcq, eOstrelField::kNoDump,
                                eOstrelField::kNoPingPong, eOstrelField::kNoDummy,
                                eOstrelField::kStreamOnly};
  const char* flagLabels[] = {"%s NoAcq  1 bit", "%s NoDump  1 bit", "%s NoPingPong  1 bit",
                              "%s NoDummy  1 bit", "%s streamOnly  1 bit"};
  for (size_t i = 0; i < std::size(flags); ++i) {
    uint32_t v = GetField(flags[i]);
    f.Line(kDumpDec, v, flagLabels[i]);
    // Only the lowest bit counts here, so a 2 in the file clears the flag; the flag lines of the
    // test blocks set it for any non-zero value.
    if (loading) SetField(flags[i], v & 1u);
  }
  f.FieldLine(kDumpUns, named(eOstrelField::kReadoutNum), "%s readoutNum  14 bits");
  f.FieldLine(kDumpUns, named(eOstrelField::kReadoutStart), "%s readoutStart  14 bits");
  uint32_t high = postTrigHigh_, low = postTrigLow_;
  f.Line(kDumpUns, high, "%s postTrigDelay MSB  8 bits");
  f.Line(kDumpUns, low, "%s postTrigDelay  32 bits");
  // The delay has 40 bits, 8 above 32. A high part of 0x1FF marks the load inconsistent and is cut
  // to 0xFF. Both halves are stored before WritePostTriggerDelay, and that runs before the chain
  // is sent.
  if (loading) {
    if (high > kDumpByteMask) f.MarkInconsistent();
    postTrigHigh_ = static_cast<uint8_t>(high & kDumpByteMask);
    postTrigLow_ = low;
    WritePostTriggerDelay();
  }
  f.Send(kOstrelAcqCtl);

  f.Block("****** Readout Control Register ******", "(Ostrel %d Readout Ctrl)");
  // Runs from the last slice down to 0; the file has to keep that order.
  for (int32_t k = kSlices - 1; k >= 0; --k)
    f.FieldLine(kDumpHex, readoutOrder_[k], "%s readoutOrder[%d]  7 bits", k);
  f.Send(kOstrelReadout);

  // The power block carries the readout block's prefix.
  f.Block("****** Power Control Register ******", "(Ostrel %d Readout Ctrl)");
  f.FieldLine(kDumpHex, named(eOstrelField::kDepowVi), "%s depowVI  20 bits");
  f.FieldLine(kDumpHex, named(eOstrelField::kDepowShck), "%s depowSHck  20 bits");
  f.FieldLine(kDumpHex, named(eOstrelField::kDepowAdc), "%s depowADC  20 bits");
  f.Send(kOstrelPwrCtl);

  f.Block("****** Memory BIST Register ******", "(Ostrel %d BIST)");
  for (int32_t g = 0; g < kMemGroups; ++g) {
    // The file counts the groups from the opposite end to the arrays: label 0 is the last group.
    // Within a group, bank 1 comes before bank 0.
    const int32_t chainGroup = kMemGroups - 1 - g;
    for (int32_t bank : {1, 0})
      f.FieldLine(kDumpHex, badSram_[chainGroup * 2 + bank], "%s badSRAM[%d][%d]  17 bits", g,
                  bank);
    for (cShiftRegField* done : {bistDone_[chainGroup], ptestDone_[chainGroup]}) {
      // Used without a null check, unlike FieldLine, so both done fields must exist for every
      // group.
      uint32_t v = done->GetValue();
      f.Line(kDumpDec, v, done == bistDone_[chainGroup] ? "%s bistDone[%d]  1 bit"
                                                        : "%s ptestDone[%d]  1 bit",
             g);
      if (loading) done->Write(v & 1u);
    }
  }
  f.Send(kOstrelMemBist);

  WalkTestBlocks(f);
}

void cOstrelChip::WalkDecimatorBlock(cOstrelRegFile& f) {
  const bool loading = f.Loading();
  f.Block("****** Decimator Control Register ******", "(Ostrel %d Decimator Ctrl)");
  // One line stands for all copies of the code: the first is written out, and loading gives every
  // copy the same value.
  uint32_t code = GetNdecCode(0);
  f.Line(kDumpHex, code, "%s NdecCode  8 bits");
  if (loading)
    for (cShiftRegField* c : ndecCode_) c->Write(code);

  cShiftRegField* shiftUp = named_[static_cast<size_t>(eOstrelField::kShiftUp)];
  // The bit string is cut into eight pieces labelled [0-9], [10-19] and so on. It must reach at
  // least the start of the last piece, since substr throws beyond the end. On loading, a piece
  // that does not scan contributes its present bits, so `joined` keeps its full length.
  const std::string bits = shiftUp->ToString();
  std::string joined;
  for (int32_t p = 0; p < kDumpShiftUpPieces; ++p) {
    std::string piece = bits.substr(static_cast<size_t>(p * kDumpShiftUpPieceChars),
                                    kDumpShiftUpPieceChars);
    const std::string label = "%s shiftUp[" + std::to_string(p * kDumpShiftUpPieceChars) + "-" +
                              std::to_string((p + 1) * kDumpShiftUpPieceChars - 1) + "]  10 bits";
    f.StringLine(piece, label.c_str());
    joined += piece;
  }
  if (loading) {
    shiftUp->SetFromString(joined);
    // The sub-mode is the number of leading ones: a string starting 1110 gives 3, and one without
    // any zero gives kSlices.
    const size_t zero = joined.find('0');
    subMode_ = zero == std::string::npos ? kSlices : static_cast<int32_t>(zero);
  }

  uint32_t two = GetField(eOstrelField::kTwoChannels);
  f.Line(kDumpHex, two, "%s TwoChannels  2 bits");
  if (loading) {
    SetField(eOstrelField::kTwoChannels, two);
    // Two channels count as on only when both bits are set; 1 or 2 is treated as one channel and
    // marks the load inconsistent. The sub-mode from the shiftUp bits is halved here, 6 becoming
    // 3, so this has to follow them.
    twoChannel_ = two == kDumpTwoChannelsOn ? 1 : 0;
    if (twoChannel_) subMode_ /= 2;
    if (two != 0 && two != kDumpTwoChannelsOn) f.MarkInconsistent();
  }
  const struct {
    eOstrelField field;
    int32_t* phase;
    const char* label;
  } phases[] = {{eOstrelField::kOddDec, &oddPhase_, "%s OddDec  4 bits"},
                {eOstrelField::kEvenDec, &evenPhase_, "%s EvenDec  4 bits"}};
  for (const auto& p : phases) {
    uint32_t v = GetField(p.field);
    f.Line(kDumpHex, v, p.label);
    if (!loading) continue;
    SetField(p.field, v);
    // Needs twoChannel_ as set just above. For a code without a phase the field keeps the code,
    // while the stored phase stays at its old value.
    const int32_t phase = DumpPhaseOfCode(v, twoChannel_ != 0);
    if (phase < 0) f.MarkInconsistent();
    else *p.phase = phase;
  }
  f.Send(kOstrelDecCtl);
}

void cOstrelChip::WalkTestBlocks(cOstrelRegFile& f) {
  const bool loading = f.Loading();
  auto named = [this](eOstrelField e) { return named_[static_cast<size_t>(e)]; };
  // A 0/1 line: decimal, any non-zero value read sets the bit.
  auto flag = [&](eOstrelField e, const char* label) {
    uint32_t v = GetField(e);
    f.Line(kDumpDec, v, label);
    if (loading) SetField(e, v != 0 ? 1u : 0u);
  };

  f.Block("****** Test Modes Shift Register ******", "(Ostrel %d TestMode)");
  flag(eOstrelField::kNoStream, "%s NoStream  1 bit");
  f.FieldLine(kDumpHex, named(eOstrelField::kEvenTestPdSel), "%s EvenTestPDSel (10 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kOddTestPdSel), "%s OddTestPDSel (10 bits)");
  flag(eOstrelField::kMonGain, "%s MonGain  1 bit");
  flag(eOstrelField::kExtGain, "%s ExtGain  1 bit");
  flag(eOstrelField::kClampDetect, "%s ClampDetect  1 bit");
  flag(eOstrelField::kATestIn, "%s ATestIn  1 bit");
  flag(eOstrelField::kATestOut0, "%s ATestOut0  1 bit");
  flag(eOstrelField::kATestOut1, "%s ATestOut1  1 bit");
  f.FieldLine(kDumpHex, named(eOstrelField::kRterm), "%s rterm  (3 bits)");
  f.Send(kOstrelTestMode);

  f.Block("****** Clock Risk Test Modes Shift Register ******", "(Ostrel %d ClockRisk)");
  // On loading, the clocks stand still while the clock test chain is changed and sent. They resume
  // just after the next heading, so no return may be put in between.
  if (loading) DumpPauseAdcClocks();
  f.FieldLine(kDumpHex, named(eOstrelField::kPtdac), "%s ptdac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kPvdac), "%s pvdac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kPdac), "%s pdac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kNtdac), "%s ntdac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kNvdac), "%s nvdac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kNdac), "%s ndac  (5 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kDllInterp), "%s DLLinterp  (5 bits)");
  f.FieldLine(kDumpUns, named(eOstrelField::kAbsTimeEarly), "%s absTime_Early  (7 bits)");
  f.FieldLine(kDumpUns, named(eOstrelField::kAbsTimeMid), "%s absTime_Mid  (7 bits)");
  f.FieldLine(kDumpUns, named(eOstrelField::kAbsTimeLate), "%s absTime_Late  (7 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kMonDll), "%s monDLL  (1 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kDisDcc), "%s disDCC  (1 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckEn0), "%s tck_en0  (1 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckEn1), "%s tck_en1  (1 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckInvert), "%s tck_invert  (1 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckLoad), "%s tck_load  (10 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckSel2), "%s tck_sel2  (10 bits)");
  f.FieldLine(kDumpHex, named(eOstrelField::kTckSel1), "%s tck_sel1  (10 bits)");
  f.Send(kOstrelClkTest);

  f.Block("****** Voltage Test Shift Register ******", "(Ostrel %d Voltage Test)");
  if (loading) DumpResumeAdcClocks();
  // Writing reads the value live from the chip; loading starts from the image, which is what stays
  // if the line does not scan.
  uint32_t volt = loading ? GetField(eOstrelField::kVoltageTest)
                          : static_cast<uint32_t>(ReadVoltageTest()) & kDumpByteMask;
  f.Line(kDumpHex, volt, "%s VoltageTest  (5 bits)");
  if (loading) SetField(eOstrelField::kVoltageTest, volt & kDumpByteMask);
  f.Send(kOstrelVoltTest);

  f.Block("****** Dac Test Shift Register ******", "(Ostrel %d Dac Test)");
  auto dac = static_cast<uint32_t>(GetDacTest());
  f.Line(kDumpHex, dac, "%s DacTest  (5 bits)");
  if (loading) {
    cOstrelShiftReg* c = GetChain(kOstrelDacTest);
    const auto low = static_cast<uint8_t>(dac & kDumpByteMask);
    // Only one byte is supplied, so at most 8 bits are set, or fewer when the chain is shorter.
    // The chain itself must exist, as it is used without a check.
    c->SetBits(0, &low, std::min(c->Length(), kDumpByteBits));
  }
  f.Send(kOstrelDacTest);
}
