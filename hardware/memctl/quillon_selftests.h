// The service engineer's tests of the memory-controller chips: numbered operations run from the
// debug panel with the chip slot selected there (registers, acquisition RAM, the software models
// of the chip's generators, the read-out pipe scaler, the trigger-delay counter encoding, the
// configuration check, and the service actions around the ADC clocks and the RAM clock phases).
// Every operation records its outcome in one process-wide result record, which can be shown,
// saved to c:\scope\data\QuillonTest.txt and recalled. Operations return 1 (passed, done) or 0
// (failed, refused); the ones that can fail leave their text in the caller's message buffer.
// They run on the GUI thread with the acquisition stopped.
#pragma once
#include <cstdint>
#include <ctime>

// The test numbers.
enum eQuillonTest : int32_t {
  kQuillonTestSocket = 0,
  kQuillonTestAll = 1,
  kQuillonTestRegs = 2,
  kQuillonTestAcqRam = 3,
  kQuillonTestRamPciPort = 4,
  kQuillonTestPrbsGen = 5,
  kQuillonTestCmprPrbs = 6,
  kQuillonTestRdcrPrbs = 7,
  kQuillonTestRpScale = 8,
  kQuillonTestTrigCntr = 9,
  kQuillonTestCheckConfig = 10,
  kQuillonTestDumpRaw = 11,
  kQuillonTestAcquireRaw = 12,
  kQuillonTestAcquireAvg = 13,
  kQuillonTestAcquirePeak = 14,
  kQuillonTestAvgSlices = 15,
  kQuillonTestRowSkip = 16,
  kQuillonTestRowSkipAll = 17,
  kQuillonTestGainOffSat = 18,
  kQuillonTestIntrpCal = 19,
  kQuillonTestDmaBlitz = 20,
  kQuillonTestAcqBlitz = 21,
  kQuillonTestAcqRamCal = 22,
  kQuillonTestInit = 23,
  kQuillonTestUnInit = 24,
  kQuillonTestStopClocks = 25,
  kQuillonTestStartClocks = 26,
  kQuillonTestClockLoop = 27,  // start mode 1; 28 and 29 start modes 2 and 3
  kQuillonTestAcqStatus = 30,
  kQuillonTestIncrRamClocks = 31,
  kQuillonTestResetRamClocks = 32,
  kQuillonTestDisplay = 33,
  kQuillonTestSave = 34,
  kQuillonTestRecall = 35,
  kQuillonTestNone = 37,  // nothing recorded yet
};
constexpr int32_t kQuillonTestTextBytes = 800;
// A chip argument for the tests without a chip.
constexpr int32_t kQuillonNoChip = -1;

// The name of a test number ("Socket" ... "Recall Test"); null for a number that is no test.
const char* QuillonTestName(int32_t test);

struct sQuillonTestResult {
  int32_t test = kQuillonTestNone;
  int32_t chip = 0;    // the slot the test ran on, 0 without a chip
  int32_t status = 1;  // 1 passed, 0 failed
  char text[kQuillonTestTextBytes] = "No Test Performed";
  time_t time = 0;
};
sQuillonTestResult& QuillonTestResult();

// Records a test: "Test: [chip name ]test name, Status: Passed|Failed".
void SetQuillonTestResult(int32_t test, int32_t status, int32_t slot);
// Copies the text (kQuillonTestTextBytes) and answers the status.
int32_t GetQuillonTestResultText(char* dst);
int32_t SaveQuillonTestResult(char* message);
int32_t RecallQuillonTestResult(char* message);
// The record in the results-file format, at a path; false when the file could not be opened.
// A short or damaged file leaves the fields it cannot read as they were.
bool WriteQuillonTestResult(const char* path);
bool ReadQuillonTestResult(const char* path);

// The chip is simulated, or its hardware is present and mapped.
bool IsQuillonFunctional(int32_t slot);

int32_t TestQuillonSocket(char* message);
int32_t TestQuillonRegs(int32_t slot);
int32_t TestAcqRam(int32_t slot, char* message);
int32_t TestPrbsGen();
int32_t TestCmprPrbs();
int32_t TestRdcrPrbs();
int32_t TestRpScale();
int32_t TestTrigCntr();
int32_t TestCheckConfig(int32_t slot, char* message);
int32_t InitQuillons();
int32_t UnInitQuillons();
int32_t StopAdcClocks();
int32_t StartAdcClocks();
int32_t IncrRamClockPhases(int32_t slot, char* message);

// The tests that acquire: raw codes, their mean and their peaks against constant port data; the
// reducer's read-out with its Row Skip bit off and on (quick or full); the gain/offset/saturation
// block in and out of pass-thru; one time-interpolator calibration pass; the acquisition status
// register test. And Test All: the main tests of one chip in order, stopping at the first failure.
int32_t TestAcquireRaw(int32_t slot, char* message);
int32_t TestAcquireAvg(int32_t slot, char* message);
int32_t TestAcquirePeak(int32_t slot, char* message);
int32_t TestRowSkip(int32_t slot, char* message, bool full);
int32_t TestGainOffSat(int32_t slot, char* message);
int32_t RunIntrpCalStep(char* message);
int32_t TestAcqStatus(char* message);
int32_t RunAllQuillonTests(int32_t slot, char* message);
int32_t ResetRamClockPhases(int32_t slot);

// The service tests: the RAM port's single words and a block; 32000 raw codes of each input
// channel into c:\scope\data\raw.txt; the slice means of the first chip pair; one pass of the
// DMA stress loop (the first pass loads the RAM image; a failing pass writes its dump at
// `dumpPath`); the RAM capture-clock calibration (not on simulated chips); 1000 pauses and
// resumptions of the ADC clocks with a start mode 1-3.
int32_t TestRamPciPort(int32_t slot);
int32_t DumpRawAdcData(int32_t slot, char* message);
int32_t RunAvgAdcSlices(char* message);
int32_t TestDmaBlitz(int32_t slot, int32_t firstRun, char* message, const char* dumpPath);
// The acquisition stress loop: acquisitions with random time-outs while the trigger level sweeps,
// until the cancel box is pressed; an acquisition that neither ends nor times out fails it.
int32_t TestAcqBlitz(int32_t slot, char* message);
// Its timer's callback: the acquisition status is marked timed out.
void OnAcqBlitzTimer();
int32_t RunAcqRamCal(char* message);
int32_t RunAdcClockLoop(int32_t startMode);
// The sample a DMA pass expects: the RAM byte of its index high, the run number low.
uint16_t ExpectedDmaSample(uint32_t index, uint32_t run);
bool IsDmaSampleWrong(const uint16_t* samples, uint32_t index, uint32_t run);
// What a read-out buffer holds where no sample arrived.
constexpr uint16_t kQuillonInvalidSample = 1;

// The encoding of the trigger-delay counter registers: each byte b replaced by the pattern-window
// byte at bit b.
uint32_t TranslateCounterWord(uint32_t word);
// The largest distance from 256 k of the read-out pipe's scaled ramp k = 0..255 for an interval
// and a divisor (0 taken as 1).
uint32_t RpScaleDeviation(uint32_t interval, uint32_t divisor);
