// The tests of an Ostrel chip in place: the evaluation of its memory self test from the MEM_BIST
// image, the loop-back of its chains, its voltage test points and ATest lines, and the text
// report that runs them all.
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "acquisition/acq_if.h"
#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "platform/os/file.h"
#include "platform/os/inst_time.h"

namespace ostrel_bist {

constexpr uint32_t kBankMask = 0x1FFFF;  // 17 bits
constexpr int32_t kBankBits = 17;
constexpr int32_t kBanks = 2;
// These values go both to PowerUpChips and to IsBistDone, whose switch reads 0, 1 and 2 in the
// same sense, so the two must change together.
constexpr int32_t kBist = 0, kPtest = 1, kBoth = 2;
constexpr double kPointSettleSeconds = 1e-4;
constexpr double kATestSettleSeconds = 1e-5;
constexpr size_t kLineChars = 256;

// The label is the text the report prints for a failed chain. It carries its own newline because
// WriteTestReport adds none.
struct sChainLabel {
  int32_t address;
  const char* label;
};
// The chains in the order of their check; the calibration chains report as the first.
constexpr sChainLabel kChains[] = {
    {kOstrelRostelCtl, "RostelCtrl\n"}, {kOstrelSamplCal, "RostelCtrl\n"},
    {kOstrelRadixCoefs, "RostelCtrl\n"}, {kOstrelDecCtl, "RostelCtrl\n"},
    {kOstrelMemCtl, "MemCtl\n"},          {kOstrelAcqCtl, "AcqCtl\n"},
    {kOstrelPwrCtl, "PwrCtl\n"},          {kOstrelTestMode, "TestMode\n"},
    {kOstrelVoltTest, "VoltTest\n"},      {kOstrelDacTest, "DacTest\n"},
    {kOstrelClkTest, "ClkTest\n"},        {kOstrelReadout, "Readout\n"},
    {kOstrelMemBist, "MemBist\n"},
};

// How a point's value comes from its reading: the raw reading, the raw less a reference point's
// reading, or a reference's reading less the raw one.
enum class eDerive { kRaw, kLessRef, kRefLess };
// `ref` is the index of another point and is read only when `derive` is not kRaw. The limits are
// in volts and inclusive; a point with `limited` false passes whatever it reads.
struct sPoint {
  const char* label;
  eDerive derive;
  int32_t ref;
  bool limited;
  float low, high;
};
// The index of an entry is both the value shifted into VOLT_TEST and the number printed after TP,
// so entries cannot be reordered without changing what is measured, and each `ref` would have to
// follow.
constexpr sPoint kPoints[cOstrelChip::kVoltagePoints] = {
    {"AVDD @ Center Chip by Sampler (Range: 1.5V-1.8V)", eDerive::kRaw, 0, true, 1.5f, 1.8f},
    {"AVDD @ Center Chip by ADC (Range: 1.5V-1.8V)", eDerive::kRaw, 0, true, 1.5f, 1.8f},
    {"AVDD-Gnd @ Top of ADCs (Range: 1.5V-1.8V)", eDerive::kLessRef, 6, true, 1.5f, 1.8f},
    {"AVDD @ Edge of Chip (Range: 1.5V-1.8V)", eDerive::kLessRef, 7, true, 1.5f, 1.8f},
    {"AGND @ Center Chip by Sampler (Range: 0mV-100mV)", eDerive::kRaw, 0, true, 0.0f, 0.1f},
    {"AGND @ Center Chip by ADC (Range: 0mV-100mV)", eDerive::kRaw, 0, true, 0.0f, 0.1f},
    {"AGND @ Top of ADCs (Range: 0mV-100mV)", eDerive::kRaw, 0, true, 0.0f, 0.1f},
    {"AGND @ Edge of Chip (Range: 0mV-100mV)", eDerive::kRaw, 0, true, 0.0f, 0.1f},
    {"A3VDD @ Center Chip (Range: 2.9V-3.3V)", eDerive::kRaw, 0, true, 2.9f, 3.3f},
    {"VDD @ Center Chip (Range: 1.5V-1.8V)", eDerive::kRaw, 0, true, 1.5f, 1.8f},
    {"GND @ Center Chip (Range: 0mV-100mV)", eDerive::kRaw, 0, true, 0.0f, 0.1f},
    {"SCL Gate high output (Range: 0mV-50mV)", eDerive::kRefLess, 9, true, 0.0f, 0.05f},
    // The range checked is narrower than the label says.
    {"SCL Gate Differential (Range: 300mV-450mV)", eDerive::kRefLess, 11, true, 0.3f, 0.425f},
    {"SCL Clock driver high output (Range: 0mV-50mV)", eDerive::kRefLess, 9, true, 0.0f, 0.05f},
    {"SCL Clock Differential (Range: 250mV-475mV)", eDerive::kRefLess, 11, true, 0.25f, 0.475f},
    {"SCL nmos bias (Range: 750mV-950mV)", eDerive::kLessRef, 10, true, 0.75f, 0.95f},
    {"SCL clock & mux nmos bias (Range: 750mV-950mV)", eDerive::kLessRef, 10, true, 0.75f, 0.95f},
    {"SCL VolRef voltage (Range: 350mV-450mV)", eDerive::kRefLess, 9, true, 0.35f, 0.45f},
    {"SCL pmos bias (Range: .95V-1.35V)", eDerive::kRefLess, 9, true, 0.95f, 1.35f},
    {"SCL clock & mux pmos bias (Range: .95V-1.35V)", eDerive::kRefLess, 9, true, 0.95f, 1.35f},
    {"SCL VolRef at OB section (Range: 1.05V-1.35V)", eDerive::kRaw, 0, true, 1.05f, 1.35f},
    {"SCL Low @ OB section (Range: -200mV - +200mV)", eDerive::kLessRef, 20, true, -0.2f, 0.2f},
    {"b3[4] ADC bias, group 0, ADC 4 (Range: 300mV-900mV)", eDerive::kRefLess, 1, true, 0.3f, 0.9f},
    {"b2_0 ADC bias, group 0, ADC 4 (Range: 300mV-900mV)", eDerive::kRefLess, 1, true, 0.3f, 0.9f},
    {"b1_0 ADC bias, group 0, ADC 4 (Range: 700mV-1.3V)", eDerive::kLessRef, 5, true, 0.7f, 1.3f},
    {"Gain Loop Vdsat test point p (Range: N/A)", eDerive::kRaw, 0, false, 0.0f, 0.0f},
    {"Gain Loop Vdsat test point n (Range: N/A)", eDerive::kRaw, 0, false, 0.0f, 0.0f},
    {"Vrefvi-Gnd @ center chip (Range: 340mV-440mV)", eDerive::kLessRef, 7, true, 0.34f, 0.44f},
    {"Vrefvib-Gnd @ center chip (Range: 130mV-230mV)", eDerive::kLessRef, 7, true, 0.13f, 0.23f},
    {"100uA through rterm test point (Range: N/A)", eDerive::kRaw, 0, false, 0.0f, 0.0f},
    {"vbias bias in output buffer (Range: 740mV-920mV)", eDerive::kRaw, 0, true, 0.74f, 0.92f},
    {"rbias bias in output buffer (Range: 1.8V-2.5V)", eDerive::kRaw, 0, true, 1.8f, 2.5f},
};

// Points 8, 25, 26 and 31 are read on the second line.
int32_t SelectorOfPoint(int32_t p) {
  return p == 8 || p == 25 || p == 26 || p == 31 ? cOstrelChip::kTestVoltsSecond
                                                 : cOstrelChip::kTestVoltsMain;
}

void Settle(double seconds) { g_ScopeTimerTable.Delay(seconds); }

double ReadVolts(int32_t chip, int32_t selector) {
  // Without a manager or an interface the result is 0.0, which a caller cannot tell from a true
  // reading of 0 V.
  cOstrelIF* i = g_pOstrelMgr ? g_pOstrelMgr->GetInterface(chip) : nullptr;
  return i ? i->MeasureInput(selector) : 0.0;
}

// Without a manager nothing runs, and the callers go on to evaluate the MEM_BIST image as it
// stands.
void RunBist(int32_t chip, int32_t kind) {
  if (g_pOstrelMgr) g_pOstrelMgr->PowerUpChips(chip, kind);
}

// The attribute makes the compiler check each call's arguments against its format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[kLineChars];
  va_list args;
  va_start(args, format);
  // vsnprintf stops at the buffer's end and terminates the text, so a line beyond 255 characters
  // is cut there.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const char* Verdict(bool passed) { return passed ? "Passed\n" : "Failed\n"; }

}  // namespace ostrel_bist

// Judges the MEM_BIST image as it stands and starts no test itself. A group that lacks either done
// flag counts as failed before its bad bits are looked at.
bool cOstrelChip::HasBistFailed() const {
  using namespace ostrel_bist;
  for (int32_t g = 0; g < kMemGroups; ++g) {
    if (!IsBistDone(g, kBoth)) return true;
    // One bad bit per bank is tolerated.
    for (int32_t bank = 0; bank < kBanks; ++bank)
      if (std::popcount(static_cast<uint32_t>(GetBadBits(g, bank)) & kBankMask) > 1) return true;
  }
  return false;
}

// Tries every chain even after a failure, so the report can list them all. The list is rebuilt on
// each call and is what WriteTestReport reads afterwards.
bool cOstrelChip::CheckAllChains() {
  using namespace ostrel_bist;
  chainErrors_.clear();
  const bool rostel = !g_InstrumentInfo.IsTolviModel();
  for (const sChainLabel& c : kChains) {
    // ProbeChainLengths does not probe this chain on a Tolvi model either, and CreateFields makes
    // no fields for it there.
    if (c.address == kOstrelRostelCtl && !rostel) continue;
    cOstrelShiftReg* chain = GetChain(c.address);
    // A chain that does not exist falls through and is listed like one that failed its loop-back.
    if (chain && TestChain(*chain)) continue;
    if (chainErrors_.size() < static_cast<size_t>(kMaxChainErrors)) chainErrors_.push_back(c.label);
  }
  return chainErrors_.empty();
}

// Runs both self tests anew and then counts. A bank with a single bad bit adds to the total but
// not to the failures: banks with 1 and 3 bad bits give 4 in badBits and a result of 1.
int32_t cOstrelChip::CountBadBits(int32_t* badBits) {
  using namespace ostrel_bist;
  RunBist(chipIndex_, kBoth);
  int32_t bits = 0, failed = 0;
  for (int32_t g = 0; g < kMemGroups; ++g)
    for (int32_t bank = 0; bank < kBanks; ++bank) {
      // The mask keeps the bank's 17 bits and drops whatever the signed result of GetBadBits holds
      // above them.
      const int32_t n = std::popcount(static_cast<uint32_t>(GetBadBits(g, bank)) & kBankMask);
      bits += n;
      if (n > 1) ++failed;
    }
  *badBits = bits;
  return failed;
}

void cOstrelChip::WriteBistGroups(std::string* out) const {
  using namespace ostrel_bist;
  for (int32_t m = 0; m < kMemGroups; ++m) {
    // Memory group m lies in chain group 7 - m.
    const int32_t g = kMemGroups - 1 - m;
    *out += Printf("Memory Group %d\n", m);
    for (int32_t bank = kBanks - 1; bank >= 0; --bank) {
      // The field is printed highest bit first, so a value of 1 shows sixteen zeros and then a
      // one. The star marks any bad bit, even the single one HasBistFailed tolerates.
      const uint32_t field = static_cast<uint32_t>(GetBadBits(g, bank)) & kBankMask;
      std::string bits;
      for (int32_t b = kBankBits - 1; b >= 0; --b) bits += (field >> b) & 1u ? '1' : '0';
      *out += Printf("Bank %d: %s", bank, bits.c_str());
      *out += field ? " *\n" : "\n";
    }
    *out += Printf("bistDone: %d", IsBistDone(g, kBist) ? 1 : 0);
    *out += Printf("  ptestDone: %d\n", IsBistDone(g, kPtest) ? 1 : 0);
  }
}

// Each kind is run and written out before the next run starts, so the two sections describe
// separate runs.
void cOstrelChip::WriteBistResults(std::string* out) {
  using namespace ostrel_bist;
  RunBist(chipIndex_, kBist);
  *out += "\nBist Results\n";
  WriteBistGroups(out);
  RunBist(chipIndex_, kPtest);
  *out += "\nPtest Results\n";
  WriteBistGroups(out);
  // Ends with a run of both kinds, since HasBistFailed asks for both done flags and would
  // otherwise follow a run of the ptest alone.
  RunBist(chipIndex_, kBoth);
}

void cOstrelChip::WriteBistSummary(std::string* out, int32_t failedGroups, int32_t badBits) {
  using namespace ostrel_bist;
  // Only the failure count decides the verdict, so a passing summary can still show bad bits: one
  // in each of three banks prints PASSED with a total of 3.
  if (failedGroups > 0) {
    *out += "BIST Summary: FAILED\n";
    *out += Printf("Total # Bad Bits = %d\n", badBits);
    *out += Printf("Total # of Failed Groups = %d\n", failedGroups);
  } else {
    *out += "BIST Summary: PASSED\n";
    *out += Printf("Total # Bad Bits = %d\n", badBits);
  }
  *out += "\n";
}

// The selection must be shifted out and given time to settle before the reading. The point stays
// selected on return.
double cOstrelChip::MeasureTestPoint(int32_t point) {
  using namespace ostrel_bist;
  SetVoltageTest(point);
  Settle(kPointSettleSeconds);
  return ReadVolts(chipIndex_, SelectorOfPoint(point));
}

// Returns 1 for a value within its limits or a point without limits, otherwise 0. An index outside
// the table also returns 0 and leaves both outputs untouched. Example: point 2 reading 1.70 V with
// its reference, point 6, at 0.05 V gives 1.65 V, inside 1.5 to 1.8.
int32_t cOstrelChip::RunVoltageTest(int32_t point, double* value, std::string* text) {
  using namespace ostrel_bist;
  if (point < 0 || point >= kVoltagePoints) return 0;
  const sPoint& p = kPoints[point];
  const double raw = MeasureTestPoint(point);
  double v = raw;
  // One point is selected at a time, so the reference needs its own selection, wait and reading.
  // It replaces the selection of the point under test.
  if (p.derive != eDerive::kRaw) {
    SetVoltageTest(p.ref);
    Settle(kPointSettleSeconds);
    // The reference is taken on the main line without asking SelectorOfPoint. That holds because
    // no `ref` in kPoints is one of the points read on the second line (8, 25, 26, 31).
    const double ref = ReadVolts(chipIndex_, kTestVoltsMain);
    v = p.derive == eDerive::kLessRef ? raw - ref : ref - raw;
  }
  *value = v;
  *text = Printf("TP%d: %s Raw: %f Computed: %f", point, p.label, raw, v);
  if (!p.limited) return 1;
  // The limits are floats widened to double, so they sit slightly off their decimal values: 1.8f
  // is about 1.79999995, and a computed value of exactly 1.8 is outside.
  return v >= static_cast<double>(p.low) && v <= static_cast<double>(p.high) ? 1 : 0;
}

// Keeps two verdicts. `reportPassed` sets the header and falls on any failure; `result` is what is
// returned and falls only on failed memory or on more than one failing chain. The header needs the
// final verdict, so all checks run before it is composed.
int32_t cOstrelChip::WriteTestReport() {
  using namespace ostrel_bist;
  plat::crt::File file;
  // Without a file to write to, no test is run and the chip is left alone.
  if (!file.Open(kTestReportPath, "w")) return 0;
  bool reportPassed = true, result = true;
  std::string out;
  const std::time_t now = static_cast<std::time_t>(plat::insttime::Time());
  // ctime ends its text with a newline of its own, so a blank line follows the date.
  out += Printf("Date  : %s\n", std::ctime(&now));
  out += Printf("SW Rev: %s\n", GetSoftwareRevision());
  out += Printf("FW Rev: %x\n\n", g_pAcqIF ? g_pAcqIF->GetFirmwareRevision() : 0u);

  CheckAllChains();
  if (!chainErrors_.empty()) reportPassed = false;
  // A single failing chain marks the report as failed but leaves the return value at 1.
  if (chainErrors_.size() > 1) result = false;

  // Switches on one test output and reads both ATest lines, giving the pair from which the common
  // mode is printed at the end.
  auto aTest = [&](eOstrelField line, double* a, double* b) {
    SetField(line, 1);
    Settle(kATestSettleSeconds);
    WriteTestMode();
    *a = ReadVolts(chipIndex_, kATestLine0);
    *b = ReadVolts(chipIndex_, kATestLine1);
    // Clears the bit in the image only. The chip sees it with the next WriteTestMode, which is the
    // second call's own or the one after both calls.
    SetField(line, 0);
  };
  double a0 = 0, a0b = 0, a1 = 0, a1b = 0;
  aTest(eOstrelField::kATestOut0, &a0, &a0b);
  aTest(eOstrelField::kATestOut1, &a1, &a1b);
  Settle(kATestSettleSeconds);
  // Shifts out the cleared kATestOut1 bit; without this send the second test output would stay on.
  WriteTestMode();

  int32_t badBits = 0;
  const int32_t failedGroups = CountBadBits(&badBits);
  if (failedGroups > 0) reportPassed = result = false;

  std::vector<std::string> points, failedPoints;
  bool voltagesPassed = true;
  for (int32_t p = 0; p < kVoltagePoints; ++p) {
    double v = 0;
    std::string line;
    // A voltage failure counts for the header and the summary but does not change `result`.
    if (!RunVoltageTest(p, &v, &line)) {
      voltagesPassed = reportPassed = false;
      failedPoints.push_back(line);
    }
    points.push_back(line);
  }

  // The passing header spells the chip's name as it always has.
  out += reportPassed ? Printf("*** Ostril %d: Passed\n\n", chipIndex_)
                      : Printf("*** Ostrel %d: Failed\n\n", chipIndex_);
  out += "***************  Test Summary *****************\n";
  out += std::string("Serial Reg Test: ") + Verdict(chainErrors_.empty());
  out += std::string("Voltage Test: ") + Verdict(voltagesPassed);
  out += std::string("BIST: ") + Verdict(failedGroups == 0);
  out += "\n***************  Failure Summary *****************\n";
  for (const std::string& e : chainErrors_) out += "Serial Reg. Test: " + e;
  if (failedGroups > 0) {
    out += Printf("BIST: Bad Groups = %d\n", failedGroups);
    out += Printf("BIST: Bad Bits = %d\n", badBits);
  }
  // The voltage lines carry no newline, unlike the chain labels above, so one is added here.
  for (const std::string& l : failedPoints) out += "Voltage Test: " + l + "\n";
  out += "\n************************  Test Details ************************\n";
  // This runs the self tests again, so the details come from later runs than the counts in the
  // summary above.
  WriteBistResults(&out);
  out += "\nVoltage Test Details\n";
  for (const std::string& l : points) out += l + "\n";
  out += "\nATest Results:\n";
  out += Printf("ATest0 : %f ATest0b : %f Common Mode : %f\n", a0, a0b, (a0 + a0b) / 2);
  out += Printf("ATest1 : %f ATest1b : %f Common Mode : %f\n\n", a1, a1b, (a1 + a1b) / 2);
  file.Write(out.data(), 1, out.size());
  file.Close();
  return result ? 1 : 0;
}
