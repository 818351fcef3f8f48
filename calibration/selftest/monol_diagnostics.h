// The display board's diagnostics: the memory test engine with its two algorithms, the failure
// reporter with its message tables, the six test bodies and the "Acq Interface Test Group"
// every family puts into its tree.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "calibration/selftest/monol_board.h"
#include "calibration/selftest/selftest_tree.h"

// Words of the board's memories.
inline constexpr uint32_t kVideoRamWords = 0x100000;
inline constexpr uint32_t kSramWords = 0x8000;
// Addresses with any bit of this mask set are not tested by the masked test.
extern uint32_t MemSkipMask;

class cMonolTestReport {
 public:
  static const char* BoardMessage(int32_t n);
  static const char* StepMessage(int32_t n);
  static const char* BlockName(int32_t n);
  void ReportStep(int32_t n);
  void ReportBoard(int32_t n);
  void ReportBit(int32_t n, int32_t bit);
  void ReportAddress(uint32_t address, uint32_t expected, uint32_t received);
  void ReportBlockCounts(int32_t n, const char* name, int32_t a, int32_t b);
};

class cMonolMemTest {
 public:
  // 1 pass, 0 fail.
  int32_t TestMemory(cMonolWords& words, uint32_t len, int32_t bits);
  // With MemSkipMask and the cancel checks: 1 pass, 0 fail, 3 cancelled.
  int32_t TestMemoryMasked(cMonolWords& words, uint32_t len, int32_t bits);
  void SaveBoardState(cMonolBoard& board, uint32_t* flags);
  void RestoreBoardState(cMonolBoard& board, uint32_t flags);

 private:
  int32_t Run(cMonolWords& words, uint32_t len, int32_t bits, bool masked);
};

cMonolMemTest* CurrentMonolMemTest();
cMonolTestReport* CurrentMonolTestReport();
// Made and deleted with the self-test objects.
void CreateMonolTestObjects();
void DeleteMonolTestObjects();

// The test bodies (1 pass, 0 fail, 3 cancelled).
int32_t TestVideoCtrlReg();
int32_t TestVideoRam();
int32_t TestVideoSram();
int32_t TestTriStateBuffer();
int32_t TestVideoNvsram();
int32_t TestTimer();
// The parts of the timer test, on a stopped timer.
int32_t TimerLoadTest(cMonolBoard& board);
int32_t TimerClockTest(cMonolBoard& board);
int32_t TimerRolloverTest(cMonolBoard& board);

// The "Acq Interface Test Group" at `level` with its six leaves.
std::unique_ptr<sSelfTestNodeDesc> BuildMonolTestGroup(int32_t level);
