// The Ostrel converters' debug page of a board family, in group 40: choose a chip, run its
// memory self test into c:\scope\temp\bist.txt, set its decimation, take raw, stream and dump
// records into a text file ("time code" lines), restart the converters' clocks and retest a chip,
// and (where the family has them) move the chip's calibration factors between the block and a
// text file. Each family makes one page with its control ids, names and board hooks; the buttons
// pause a running acquisition before they touch a chip or a file. Files are named by the user:
// an empty name does nothing, a file that cannot be opened is skipped, a failed acquisition
// writes no file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

struct sControl;
class cOstrelChip;

namespace Velmar {

constexpr int32_t kOstrelDecimations = 10;
// The decimation factor of index 0-9 (1 for any other).
int32_t OstrelDecimationFactor(int32_t index);
// The time between samples of a raw or dump record at decimation 1, and of a stream record.
constexpr double kOstrelSampleSeconds = 5e-11;
constexpr double kOstrelStreamSampleSeconds = 5e-10;
constexpr const char* kOstrelBistReportPath = "c:\\scope\\temp\\bist.txt";

// The page's control ids in group 40.
struct sOstrelDebugIds {
  int32_t select, operation, fileToChip, chipToFile, fileName, selectFile, reset, test, doBist,
      viewBist, twoChannels, ndec, delay, applyDecimation, acqPoints, acqOffset, acqFileName,
      doAcq, doStream, doDump, viewAcq, displayMode;
};

// What differs between the families' pages.
struct sOstrelDebugBoard {
  sOstrelDebugIds ids;
  const char* streamName = "Do Acq";
  const char* dumpName = "Do Acq";
  // The file-name fields' size, their terminator included; a longer name refused whole (else
  // cut to fit).
  int32_t fileNameBytes = 2048;
  bool refuseLongNames = true;
  uint32_t leastAcqPoints = 0;
  // The operation list in its order: values 0-10 in value order, else the family's own order.
  bool operationsByValue = true;
  // Chip n of the board (null when not made).
  std::function<cOstrelChip*(int32_t n)> chip;
  // The memory-controller input that carries ADC n's stream.
  std::function<int32_t(int32_t n)> streamChannel;
  // The converters' clocks restarted.
  std::function<void()> restartClocks;
  // A chip's test: the chip's test sequence, the chip programmed again with its data.
  std::function<void(int32_t n)> retest;
  // The calibration factors of chip n from / into a text file (empty: the buttons do nothing).
  std::function<void(int32_t n, const char* path)> readFactors, writeFactors;
};

class cOstrelDebugPage {
 public:
  explicit cOstrelDebugPage(sOstrelDebugBoard board);
  ~cOstrelDebugPage();
  cOstrelDebugPage(const cOstrelDebugPage&) = delete;
  cOstrelDebugPage& operator=(const cOstrelDebugPage&) = delete;

  // The controls, null-terminated.
  sControl* const* Controls() const;
  sControl* Find(int32_t id) const;
  int32_t SelectedChipIndex() const;

  // The change routines.
  void LoadChipControls();
  void ReadFactorsFile();
  void WriteFactorsFile();
  void WriteBistReport();
  void ApplyDecimation();
  void DumpRawAcq();
  void DumpStreamAcq();
  void DumpDumpAcq();
  void ResetChips();
  void RetestChip();

  // The page that owns a control (null: none).
  static cOstrelDebugPage* Owning(const sControl* control);

  struct sState;
  sState& State() { return *s_; }

 private:
  std::unique_ptr<sState> s_;
};

// Writes "time code" lines, the time "%2.9e" from 0 in steps of `step` seconds; false when the
// file cannot be made.
bool WriteOstrelRecord(const char* path, const int16_t* codes, int32_t count, double step);

}  // namespace Velmar
