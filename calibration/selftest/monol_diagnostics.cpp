/*
 * Tests a display board through the cMonolBoard interface and logs what fails. BuildMonolTestGroup
 * ties six routines to one group of the self-test tree; each of them fetches the current board and
 * fails when there is none. The video RAM and NVSRAM routines have cMonolMemTest save and quiet
 * the board, run its patterns and then restore the saved bits. Board, memory engine and report are
 * reached through globals, so SetCurrentMonolBoard and CreateMonolTestObjects must be called
 * before the group is run.
 */
#include "calibration/selftest/monol_diagnostics.h"

#include <cstdio>
#include <vector>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"

// Index bits that mark the words to leave out. Only masked runs read it, and they do so as they
// start, so it must be set before TestMemoryMasked is called.
uint32_t MemSkipMask = 0;

namespace monol_diagnostics {

// The position is the message number, so a text added or removed in the middle breaks the kBoard
// constants below. Entries 7, 8, 9 and 34 are pieces that get joined into longer lines.
const char* const kBoardMessages[] = {
    "",
    "    Monolite Board",
    "    NVRAM test failure",
    "    Video SRAM test failure",
    "    VRAM test failure",
    "    Loopback failure",
    "    Acq Write Clock Interrupt Polarity register test failure",
    "    Address = ",
    ", Expected = ",
    ", Received = ",
    "    Scroll counter not counting at either polarity reg. state",
    "    Register polarity control is reversed",
    "    Scroll counter counts at both polarity register states",
    "    Scroll counter working but missing clocks",
    "    Scroll counter bit is stuck high",
    "    Scroll counter bit is stuck low",
    "    Board Status[5] (Green[2]) is 1, should be 0",
    "    Board Status[4] (Red[3]) is 1, should be 0",
    "    Data error using video address to address Priority Encoder",
    "    Data error using VRAM data to address Priority Encoder",
    "    Incorrect data",
    "    Timer loading error",
    "    Timer is not being clocked",
    "    Timer rollover bit error",
    "    Timer rollover timeout error",
    "    Scroll counter doesn't change when Polarity is toggled",
    "    Expected data = ",
    "    RS-232 Ready, Not busy.",
    "    RS-232 Transmit Timeout",
    "    RS-232 Receive Timeout",
    "    RS-232 Not Ready",
    "    RS-232 No Transmit",
    "    RS-232 Receive Synchronization Error",
    "    RS-232 Receive Data Error",
    ",  Bit 2^",
    "    ControlRegister D[3] not getting programmed to 0",
    "    ControlRegister D[3] not getting programmed to 1",
};

const char* const kStepMessages[] = {
    "",
    "  Initialization",
    "  Polarity Check",
    "  Reset to Zero",
    "  Reset to all ones",
    "  Counter Bit test",
    "  Polarity Increment test",
    "  Loopback Transmit test",
    "  Loopback Receive test",
    "  Feature connector data disabled - zeroes test",
    "  Feature connector data enabled - zeroes test",
    "  Feature connector data disabled - ones test",
    "  Feature connector data enabled - ones test",
    "  Video address to Priority Encoder",
    "  VRAM data to Priority Encoder",
    "  Loopback zeroes test",
    "  Loopback Auto-Trigger bit test",
    "  Loopback Pre-trigger Clock bit test",
    "  Loopback Timeout bit test",
    "  Addressing test: ",
    "  Walking Bit test: ",
    "  Checking for all zeroes",
    "  VRam masked ",
};

const char* const kBlockNames[] = {"Single Block ", "Decr. Block  ", "Normal Write ",
                                   "Flash Write  ", "DecrVertLine "};

// Board and step texts by use.
enum : int32_t {
  kBoardVram = 4, kBoardAddress = 7, kBoardExpected = 8, kBoardReceived = 9,
  kBoardStatusGreen = 16, kBoardStatusRed = 17, kBoardVideoAddressPe = 18, kBoardVramDataPe = 19,
  kBoardTimerLoad = 21, kBoardTimerClock = 22, kBoardRollover = 23, kBoardRolloverTimeout = 24,
  kBoardBit = 34, kBoardCtrlTo0 = 35, kBoardCtrlTo1 = 36
};
enum : int32_t {
  kStepDisabledZeroes = 9, kStepEnabledZeroes = 10, kStepDisabledOnes = 11, kStepEnabledOnes = 12,
  kStepVideoAddressPe = 13, kStepVramDataPe = 14, kStepAddressing = 19, kStepWalkingBit = 20,
  kStepAllZeroes = 21, kStepVramMasked = 22
};
// kBlockOps stays last so that it equals the number of operations; kRepeats and kBlockNames follow
// the same order.
enum : int32_t { kSingleBlock, kDecrBlock, kNormalWrite, kFlashWrite, kDecrVertLine, kBlockOps };

constexpr uint32_t kTimerRunning = 0x10000;
constexpr int32_t kBusyPolls = 10000;
constexpr uint32_t kBusyBit = 0x4;
constexpr int32_t kTimerReads = 1000;
constexpr int32_t kTimerBits = 32, kFirstRolloverBit = 5;
constexpr uint32_t kStatusCtrlBit3 = 0x8, kStatusLoopback = 0x80;
constexpr uint32_t kStatusBit5 = 0x20, kStatusBit4 = 0x10;
constexpr uint32_t kCtrlProbeLow = 127, kCtrlProbeHigh = 128, kCtrlEnables = 0x0F;
constexpr uint32_t kModeFlash = 4, kModeClear = 5, kModeWrite = 6, kModeReset = 0;
// Bit 9 of the word index. With 1024 words to a column this leaves out rows 512 to 1023 of each:
// word 1535 is tested, word 1536 is not.
constexpr uint32_t kVramSkip = 512;
constexpr uint32_t kNvsramBytes = 0x20000;
constexpr uint32_t kBankBClearWords = 0x7FFFF;
constexpr uint32_t kSramClearWords = 0x1FFFC / 4;
constexpr uint32_t kSramFillWords = 0x7FFF;
constexpr uint32_t kScreenColumns = 640, kScreenRows = 480, kAreaRows = 511;
constexpr uint32_t kRowStride = 1024;
constexpr uint32_t kGridStep = 16, kGridShift = 8, kGridStarts = 16, kGridHalf = 8;
constexpr uint32_t kFull16 = 0xFFFF;
constexpr int32_t kRepeats[kBlockOps] = {0, 100, 10, 100, 50};

cMonolMemTest* g_memTest = nullptr;
cMonolTestReport* g_report = nullptr;

int32_t Line(const std::string& text) {
  cSelfTestLog* log = CurrentSelfTestLog();
  return log ? log->WriteLine(text) : 0;
}

std::string HexText(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Callers need no null check: while no report object exists, a static one takes the calls.
cMonolTestReport& Report() {
  static cMonolTestReport fallback;
  return g_report ? *g_report : fallback;
}

void Step() {
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
}

bool Stopped() { return cSelfTestMgr::StopRequested(); }

// Shifting a 32-bit value by 32 is undefined, so full width is handled apart. 16 bits give 0xFFFF.
uint32_t MaskOf(int32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Counts the places up to the highest set bit, not the set bits: 8 gives 4, and 0xFFFFF, the last
// index of 0x100000 words, gives 20.
int32_t BitCount(uint32_t v) {
  int32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Walking-bit pattern of pass p.
uint32_t Pattern(int32_t p, int32_t bits, uint32_t m) {
  if (p < bits) return (1u << p) & m;
  // The second half of the passes moves zeroes in from the bottom: with 16 bits, pass 16 gives
  // 0xFFFE, pass 17 gives 0xFFFC and pass 31 gives 0.
  if (p < 2 * bits) return (0xFFFFFFFEu << (p - bits)) & m;
  return 0;
}

// ---- block tests

void DrawGrid(cMonolBoard& b, uint32_t start, bool secondHalf, uint32_t value) {
  b.WaitReady();
  b.WriteDrawingMode(kModeWrite);
  b.WriteZeroRegister(0);
  b.WriteMask(0);
  for (uint32_t y = 0; y < kScreenRows; ++y) {
    // Odd rows are shifted by 8 columns, up for starts 0 to 7 and down for 8 to 15, so x0 stays
    // within 0 to 15. Start 3 draws columns 3, 19, 35 on even rows and 11, 27, 43 on odd ones.
    // CheckGrid must walk the same positions.
    const uint32_t x0 = y % 2 == 0 ? start : secondHalf ? start - kGridShift : start + kGridShift;
    for (uint32_t x = x0; x + x0 < kScreenColumns; x += kGridStep)
      b.BankA().Write(x * kRowStride + y, value);
  }
}

// Reads the grid back from bank A, compares the low 16 bits and adds the mismatches to *failures
// without resetting it. The answer is 0 for a match, else 1 in the first half and 2 in the second.
int32_t CheckGrid(cMonolBoard& b, uint32_t start, bool secondHalf, uint32_t expect,
                  int32_t* failures, bool clear) {
  if (clear) {
    b.WriteDrawingMode(kModeClear);
    b.WriteZeroRegister(0);
    b.WriteMask(kFull16);
  }
  int32_t bad = 0;
  for (uint32_t y = 0; y < kScreenRows; ++y) {
    const uint32_t x0 = y % 2 == 0 ? start : secondHalf ? start - kGridShift : start + kGridShift;
    for (uint32_t x = x0; x + x0 < kScreenColumns; x += kGridStep) {
      const uint32_t index = x * kRowStride + y;
      if ((b.BankA().Read(index) & kFull16) != (expect & kFull16)) ++bad;
      if (clear) b.BankB().Write(index, 0);
    }
  }
  *failures += bad;
  return bad == 0 ? 0 : secondHalf ? 2 : 1;
}


// Waits for the engine before each of the two register writes, then runs op count times.
// kSingleBlock has no case of its own, so for it only the registers are set.
void BlockOperation(cMonolBoard& b, int32_t op, int32_t m, int32_t count) {
  b.WaitReady();
  b.WriteZeroRegister(0);
  b.WaitReady();
  // The register takes the low 16 bits of the complement of m: 0 gives 0xFFFF, -1 gives 0 and 1
  // gives 0xFFFE.
  b.WriteMask(m == 0 ? kFull16 : m == -1 ? 0 : ~static_cast<uint32_t>(m) & kFull16);
  if (op == kNormalWrite) b.WriteDrawingMode(kModeWrite);
  for (int32_t i = 0; i < count; ++i) {
    switch (op) {
      case kDecrBlock: b.DecrementBlock(); break;
      case kNormalWrite: b.ClearArea(kScreenColumns, kAreaRows); break;
      case kFlashWrite: b.FlashWrite(); break;
      case kDecrVertLine:
        for (uint32_t x = 0; x < kScreenColumns; ++x) b.VerticalLine(x, 0, kAreaRows);
        break;
      default: break;
    }
  }
}

// For each of 16 starts, draws a grid of 0xFFFF, runs op with mask 0xFFFF and demands that the
// grid still reads 0xFFFF. countA gathers the mismatches of starts 0 to 7 and countB those of 8 to
// 15; the caller sets both to 0 first. The control enables stay set afterwards, so the caller also
// restores that register.
bool BlockTest(cMonolBoard& b, int32_t op, int32_t* countA, int32_t* countB) {
  b.WriteControl(b.ControlValue() | kCtrlEnables);
  b.WriteDrawingMode(kModeFlash);
  BlockOperation(b, kFlashWrite, -1, 1);
  bool failed = false;
  for (uint32_t start = 0; start < kGridStarts; ++start) {
    const bool second = start >= kGridHalf;
    DrawGrid(b, start, second, kFull16);
    if (op != kSingleBlock) BlockOperation(b, op, 0, kRepeats[op]);
    if (CheckGrid(b, start, second, kFull16, second ? countB : countA, op == kSingleBlock))
      failed = true;
    // Runs once more with mask 0, so that the old grid can be erased before the next start is
    // drawn. kSingleBlock has no block operation and uses normal writes.
    BlockOperation(b, op == kSingleBlock ? kNormalWrite : op, -1, 1);
  }
  BlockOperation(b, kFlashWrite, -1, 1);
  return !failed;
}

// With reversed false, status bits 5 and 4 must both be 1; with true, both must be 0. Status 0x20
// with reversed false passes bit 5 and fails bit 4.
bool StatusCheck(cMonolBoard& b, int32_t step, bool reversed) {
  const uint32_t s = b.ReadStatus();
  bool ok = true;
  const bool greenBad = reversed ? (s & kStatusBit5) != 0 : (s & kStatusBit5) == 0;
  const bool redBad = reversed ? (s & kStatusBit4) != 0 : (s & kStatusBit4) == 0;
  if (greenBad) {
    Report().ReportStep(step);
    Report().ReportBoard(kBoardStatusGreen);
    ok = false;
  }
  if (redBad) {
    if (ok) Report().ReportStep(step);
    Report().ReportBoard(kBoardStatusRed);
    ok = false;
  }
  return ok;
}

// The register cannot be read, so bits 2 and 3 are carried over from the shadow. The low two bits
// go to 1 and then to 3: shadow 0x04 writes 0x05, then 0x07.
void SramSelect(cMonolBoard& b) {
  const uint8_t s = b.SramAccessShadow() & 0x0C;
  b.WriteSramAccess(static_cast<uint8_t>(s + 1));
  b.WriteSramAccess(static_cast<uint8_t>(s + 3));
}
// Ends with the low two bits at 0 instead: shadow 0x04 writes 0x05, then 0x04.
void SramSelectData(cMonolBoard& b) {
  const uint8_t s = b.SramAccessShadow() & 0x0C;
  b.WriteSramAccess(static_cast<uint8_t>(s + 1));
  b.WriteSramAccess(s);
}
void SramBit2(cMonolBoard& b, bool on) {
  const uint8_t s = b.SramAccessShadow();
  b.WriteSramAccess(on ? static_cast<uint8_t>(s | 4) : static_cast<uint8_t>(s & 0xFB));
}
void SramBit3(cMonolBoard& b, bool on) {
  const uint8_t s = b.SramAccessShadow();
  b.WriteSramAccess(on ? static_cast<uint8_t>(s | 8) : static_cast<uint8_t>(s & 0xF7));
}
void Output(cMonolBoard& b, bool on) {
  const uint8_t s = b.OutputEnableShadow();
  b.WriteOutputEnable(on ? static_cast<uint8_t>(s | 4) : static_cast<uint8_t>(s & 0xFB));
}

// The wait is bounded: if the busy bit is still set after 10000 polls, the code goes on without an
// error, so a stuck bit cannot hang the test.
void StopTimerWhenIdle(cMonolBoard& b) {
  b.TimerStop();
  for (int32_t i = 0; i < kBusyPolls && (b.ReadBusy() & kBusyBit); ++i) {
  }
  b.TimerStop();
}

}  // namespace monol_diagnostics

// ---- report

const char* cMonolTestReport::BoardMessage(int32_t n) {
  using namespace monol_diagnostics;
  return n >= 0 && n < static_cast<int32_t>(std::size(kBoardMessages)) ? kBoardMessages[n] : "";
}
const char* cMonolTestReport::StepMessage(int32_t n) {
  using namespace monol_diagnostics;
  return n >= 0 && n < static_cast<int32_t>(std::size(kStepMessages)) ? kStepMessages[n] : "";
}
const char* cMonolTestReport::BlockName(int32_t n) {
  using namespace monol_diagnostics;
  return n >= 0 && n < static_cast<int32_t>(std::size(kBlockNames)) ? kBlockNames[n] : "";
}
void cMonolTestReport::ReportStep(int32_t n) { monol_diagnostics::Line(StepMessage(n)); }
void cMonolTestReport::ReportBoard(int32_t n) { monol_diagnostics::Line(BoardMessage(n)); }
void cMonolTestReport::ReportBit(int32_t n, int32_t bit) {
  monol_diagnostics::Line(std::string(BoardMessage(n)) +
                          BoardMessage(monol_diagnostics::kBoardBit) + std::to_string(bit));
}
void cMonolTestReport::ReportAddress(uint32_t address, uint32_t expected, uint32_t received) {
  using namespace monol_diagnostics;
  Line(std::string(BoardMessage(kBoardAddress)) + HexText(address) +
       BoardMessage(kBoardExpected) + HexText(expected) + BoardMessage(kBoardReceived) +
       HexText(received));
}
void cMonolTestReport::ReportBlockCounts(int32_t n, const char* name, int32_t a, int32_t b) {
  char text[160];
  std::snprintf(text, sizeof text, "%s%s\t%s%i, %s%i", StepMessage(n), name, "BankA Failures = ",
                a, "BankB Failures = ", b);
  monol_diagnostics::Line(text);
}

// ---- memory engine

int32_t cMonolMemTest::TestMemory(cMonolWords& words, uint32_t len, int32_t bits) {
  return Run(words, len, bits, false);
}

// Only this form leaves out the words of MemSkipMask and reacts to a stop request; TestMemory runs
// until it is done or finds an error.
int32_t cMonolMemTest::TestMemoryMasked(cMonolWords& words, uint32_t len, int32_t bits) {
  return Run(words, len, bits, true);
}

// Overwrites the memory, so a caller that needs the contents must save them. An addressing test on
// a few words comes first, then bit patterns over the range. The first mismatch is reported and
// ends the run.
int32_t cMonolMemTest::Run(cMonolWords& words, uint32_t len, int32_t bits, bool masked) {
  using namespace monol_diagnostics;
  // Also keeps len - 1 from wrapping when len is 0.
  if (len < 2) return kSelfTestPassed;
  cMonolTestReport& report = Report();
  const uint32_t m = MaskOf(bits);
  const uint32_t skip = masked ? MemSkipMask : 0;
  auto skipped = [skip](uint32_t a) { return (a & skip) != 0; };
  const int32_t c = BitCount(len - 1);
  // Index 0 and indexes with a single bit set: a stuck or shorted address line can make two of
  // them reach the same word, so writing one changes the other.
  std::vector<uint32_t> lines;  // A0 .. A(c-1)
  lines.push_back(0);
  for (int32_t k = 1; k < c; ++k) lines.push_back(1u << (k - 1));
  auto fail = [&](int32_t step, uint32_t a, uint32_t expected, uint32_t received) {
    report.ReportStep(step);
    report.ReportAddress(a, expected, received);
    return kSelfTestFailed;
  };
  // Addressing test.
  for (const uint32_t v : {0u, m}) {
    if (masked && Stopped()) return kSelfTestFailed;
    for (int32_t k = c - 1; k >= 0; --k)
      if (!skipped(1u << k)) words.Write(1u << k, v);
    words.Write(0, v);
    for (const uint32_t a : lines) {
      if (skipped(a)) continue;
      const uint32_t r = words.Read(a);
      if ((r & m) != v) return fail(kStepAddressing, a, v, r);
    }
    for (const uint32_t e : lines) {
      if (skipped(e)) continue;
      if (masked && Stopped()) return kSelfTestFailed;
      words.Write(e, ~v);
      for (const uint32_t a : lines) {
        if (a == e || skipped(a)) continue;
        const uint32_t r = words.Read(a);
        // The address reported is e, the word just written, while the received value comes from a,
        // where the change showed.
        if ((r & m) != v) return fail(kStepAddressing, e, v, r);
      }
      words.Write(e, v);
    }
  }
  if (masked && Stopped()) return kSelfTestCancelled;
  for (uint32_t a = 0; a < len; ++a)
    if (!skipped(a)) words.Write(a, 0);
  // Walking-bit test.
  uint32_t previous = 0;
  // Each pass checks what the pass before it wrote and writes its own pattern in the same sweep,
  // so 16 bits take 33 passes. The fill above supplies the 0 that pass 0 looks for, and the loop
  // after this one checks the last pattern.
  for (int32_t p = 0; p <= 2 * bits; ++p) {
    if (masked && p % 3 == 0 && Stopped()) return kSelfTestCancelled;
    const uint32_t h = Pattern(p, bits, m);
    for (uint32_t j = len - 1; j >= 1; --j) {
      if (skipped(j)) continue;
      const uint32_t r = words.Read(j);
      if ((r & m) != previous) return fail(kStepWalkingBit, j, previous, r);
      words.Write(j, h);
    }
    previous = h;
  }
  for (uint32_t j = len - 1; j >= 1; --j) {
    if (skipped(j)) continue;
    const uint32_t r = words.Read(j);
    if ((r & m) != 0) return fail(kStepAllZeroes, j, 0, r);
  }
  if (masked && Stopped()) return kSelfTestCancelled;
  return kSelfTestPassed;
}

// Packs register A into bits 0-7, register B into bits 8-15 and the timer state into bit 16: A
// 0x25 and B 0x40 with a stopped timer give 0x4025. The timer counts as running when two reads
// differ.
void cMonolMemTest::SaveBoardState(cMonolBoard& b, uint32_t* flags) {
  using namespace monol_diagnostics;
  const uint8_t a = b.ReadRegA(), bb = b.ReadRegB();
  uint32_t f = static_cast<uint32_t>(bb) << 8 | a;
  const uint32_t t1 = b.TimerRead(), t2 = b.TimerRead();
  if (t1 != t2) f |= kTimerRunning;
  *flags = f;
  // Bits are cleared one at a time, each after a fresh read, so the rest of the register keeps its
  // present value. Bit 2 of A goes last, just ahead of stopping the timer.
  auto clearB = [&](int bit) {
    const uint8_t v = b.ReadRegB();
    if (v & (1u << bit)) b.WriteRegB(static_cast<uint8_t>(v & ~(1u << bit)));
  };
  auto clearA = [&](int bit) {
    const uint8_t v = b.ReadRegA();
    if (v & (1u << bit)) b.WriteRegA(static_cast<uint8_t>(v & ~(1u << bit)));
  };
  clearB(6);
  clearA(5);
  clearB(4);
  clearB(3);
  clearA(1);
  clearA(0);
  clearA(2);
  StopTimerWhenIdle(b);
}

// Sets the bits that were set when saved and clears none. Register B sits eight bits up in flags,
// so 0x4000 is its bit 6. The timer and bit 2 of A, the last to go in SaveBoardState, come back
// first.
void cMonolMemTest::RestoreBoardState(cMonolBoard& b, uint32_t flags) {
  using namespace monol_diagnostics;
  if (flags & kTimerRunning) b.TimerStart();
  auto setA = [&](int bit) { b.WriteRegA(static_cast<uint8_t>(b.ReadRegA() | 1u << bit)); };
  auto setB = [&](int bit) { b.WriteRegB(static_cast<uint8_t>(b.ReadRegB() | 1u << bit)); };
  if (flags & 0x4) setA(2);
  if (flags & 0x4000) setB(6);
  if (flags & 0x20) setA(5);
  if (flags & 0x1000) setB(4);
  if (flags & 0x800) setB(3);
  if (flags & 0x2) setA(1);
  if (flags & 0x1) setA(0);
}

cMonolMemTest* CurrentMonolMemTest() { return monol_diagnostics::g_memTest; }
cMonolTestReport* CurrentMonolTestReport() { return monol_diagnostics::g_report; }

void CreateMonolTestObjects() {
  // Without this a second call would leak the earlier pair. Pointers fetched before the call are
  // no longer valid after it.
  DeleteMonolTestObjects();
  monol_diagnostics::g_memTest = new cMonolMemTest;
  monol_diagnostics::g_report = new cMonolTestReport;
}

void DeleteMonolTestObjects() {
  delete monol_diagnostics::g_memTest;
  monol_diagnostics::g_memTest = nullptr;
  delete monol_diagnostics::g_report;
  monol_diagnostics::g_report = nullptr;
}

// ---- test bodies

int32_t TestVideoCtrlReg() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  if (!b) return kSelfTestFailed;
  const uint32_t present = b->ControlValue();
  int32_t result = kSelfTestPassed;
  // Status bit 3 must read 0 after 127 is written and 1 after 128. Both probes run even if the
  // first fails, and the earlier control value is written back at the end.
  b->WriteControl(kCtrlProbeLow);
  if (b->ReadStatus() & kStatusCtrlBit3) {
    Report().ReportBoard(kBoardCtrlTo0);
    result = kSelfTestFailed;
  }
  Step();
  b->WriteControl(kCtrlProbeHigh);
  if (!(b->ReadStatus() & kStatusCtrlBit3)) {
    Report().ReportBoard(kBoardCtrlTo1);
    result = kSelfTestFailed;
  }
  Step();
  b->WriteControl(present);
  Step();
  return result;
}

int32_t TestVideoRam() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  cMonolMemTest* t = CurrentMonolMemTest();
  if (!b || !t) return kSelfTestFailed;
  MemSkipMask = kVramSkip;
  uint32_t flags = 0;
  t->SaveBoardState(*b, &flags);
  const uint32_t present = b->ControlValue();
  b->WriteControl(present | kCtrlEnables);
  b->WriteDrawingMode(kModeReset);
  b->WriteDrawingMode(kModeWrite);
  b->WriteMask(kFull16);
  b->WriteMask(0);
  Step();
  int32_t memory = kSelfTestCancelled;
  if (!Stopped()) {
    const int32_t a = t->TestMemoryMasked(b->BankA(), b->VideoRamWords(), 16);
    Step();
    int32_t bank = a;
    // Bank B is tested even when bank A failed, so errors in both reach the log.
    if (a != kSelfTestCancelled && !Stopped()) {
      const int32_t bb = t->TestMemoryMasked(b->BankB(), b->VideoRamWords(), 16);
      Step();
      bank = bb == kSelfTestCancelled ? bb : (a == kSelfTestPassed && bb == kSelfTestPassed)
                                                 ? kSelfTestPassed
                                                 : kSelfTestFailed;
    }
    // Asked again because Run answers kSelfTestFailed when a stop reaches it during the addressing
    // test; here a standing request turns that into cancelled, which also skips the block tests.
    memory = Stopped() ? kSelfTestCancelled : bank;
  }
  bool blocksFailed = false;
  if (memory != kSelfTestCancelled) {
    const bool all = SelfTestNeighbours().InternalMode();
    // Internal mode runs all five operations and logs their counts. Otherwise only normal write,
    // flash write and vertical line run, and just pass or fail shows.
    for (int32_t op = all ? kSingleBlock : kNormalWrite; op < kBlockOps; ++op) {
      int32_t countA = 0, countB = 0;
      if (!BlockTest(*b, op, &countA, &countB)) blocksFailed = true;
      if (all) Report().ReportBlockCounts(kStepVramMasked, cMonolTestReport::BlockName(op), countA, countB);
      Step();
    }
  }
  int32_t result = memory;
  if (blocksFailed) {
    Report().ReportBoard(kBoardVram);
    Step();
    result = kSelfTestFailed;
  }
  // Comes after the last BlockTest, which leaves the enable bits set.
  b->WriteControl(present);
  t->RestoreBoardState(*b, flags);
  return result;
}

int32_t TestVideoSram() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  cMonolMemTest* t = CurrentMonolMemTest();
  if (!b || !t) return kSelfTestFailed;
  const uint8_t shadow = b->SramAccessShadow();
  MemSkipMask = 0;
  Step();
  SramSelect(*b);
  SramBit2(*b, false);
  const int32_t result = t->TestMemory(b->VideoSram(), kSramWords, 16);
  Step();
  b->WriteSramAccess(shadow);
  return result;
}

// Fills the SRAM with zeroes and then with ones, and reads the status with bit 3 of the access
// register off and on. Both status bits must be 1 in three of the four cases; with zeroes and bit
// 3 on they must be 0.
int32_t TestTriStateBuffer() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  if (!b) return kSelfTestFailed;
  int32_t result = kSelfTestPassed;
  Step();
  b->WriteSramAccess(0);
  b->WriteMask(kFull16);
  b->WriteDrawingMode(kModeWrite);
  for (uint32_t i = 0; i < kBankBClearWords; ++i) b->BankB().Write(i, 0);
  // The output stays off until the last lines of the routine. Nothing returns in between, and a
  // new early exit would have to turn it on again.
  Output(*b, false);
  SramBit2(*b, true);
  SramSelect(*b);
  for (uint32_t i = 0; i < kSramClearWords; ++i) b->VideoSram().Write(i, 0);
  SramBit2(*b, false);
  SramBit3(*b, false);
  if (!StatusCheck(*b, kStepDisabledZeroes, false)) result = kSelfTestFailed;
  Step();
  SramBit3(*b, true);
  if (!StatusCheck(*b, kStepEnabledZeroes, true)) result = kSelfTestFailed;
  Step();
  SramBit2(*b, true);
  for (uint32_t i = 0; i < kSramFillWords; ++i) b->VideoSram().Write(i, kFull16);
  SramBit2(*b, false);
  SramBit3(*b, false);
  if (!StatusCheck(*b, kStepDisabledOnes, false)) result = kSelfTestFailed;
  SramBit3(*b, true);
  if (!StatusCheck(*b, kStepEnabledOnes, false)) result = kSelfTestFailed;
  if (!(b->ReadStatus() & kStatusLoopback)) {
    // After an earlier failure the address check logs nothing, as the result is failed already.
    // The data check further down reports in either case.
    const bool earlier = result == kSelfTestFailed;
    SramBit2(*b, false);
    SramSelect(*b);
    // Each word holds its own index, so a word reached through a wrong address reads back a
    // different number.
    for (uint32_t i = 0; i < kSramWords; ++i) b->VideoSram().Write(i, i);
    SramSelect(*b);
    SramBit2(*b, false);
    for (uint32_t i = 0; i < kSramWords; ++i) {
      if ((b->VideoSram().Read(i) & kFull16) == (i & kFull16)) continue;
      if (!earlier) {
        Report().ReportStep(kStepVideoAddressPe);
        Report().ReportBoard(kBoardVideoAddressPe);
        result = kSelfTestFailed;
      }
      break;
    }
    Step();
    SramSelectData(*b);
    bool anyDiffers = false;
    // Here a difference is the good outcome: after SramSelectData the words must not all read back
    // as their index. The loop ends at the first one that differs.
    for (uint32_t i = 0; i < kSramWords && !anyDiffers; ++i)
      anyDiffers = (b->VideoSram().Read(i) & kFull16) != (i & kFull16);
    if (!anyDiffers) {
      Report().ReportStep(kStepVramDataPe);
      Report().ReportBoard(kBoardVramDataPe);
      result = kSelfTestFailed;
    }
    Step();
  }
  Output(*b, true);
  return result;
}

int32_t TestVideoNvsram() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  cMonolMemTest* t = CurrentMonolMemTest();
  if (!b || !t) return kSelfTestFailed;
  Step();
  uint32_t flags = 0;
  t->SaveBoardState(*b, &flags);
  Step();
  // The test overwrites this memory, so 0x20000 / 4 = 0x8000 words are copied first and written
  // back whatever the result. kSramWords must not exceed that count, or the words beyond it would
  // be lost.
  std::vector<uint32_t> saved(kNvsramBytes / 4);
  for (uint32_t i = 0; i < saved.size(); ++i) saved[i] = b->Nvsram().Read(i);
  const int32_t result = t->TestMemory(b->Nvsram(), kSramWords, 8);
  Step();
  for (uint32_t i = 0; i < saved.size(); ++i) b->Nvsram().Write(i, saved[i]);
  t->RestoreBoardState(*b, flags);
  return result;
}

// Loads one bit at a time with the timer stopped, since a running timer could move on before the
// read. A bad bit is logged and the loop goes on.
int32_t TimerLoadTest(cMonolBoard& b) {
  using namespace monol_diagnostics;
  b.TimerStop();
  int32_t result = kSelfTestPassed;
  for (int32_t i = 0; i < kTimerBits; ++i) {
    b.TimerLoad(1u << i);
    if (b.TimerRead() != (1u << i)) {
      Report().ReportBit(kBoardTimerLoad, i);
      result = kSelfTestFailed;
    }
  }
  return result;
}

// Any change within 1000 reads proves that the timer is clocked. Both ways out leave it stopped.
int32_t TimerClockTest(cMonolBoard& b) {
  using namespace monol_diagnostics;
  b.TimerStop();
  const uint32_t v = b.TimerRead();
  b.TimerStart();
  for (int32_t i = 0; i < kTimerReads; ++i) {
    if (b.TimerRead() != v) {
      b.TimerStop();
      return kSelfTestPassed;
    }
  }
  b.TimerStop();
  Report().ReportBoard(kBoardTimerClock);
  return kSelfTestFailed;
}

// Loads a single bit i and lets the timer count down past it. The first changed value must have
// bit i clear and bit i - 1 set: 32 goes to 31, and (31 >> 4) & 3 is 1.
int32_t TimerRolloverTest(cMonolBoard& b) {
  using namespace monol_diagnostics;
  b.TimerStop();
  int32_t reads = 0;
  int32_t result = kSelfTestPassed;
  // Starting at bit 5 leaves room for the timer to run on before it is read: from 32, any value
  // from 31 down to 16 passes.
  for (int32_t i = kFirstRolloverBit; i < kTimerBits; ++i) {
    b.TimerStop();
    const uint32_t loaded = 1u << i;
    b.TimerLoad(loaded);
    b.TimerStart();
    uint32_t x = loaded;
    do {
      b.TimerStop();
      x = b.TimerRead();
      b.TimerStart();
      ++reads;
    } while (x == loaded && reads <= kTimerReads);
    int32_t code = 0;
    if (reads > kTimerReads)
      code = kBoardRollover;
    else if (((x >> (i - 1)) & 3u) != 1u)
      code = kBoardRolloverTimeout;
    if (code) {
      Report().ReportBit(code, i);
      result = kSelfTestFailed;
    }
  }
  return result;
}

int32_t TestTimer() {
  using namespace monol_diagnostics;
  cMonolBoard* b = CurrentMonolBoard();
  if (!b) return kSelfTestFailed;
  // Found out first, because the stop below would hide it.
  const bool running = b->TimerRead() != b->TimerRead();
  const uint8_t a = b->ReadRegA();
  Step();
  if (a & 0x4) b->WriteRegA(static_cast<uint8_t>(a & ~0x4));
  StopTimerWhenIdle(*b);
  Step();
  b->TimerStop();
  // The three tests overwrite the timer, so its value is read while it stands still and loaded
  // back before any restart.
  const uint32_t saved = b->TimerRead();
  const int32_t load = TimerLoadTest(*b);
  const int32_t clock = TimerClockTest(*b);
  const int32_t rollover = TimerRolloverTest(*b);
  b->TimerStop();
  Step();
  b->TimerLoad(saved);
  if (running) b->TimerStart();
  if (a & 0x4) b->WriteRegA(static_cast<uint8_t>(b->ReadRegA() | 0x4));
  Step();
  // All three tests have run by now, so one failure does not hide another. The expression relies
  // on kSelfTestFailed being zero and kSelfTestPassed being non-zero.
  return load && clock && rollover ? kSelfTestPassed : kSelfTestFailed;
}

// The leaves sit one level below the group, in table order, and the group takes ownership of them.
// A new test needs a row here and a routine without parameters that returns a self-test result.
std::unique_ptr<sSelfTestNodeDesc> BuildMonolTestGroup(int32_t level) {
  struct sLeaf {
    const char *name, *shortId;
    int32_t step;
    const char* funcName;
    int32_t (*routine)();
  };
  static const sLeaf kLeaves[] = {
      {"Video Ctrl Reg Tests", "VidCtrlST", 325, "Video Ctrl Reg", TestVideoCtrlReg},
      {"Video Ram Tests", "VidRamST", 120, "Video Ram", TestVideoRam},
      {"Video SRam Tests", "VidSRamST", 490, "Video SRam", TestVideoSram},
      {"Tri State Buffer Tests", "TriStateST", 130, "Tri State Buffer", TestTriStateBuffer},
      {"Video NVSRam Tests", "NVSRamST", 325, "Video NVSRam", TestVideoNvsram},
      {"Timer Tests", "TimerST", 240, "Timer", TestTimer},
  };
  std::vector<std::unique_ptr<sSelfTestNodeDesc>> leaves;
  for (const sLeaf& l : kLeaves)
    leaves.push_back(MakeSelfTestLeafDesc(
        {l.name, l.shortId, level + 1, kNodeTest, l.step, kInstructionDialog, kInputNone, 0, 1},
        l.funcName, l.routine));
  return MakeSelfTestGroupDesc({"Acq Interface Test Group", "AcqIntGrp", level, kNodeTest, 100,
                                kInstructionDialog, kInputNone, 1, 0},
                               std::move(leaves));
}

namespace monol_board {
// Not owned: nothing here deletes it, so whoever sets it must keep the board alive while the tests
// run.
cMonolBoard* g_board = nullptr;
}  // namespace monol_board
cMonolBoard* CurrentMonolBoard() { return monol_board::g_board; }
void SetCurrentMonolBoard(cMonolBoard* board) { monol_board::g_board = board; }
