/*
 * Runs service tests on a live memory-controller chip and on the software models that mirror its
 * arithmetic, and keeps the outcome of the latest one in a single shared record. A test fetches
 * its chip by slot, or needs none, does its check and stores test number, status, slot, time and a
 * readable line through SetQuillonTestResult, replacing what was there. Save and recall move that
 * record to and from a small text file. The model tests compare the generators with stored
 * sequences and with themselves, one long jump against many short ones. Service actions such as
 * stopping the converter clocks use the same record, so they too replace an earlier test's result.
 */
#include "hardware/memctl/quillon_selftests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "calibration/numeric/prbs_gen.h"
#include "hardware/memctl/prbs_models.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_selftest_support.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/reducer_rules.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "platform/os/file.h"

namespace {

constexpr char kResultFile[] = "c:\\scope\\data\\QuillonTest.txt";
// Sizes the name table and bounds the lookup in QuillonTestName. Too many names would not compile,
// but too few would leave null entries at the end, which the lookup would return as if the test
// were unknown.
constexpr int32_t kTestNames = 36;
// The test number is the index, so the order here is fixed by the test constants: a name inserted
// in the middle would relabel the tests after it.
const char* const kTestNameTable[kTestNames] = {
    "Socket",         "Test All",          "Quillon Regs",      "Acq RAM",
    "RAM PCI Port",   "PRBS Gen",          "Cmpr PRBS",         "Rdcr PRBS",
    "RP Scale",       "Trig Cntr",         "Check Config",      "Dump Raw Data",
    "Acquire Raw",    "Acquire Avg",       "Acquire Peak",      "Run Avg Slices",
    "Row Skip",       "Row Skip All",      "GainOffSat",        "Intrp Cal Loop",
    "DMA Blitz",      "Acq Blitz",         "Acq RAM Cal",       "Init Quillons",
    "UnInit Quillons", "Stop ADC Clks",    "Start ADC Clks",    "CkLoop JogStaSync",
    "CkLoop JogJogSync", "CkLoop RstStaSync", "Acq Status",     "Incr RAM Clks",
    "Reset RAM Clks", "Display Test",      "Save Test",         "Recall Test",
};
constexpr char kNoTestText[] = "No Test Performed";
constexpr char kIncrementRefusal[] = "Did not increment, must be functional Quillon.";

// Acq RAM: a constant captured into every sample byte and read back through the RAM port.
constexpr int32_t kAcqRamValues = 255;
// 128 samples of one byte fill exactly the 32 words read back below, so the two sizes must change
// together.
constexpr uint32_t kAcqRamSamples = 128;
constexpr uint32_t kAcqRamWords = 32;
// The second channel's data of a two-channel chip start here.
constexpr uint32_t kSecondChannelByte = 32;
// Multiplying a byte value by this repeats it in all four bytes of a word: 0x5A becomes
// 0x5A5A5A5A. No byte carries into the next as long as the value is at most 255.
constexpr uint32_t kEveryByte = 0x01010101u;

// PRBS Gen: the state P - L steps after L - 1 for the lengths 2 to 32.
constexpr int32_t kPrbsFirstLength = 2;
// Indexed directly by length, so entries 0 and 1 are fillers that the loop, starting at length 2,
// does not reach. Here P is the generator's Mask().
constexpr uint32_t kPrbsExpected[kPrbsMaxLength + 1] = {
    0,          0,          0x2,        0x7,        0x1,       0x16,      0x3,
    0x2,        0xAE,       0x8C,       0x1,        0x2,       0x242,     0x922,
    0x3849,     0x7FFB,     0xB6CA,     0x12494,    0x2E5DF,   0x1A340,   0x49249,
    0x4,        0x3FFFF2,   0x6B5ACC,   0x924929,   0x16DB6DD, 0x4752F7,  0x427B08D,
    0x3,        0xAAAAAAD,  0x1B6DB6C6, 0x6DB6DB68, 0xA5D9FA91,
};

// The model tests: a jump of 17000 positions must equal 1000 jumps of 17.
constexpr int32_t kJump = 17;
constexpr int32_t kJumps = 1000;
// Ranges 1 to 10 are tried; this also sizes the presence array in ModelRangeCovered, which must
// not be given a larger range.
constexpr int32_t kModelRanges = 10;
constexpr int32_t kRowValues = 10;
using sRow = uint32_t[kRowValues];

constexpr uint32_t kCmprRowSeed = 0xAAAAAAAAu;
// Row i belongs to range i + 1. The first column is the value straight after the reset, and the
// other nine follow by single steps.
constexpr sRow kCmprRows[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 1, 0, 0, 1},
    {2, 1, 2, 2, 0, 1, 2, 1, 1, 0}, {2, 1, 2, 0, 2, 3, 0, 0, 0, 3},
    {2, 1, 2, 0, 2, 3, 0, 0, 0, 3}, {2, 5, 2, 0, 2, 3, 0, 0, 0, 3},
    {2, 5, 6, 0, 2, 3, 0, 0, 0, 3}, {2, 6, 2, 0, 0, 0, 6, 0, 0, 4},
    {2, 6, 2, 0, 8, 0, 6, 0, 0, 4},
};

constexpr uint32_t kRdcrRowSeed = 0x839BE41Fu;
// Ranges 1 to 19, one row each, laid out like the rows above: the reset value first, then nine
// single steps.
constexpr sRow kRdcrRowsA[] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {1, 1, 0, 0, 1, 1, 1, 0, 0, 0},
    {1, 1, 2, 1, 1, 0, 0, 2, 2, 1},       {3, 1, 0, 2, 2, 0, 2, 0, 0, 3},
    {3, 1, 4, 2, 4, 2, 4, 4, 3, 2},       {3, 1, 2, 2, 2, 4, 3, 3, 2, 3},
    {3, 1, 6, 4, 4, 4, 3, 6, 3, 1},       {7, 1, 2, 4, 4, 7, 6, 3, 6, 4},
    {7, 1, 2, 4, 4, 7, 6, 3, 4, 7},       {7, 1, 2, 4, 7, 6, 3, 6, 7, 7},
    {7, 1, 2, 4, 7, 6, 6, 4, 7, 4},       {7, 1, 4, 4, 6, 3, 4, 7, 4, 11},
    {7, 1, 4, 12, 6, 6, 4, 7, 11, 5},     {7, 1, 4, 7, 3, 6, 7, 12, 5, 7},
    {7, 1, 4, 7, 3, 4, 7, 11, 7, 4},      {15, 2, 12, 14, 14, 15, 12, 5, 4, 14},
    {15, 2, 12, 14, 14, 15, 12, 5, 4, 14}, {15, 2, 12, 14, 14, 15, 12, 5, 4, 14},
    {15, 2, 12, 14, 14, 15, 12, 5, 4, 14},
};
// Tables B and C: ranges 4, 8, ..., 36.
constexpr uint32_t kRdcrRangeStep = 4;
constexpr sRow kRdcrRowsB[] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},            {5, 1, 5, 5, 5, 5, 5, 5, 5, 5},
    {5, 1, 5, 5, 5, 5, 5, 5, 5, 5},            {13, 1, 13, 13, 13, 13, 13, 5, 5, 13},
    {13, 1, 13, 13, 13, 13, 13, 5, 5, 13},     {13, 1, 13, 13, 13, 13, 13, 21, 21, 13},
    {13, 1, 13, 13, 13, 13, 13, 21, 21, 13},   {29, 1, 29, 29, 13, 29, 29, 21, 21, 29},
    {29, 1, 29, 29, 13, 29, 29, 21, 21, 29},
};
constexpr sRow kRdcrRowsC[] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},            {1, 1, 5, 5, 5, 5, 1, 5, 5, 5},
    {1, 1, 5, 5, 1, 5, 5, 5, 9, 5},            {13, 1, 13, 13, 13, 13, 13, 5, 5, 13},
    {13, 1, 13, 13, 13, 13, 13, 5, 5, 13},     {13, 1, 13, 13, 13, 13, 13, 21, 21, 13},
    {13, 1, 13, 13, 13, 13, 13, 21, 21, 13},   {29, 1, 29, 29, 13, 29, 29, 21, 21, 29},
    {29, 1, 29, 29, 13, 29, 29, 21, 21, 29},
};
// One set of reset arguments with its expected rows. The pointer carries no length, so count must
// match the array behind it; row i stands for range 4 x (i + 1).
struct sRdcrTable {
  int32_t type, mode;
  uint32_t start;
  int32_t eightLanes;
  const sRow* rows;
  int32_t count;
};
constexpr sRdcrTable kRdcrTables[] = {
    {6, 6, 4, 1, kRdcrRowsB, 9},
    {6, 2, 8, 0, kRdcrRowsC, 9},
};
// The last check: range 40, 35 positions on.
constexpr uint32_t kRdcrLastRange = 40, kRdcrLastStart = 12, kRdcrLastSteps = 35,
                   kRdcrLastValue = 21;

// RP Scale: the HiRes type's ramp through the pipe must stay within 40 counts of 256 k.
constexpr int32_t kHiResType = 5;
constexpr int32_t kRpPasses = 1000;
constexpr uint32_t kRpLimit = 40;
// Serves both as the number of ramp points and as the ideal gain per point. The expected output
// therefore runs from 0 to 255 x 256 = 65280, and changing this value moves both.
constexpr uint32_t kRampPoints = 256;

// Trig Cntr: words and their encodings.
struct sCounterPair {
  uint32_t word, encoded;
};
constexpr sCounterPair kCounterPairs[] = {
    {0x000045A8u, 0x0101D3BCu}, {0xFEDCBA98u, 0x051459CAu}, {0xFF807F00u, 0x02468C01u},
    {0xFCDE41B2u, 0x16853597u}, {0x06070809u, 0x88C4E271u},
};

// Reads a leading decimal number and ignores what follows it, so "12abc" gives 12. An empty line
// or one without a leading number returns false and leaves the output alone, which lets the caller
// keep its earlier value.
bool ParseResultInt(const std::string& line, long long* out) {
  if (line.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(line.c_str(), &end, 10);
  if (end == line.c_str()) return false;
  *out = v;
  return true;
}

// True when the 1000 recorded values contain each of 0 to n - 1 and nothing higher. For n = 3, the
// values 0, 1 and 2 must all occur, and a single 3 fails the check on the largest value.
bool ModelRangeCovered(const uint32_t* seen, uint32_t n) {
  uint32_t largest = 0;
  bool present[kModelRanges + 1] = {};
  for (int32_t i = 0; i < kJumps; ++i) {
    // The comparison with n also keeps the index inside the array, since values out of range are
    // only noted through the largest.
    if (seen[i] < n) present[seen[i]] = true;
    if (seen[i] > largest) largest = seen[i];
  }
  for (uint32_t v = 0; v < n; ++v)
    if (!present[v]) return false;
  return largest == n - 1;
}

// Shifting a 32-bit value by 32 or more is undefined in C++, and the shifts passed in are masked
// only to 8 bits. A count that large gives 0, as if all bits had been shifted out.
uint32_t PipeShift(uint32_t v, uint32_t s) { return s >= 32 ? 0 : v >> s; }

}  // namespace

const char* QuillonTestName(int32_t test) {
  return test >= 0 && test < kTestNames ? kTestNameTable[test] : nullptr;
}

// The one record that the tests, save and recall share. It is created on first use and handed out
// by reference, so a change made through it is seen by later callers.
sQuillonTestResult& QuillonTestResult() {
  static sQuillonTestResult result;
  return result;
}

// Fills the record and composes its text. Without a valid slot the chip name and its space are
// dropped, giving for example "Test: PRBS Gen, Status: Passed", and the chip is stored as 0. Only
// status 1 reads as passed.
void SetQuillonTestResult(int32_t test, int32_t status, int32_t slot) {
  sQuillonTestResult& r = QuillonTestResult();
  r.test = test;
  r.status = status;
  const bool hasChip = slot >= 0 && slot < kQuillonSlots;
  r.chip = hasChip ? slot : 0;
  r.time = std::time(nullptr);
  const char* name = QuillonTestName(test);
  // An unknown test number still replaces the numeric fields and the time; just the text falls
  // back to the fixed phrase.
  if (!name) {
    std::snprintf(r.text, sizeof r.text, "%s", kNoTestText);
    return;
  }
  std::snprintf(r.text, sizeof r.text, "Test: %s%s%s, Status: %s",
                hasChip ? QuillonChipName(slot) : "", hasChip ? " " : "", name,
                status == 1 ? "Passed" : "Failed");
}

int32_t GetQuillonTestResultText(char* dst) {
  const sQuillonTestResult& r = QuillonTestResult();
  // The destination must hold kQuillonTestTextBytes; a null one asks for the status alone.
  if (dst) std::snprintf(dst, kQuillonTestTextBytes, "%.*s", kQuillonTestTextBytes - 1, r.text);
  return r.status;
}

bool WriteQuillonTestResult(const char* path) {
  const sQuillonTestResult& r = QuillonTestResult();
  plat::crt::File f;
  if (!f.Open(path, "wb")) return false;
  // Five lines in a fixed order: test, chip, status, text, time. ReadQuillonTestResult relies on
  // this order, so the two must change together.
  f.Printf("%d\n%d\n%d\n%s\n%lld\n", r.test, r.chip, r.status, r.text,
           static_cast<long long>(r.time));
  // A failure reported on closing counts as a failed write.
  return f.Close();
}

// Reads the five lines straight into the shared record. False means only that the file could not
// be opened: a file that ends early, or a number that does not parse, leaves the fields concerned
// at their earlier values.
bool ReadQuillonTestResult(const char* path) {
  plat::crt::File f;
  if (!f.Open(path, "r")) return false;
  sQuillonTestResult& r = QuillonTestResult();
  std::string line;
  long long v = 0;
  // Same order as the first three lines written.
  int32_t* const numbers[] = {&r.test, &r.chip, &r.status};
  for (int32_t* field : numbers) {
    if (!f.GetLine(line)) return true;
    if (ParseResultInt(line, &v)) *field = static_cast<int32_t>(v);
  }
  if (!f.GetLine(line)) return true;
  std::snprintf(r.text, sizeof r.text, "%s", line.c_str());
  if (f.GetLine(line) && ParseResultInt(line, &v)) r.time = static_cast<time_t>(v);
  return true;
}

int32_t SaveQuillonTestResult(char* message) {
  char text[kQuillonTestTextBytes];
  // With no test recorded the file is left untouched, so an earlier saved result survives.
  if (QuillonTestResult().test == kQuillonTestNone) {
    QuillonTestMessage(message, "No Test Results To Save");
    return 0;
  }
  const bool ok = WriteQuillonTestResult(kResultFile);
  std::snprintf(text, sizeof text, ok ? "Test Saved To File %s" : "Could Not Write File %s",
                kResultFile);
  QuillonTestMessage(message, text);
  return ok ? 1 : 0;
}

int32_t RecallQuillonTestResult(char* message) {
  char text[kQuillonTestTextBytes];
  const bool ok = ReadQuillonTestResult(kResultFile);
  std::snprintf(text, sizeof text, ok ? "Test Recalled From File %s" : "Could Not Read File %s",
                kResultFile);
  QuillonTestMessage(message, text);
  return ok ? 1 : 0;
}

bool IsQuillonFunctional(int32_t slot) {
  // A slot needs a live chip first; after that a simulated chip qualifies at once, and a real one
  // only when its hardware is usable.
  if (!g_pQuillonMgr || !QuillonTestChip(slot)) return false;
  return g_pQuillonMgr->IsSimulated(slot) || g_pQuillonMgr->IsHardwareUsable(slot);
}

// ---- tests on a chip

int32_t TestQuillonSocket(char* message) {
  // Starts empty so that a valid string reaches the message even if the connection check writes
  // nothing. The text is passed on after success as well as failure.
  char text[cQuillonSimClient::kCheckTextBytes] = {};
  cQuillonSimClient* client = g_pQuillonMgr ? g_pQuillonMgr->Client() : nullptr;
  const int32_t ok = client && client->CheckConnection(text) ? 1 : 0;
  if (!client) std::snprintf(text, sizeof text, "%s", "Software Error");
  QuillonTestMessage(message, text);
  SetQuillonTestResult(kQuillonTestSocket, ok, kQuillonNoChip);
  return ok;
}

int32_t TestQuillonRegs(int32_t slot) {
  // Failure is recorded before the work starts, so each early return leaves a failed result
  // behind; the pass is written only at the end.
  SetQuillonTestResult(kQuillonTestRegs, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !c->regs || !c->regs->TestRegisters()) return 0;
  SetQuillonTestResult(kQuillonTestRegs, 1, slot);
  return 1;
}

int32_t TestCheckConfig(int32_t slot, char* message) {
  SetQuillonTestResult(kQuillonTestCheckConfig, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c) return 0;
  char text[kQuillonMessageBytes] = {};
  if (!c->ValidateConfig(text)) {
    QuillonTestMessage(message, text);
    return 0;
  }
  SetQuillonTestResult(kQuillonTestCheckConfig, 1, slot);
  return 1;
}

int32_t TestAcqRam(int32_t slot, char* message) {
  cQuillonChip* c = QuillonTestChip(slot);
  bool passed = c != nullptr && g_pQuillonUtil != nullptr;
  if (passed) {
    // Gives 0 to 254, each of which fits in a sample byte.
    const uint32_t v = QuillonTestRandom() % kAcqRamValues;
    char text[kQuillonMessageBytes] = {};
    // The override stays on until the RAM is read: a memory that makes its codes when they are
    // read (the simulated chips') then still gives the captured constant.
    if (!g_pQuillonUtil->CaptureConstant(static_cast<int32_t>(v), kAcqRamSamples, 1, text, true)) {
      QuillonTestMessage(message, text);
      passed = false;
    } else {
      // A two-channel chip in port mode 0 is read from byte 32 on, where its second channel's data
      // begin; other cases read from byte 0.
      const bool second = c->kind == kQuillonTwoChannel && c->portMode == 0;
      uint32_t words[kAcqRamWords] = {};
      passed = c->acqMem.ReadBlock(words, second ? kSecondChannelByte : 0, kAcqRamWords);
      // Must follow the read, for the reason given above, and comes before the comparison so that
      // a failed read or mismatch releases the overrides too.
      g_pQuillonUtil->ReleasePortOverrides();
      for (uint32_t i = 0; passed && i < kAcqRamWords; ++i) passed = words[i] == v * kEveryByte;
      if (!passed) QuillonTestMessage(message, "Failed Acq RAM Test");
    }
  }
  SetQuillonTestResult(kQuillonTestAcqRam, passed ? 1 : 0, slot);
  return passed ? 1 : 0;
}

int32_t IncrRamClockPhases(int32_t slot, char* message) {
  const bool ok = IsQuillonFunctional(slot);
  if (ok)
    QuillonTestChip(slot)->slice.StepPhases();
  else
    QuillonTestMessage(message, kIncrementRefusal);
  SetQuillonTestResult(kQuillonTestIncrRamClocks, ok ? 1 : 0, slot);
  return ok ? 1 : 0;
}

int32_t ResetRamClockPhases(int32_t slot) {
  // Without a chip there is nothing to restore, and the action is still recorded as passed.
  if (cQuillonChip* c = QuillonTestChip(slot)) c->slice.RestorePhases();
  SetQuillonTestResult(kQuillonTestResetRamClocks, 1, slot);
  return 1;
}

// ---- service actions

namespace {
// A service action on the utility, recorded as passed.
template <typename Action>
int32_t RecordedAction(int32_t test, Action act) {
  // Without the utility the action is skipped, yet the result is still recorded as passed: it
  // tells that the action was requested, not that it took effect.
  if (g_pQuillonUtil) act(*g_pQuillonUtil);
  SetQuillonTestResult(test, 1, kQuillonNoChip);
  return 1;
}
}  // namespace

int32_t InitQuillons() {
  return RecordedAction(kQuillonTestInit, [](cQuillonUtil& u) { u.Init(); });
}
int32_t UnInitQuillons() {
  return RecordedAction(kQuillonTestUnInit, [](cQuillonUtil& u) { u.UnInit(); });
}
int32_t StopAdcClocks() {
  return RecordedAction(kQuillonTestStopClocks, [](cQuillonUtil& u) { u.PauseAdcClocks(); });
}
int32_t StartAdcClocks() {
  return RecordedAction(kQuillonTestStartClocks, [](cQuillonUtil& u) { u.ResumeAdcClocks(0); });
}

// ---- the software models

int32_t TestPrbsGen() {
  bool passed = true;
  for (int32_t L = kPrbsFirstLength; passed && L <= kPrbsMaxLength; ++L) {
    // A new generator for each length, so no state carries over from the previous one.
    const auto gen = std::make_unique<cPrbsGen>(L, 1);
    const uint32_t start = static_cast<uint32_t>(L - 1);
    const uint32_t n = static_cast<uint32_t>(L);
    gen->state = start;
    // Going L steps forward must leave the start state, and going L steps back must return to it.
    // The second call depends on the state left by the first.
    if (gen->Advance(n) == start) passed = false;
    if (gen->Retreat(n) != start) passed = false;
    // The stored values count from L - 1, so the start is set again before the long jump. For
    // length 2 the start is 1 and the state expected is 2.
    gen->state = start;
    if (gen->Advance(gen->Mask() - n) != kPrbsExpected[L]) passed = false;
  }
  SetQuillonTestResult(kQuillonTestPrbsGen, passed ? 1 : 0, kQuillonNoChip);
  return passed ? 1 : 0;
}

int32_t TestCmprPrbs() {
  SetQuillonTestResult(kQuillonTestCmprPrbs, 0, kQuillonNoChip);
  // Kept between calls, which is harmless because each check begins with a reset.
  static cPrbsModel model;
  uint32_t seen[kJumps];
  for (uint32_t n = 1; n <= kModelRanges; ++n) {
    model.Reset(n, 1);
    for (int32_t i = 0; i < kJumps; ++i) {
      // The value is taken before the step, so the first entry is the reset value and the value
      // after the last jump is compared separately.
      seen[i] = model.Value();
      model.Step(kJump);
    }
    const uint32_t x = model.Value();
    model.Reset(n, 1);
    // One jump of 17000 must land where 1000 jumps of 17 did, which checks the model's long-jump
    // arithmetic against its short one. The same is then done backwards.
    if (model.Step(kJump * kJumps) != x) return 0;
    model.Reset(n, 1);
    for (int32_t i = 0; i < kJumps; ++i) model.Step(-kJump);
    const uint32_t y = model.Value();
    model.Reset(n, 1);
    if (model.Step(-kJump * kJumps) != y) return 0;
    if (!ModelRangeCovered(seen, n)) return 0;
  }
  // The row count comes from the table itself, so an added row is tested as the next range.
  for (uint32_t n = 1; n <= sizeof kCmprRows / sizeof kCmprRows[0]; ++n) {
    model.Reset(n, kCmprRowSeed);
    const uint32_t* row = kCmprRows[n - 1];
    if (model.Value() != row[0]) return 0;
    for (int32_t k = 1; k < kRowValues; ++k)
      if (model.Step(1) != row[k]) return 0;
  }
  SetQuillonTestResult(kQuillonTestCmprPrbs, 1, kQuillonNoChip);
  return 1;
}

namespace {
// Resets the model with the given arguments and compares ten values with a row: the one Reset
// returns, then nine single steps. The seed has its top bit set, so it is cast to the signed
// parameter and goes in as a negative number.
bool PatternRowHolds(cPatternModel& m, uint32_t n, int32_t type, int32_t mode, uint32_t start,
                     int32_t eightLanes, const uint32_t* row) {
  if (m.Reset(n, type, mode, start, eightLanes, static_cast<int32_t>(kRdcrRowSeed)) != row[0])
    return false;
  for (int32_t k = 1; k < kRowValues; ++k)
    if (m.Step(1) != row[k]) return false;
  return true;
}
}  // namespace

int32_t TestRdcrPrbs() {
  SetQuillonTestResult(kQuillonTestRdcrPrbs, 0, kQuillonNoChip);
  static cPatternModel model;
  uint32_t seen[kJumps];
  for (uint32_t n = 1; n <= kModelRanges; ++n) {
    model.Reset(n, 0, 2, 0, 0, 1);
    for (int32_t i = 0; i < kJumps; ++i) {
      seen[i] = model.Value();
      model.Step(kJump);
    }
    const uint32_t v = model.Value();
    model.Reset(n, 0, 2, 0, 0, 1);
    if (model.Step(kJump * kJumps) != v) return 0;
    if (!ModelRangeCovered(seen, n)) return 0;
  }
  for (uint32_t n = 1; n <= sizeof kRdcrRowsA / sizeof kRdcrRowsA[0]; ++n)
    if (!PatternRowHolds(model, n, 0, 2, 0, 0, kRdcrRowsA[n - 1])) return 0;
  // Index 0 tests range 4 and index 8 tests range 36.
  for (const sRdcrTable& t : kRdcrTables)
    for (int32_t i = 0; i < t.count; ++i)
      if (!PatternRowHolds(model, kRdcrRangeStep * static_cast<uint32_t>(i + 1), t.type, t.mode,
                           t.start, t.eightLanes, t.rows[i]))
        return 0;
  // A single jump of 35 from the reset must give 21, so this checks a position the ten-value rows
  // do not reach.
  model.Reset(kRdcrLastRange, 6, 2, kRdcrLastStart, 0, static_cast<int32_t>(kRdcrRowSeed));
  if (model.Step(kRdcrLastSteps) != kRdcrLastValue) return 0;
  SetQuillonTestResult(kQuillonTestRdcrPrbs, 1, kQuillonNoChip);
  return 1;
}

// Returns the largest distance between the scaled ramp and the ideal 256 x k. Each ramp input k x
// n is shifted by s1, multiplied by the divisor, shifted by s2, then multiplied by the mantissa
// and shifted by the exponent. Zero arguments count as 1.
uint32_t RpScaleDeviation(uint32_t interval, uint32_t divisor) {
  const uint32_t n = interval ? interval : 1, m = divisor ? divisor : 1;
  int32_t bits = 0;
  // This call also fills in bits, which the next line needs, so the two cannot be swapped.
  const uint32_t s1 = static_cast<uint32_t>(ComputeHiResShift(kHiResType, n, &bits)) & 0xFFu;
  const uint32_t s2 = ExtraShift(m, static_cast<uint32_t>(bits)) & 0xFFu;
  const uint32_t code = ScaleCode(n, s1, m, s2) & 0xFFFFu;
  // The low 12 bits are the multiplier and the next three a shift, offset by 4 to cover 4 to 11. A
  // code of 0x3800 gives 2048 and 3 + 4 = 7, a gain of 2048 / 128 = 16.
  const uint32_t mantissa = code & 0xFFFu, exponent = ((code >> 12) & 7u) + 4u;
  uint32_t worst = 0;
  for (uint32_t k = 0; k < kRampPoints; ++k) {
    const uint32_t y = PipeShift(PipeShift(PipeShift(k * n, s1) * m, s2) * mantissa, exponent);
    const uint32_t want = k * kRampPoints;
    // The smaller is taken from the larger because an unsigned difference would otherwise wrap to
    // a huge deviation.
    const uint32_t d = y > want ? y - want : want - y;
    if (d > worst) worst = d;
  }
  return worst;
}

int32_t TestRpScale() {
  uint32_t worst = 0;
  for (int32_t pass = 0; pass < kRpPasses; ++pass) {
    // Both are drawn from 0 to 32767, so k x n reaches at most 255 x 32767 = 8355585 and fits in
    // 32 bits.
    const uint32_t n = QuillonTestRandom(), m = QuillonTestRandom();
    const uint32_t d = RpScaleDeviation(n, m);
    if (d > worst) worst = d;
  }
  // A deviation of exactly 40 still passes; 41 in any of the 1000 passes fails the test.
  const int32_t passed = worst > kRpLimit ? 0 : 1;
  SetQuillonTestResult(kQuillonTestRpScale, passed, kQuillonNoChip);
  return passed;
}

uint32_t TranslateCounterWord(uint32_t word) { return PrbsPatternMapWord(word); }

int32_t TestTrigCntr() {
  bool passed = true;
  for (const sCounterPair& p : kCounterPairs)
    if (TranslateCounterWord(p.word) != p.encoded) passed = false;
  SetQuillonTestResult(kQuillonTestTrigCntr, passed ? 1 : 0, kQuillonNoChip);
  return passed ? 1 : 0;
}
