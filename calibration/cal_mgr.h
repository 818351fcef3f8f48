// The calibration manager: the base of each board family's manager. It keeps the family's
// calibration steps in three ordered lists (main, per channel, secondary), binds every listed step
// to its cells in the calibration status block, runs the lists with their log lines and times,
// keeps the named groups of steps that debug runs repeat, reads and writes the frame calibration
// file, and answers whether everything has passed. Exactly one manager exists at a time, behind
// g_pCalMgr; the family's hardware object makes and deletes it.
//
// The family's block starts with the 208-byte frame calibration header and holds the status
// block among its constants; the family sets both with SetCalBlock in its constructor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration/frame_cal_header.h"

class cCal;
class cCalLayout;
struct sTextWin;
struct sOneOfNEntry;

// What a listed step calibrates (sCalListEntry::flags, ListFailedSteps masks).
constexpr int32_t kCalFlagMain = 1;
constexpr int32_t kCalFlagVertical = 2;
constexpr int32_t kCalFlagTrigger = 4;
constexpr int32_t kCalFlagExternal = 8;

struct sCalListEntry {
  cCal* step = nullptr;
  int32_t flags = 0;
  // Channel entries: run in the reference pass only, the result stored in all four cells.
  int32_t allChannels = 0;
  // Channel entries: not run, counted as passed.
  int32_t skip = 0;
};

// A named group of steps that a debug run repeats.
struct sCalLogEntry {
  static constexpr int32_t kNameBytes = 32;
  char name[kNameBytes] = {};
  std::vector<cCal*> steps;
};

using CalProgressFn = int32_t (*)(int32_t);

// What a family's default header holds besides the shared defaults (Status 2, never calibrated,
// 30 degrees, no label, the current model): its length, revision byte, software revision and
// the expected pass times in seconds.
struct sCalHeaderDefaults {
  int32_t nBytes = 0;
  uint8_t rev = 0;
  const char* swRev = "";
  int32_t mainCalTime = 0;
  int32_t slotRefTime[4] = {};
  int32_t slotCalTime[4] = {};
  int32_t secondaryCalTime = 0;
};

class cCalMgr {
 public:
  static constexpr int32_t kMaxLogEntries = 100;
  static constexpr const char* kCalFolder = "C:\\scope\\cal";
  static constexpr const char* kFrameCalFile = "C:\\scope\\cal\\framecal.dat";
  static constexpr const char* kTextDumpFile = "C:\\scope\\cal\\framecal.txt";
  // Message 68: the instrument is not calibrated; 72: internal error, call for service.
  static constexpr int32_t kNotCalibratedMessage = 68;
  static constexpr int32_t kSaveFailedMessage = 72;

  cCalMgr();
  virtual ~cCalMgr();
  cCalMgr(const cCalMgr&) = delete;
  cCalMgr& operator=(const cCalMgr&) = delete;

  // ---- what the family gives
  // The date and temperature of the time-scale calibration (base: the header's).
  virtual void GetCalDate(sTimeStamp* out) const;
  virtual float GetCalTemperature() const;
  // The copies kept in non-volatile memory (base: as the header's).
  virtual void GetNvCalDate(sTimeStamp* out) { GetCalDate(out); }
  virtual float GetNvCalTemperature() { return GetCalTemperature(); }
  // Around every pass, also after an abort.
  virtual void BeginCal() {}
  virtual void EndCal() {}
  // The family adds its steps (AddMainCal, AddChannelCal, AddSecondaryCal) in run order.
  virtual void BuildCalLists() = 0;
  // The family adds its group entries (AddLogEntryGroup, AddLogEntry).
  virtual void BuildLogEntries() = 0;
  // Non-zero when a block read from the file belongs to this family (revision byte and exact
  // length); it may take the block over into its own.
  virtual int32_t Validate(const void* block, int32_t length) = 0;
  // The software revision text stored in the header and used in the archive name.
  virtual const char* GetRevisionText() const = 0;
  virtual void BeforeDebugRun(int32_t /*entryIndex*/) {}
  // After a debug run's steps, before its results are saved: the family puts back what its
  // steps leave set up for themselves (BeforeDebugRun put it aside).
  virtual void AfterDebugRun(int32_t /*entryIndex*/) {}
  // The family's default header and constants, and the frame model.
  virtual void SetFamilyDefaults() {}
  // Pushes the block's constants into the hardware.
  virtual void Apply() {}
  // Fills header fields just before the block is written.
  virtual void BeforeSave() {}
  // Makes the field registry over the block (NewLayout) and describes the header, the status
  // block and the family's fields. The registry is made when first needed (GetLayout, the layout
  // export and the text dump): it names every field of the block, thousands of them.
  virtual void DescribeCalBlock() = 0;

  // ---- lists
  // Each appends the step, names its status row and binds its cells, and adds a one-step log
  // entry: that entry's index, or -1 when the list (20 main, 50 channel, 20 secondary steps) or
  // the log entries (100) are full or the step is null (the refusal is logged).
  int32_t AddMainCal(cCal* step, int32_t flags);
  int32_t AddChannelCal(cCal* step, int32_t flags, int32_t allChannels, int32_t skip);
  int32_t AddSecondaryCal(cCal* step, int32_t flags);
  // A one-step entry named after the step; a prepared entry (the manager takes it over). The
  // index, or -1 past 100 entries.
  int32_t AddLogEntry(cCal* step);
  int32_t AddLogEntryGroup(std::unique_ptr<sCalLogEntry> entry);
  int32_t AddCalGroup(std::unique_ptr<sCalLogEntry> entry) {
    return AddLogEntryGroup(std::move(entry));
  }
  // The channel-list entries of `step` are not run, and count as passed, while `skipped`.
  void SetChannelStepSkipped(const cCal* step, bool skipped);
  const std::vector<sCalListEntry>& MainList() const { return main_; }
  const std::vector<sCalListEntry>& ChannelList() const { return channel_; }
  const std::vector<sCalListEntry>& SecondaryList() const { return secondary_; }
  int32_t GetLogEntryCount() const { return static_cast<int32_t>(logEntries_.size()); }
  const sCalLogEntry* GetLogEntry(int32_t i) const;

  // ---- log window, progress, date and temperature
  void SetLogWindowAndProgress(sTextWin* window, CalProgressFn progress);
  CalProgressFn* GetProgressCallback() { return &progress_; }
  sTextWin* GetLogWindow() const { return logWindow_; }
  // Current temperature := the board temperature; current date := now (the date becomes valid).
  void RecordTemperature();
  void RecordDate();
  // Both at once, the date valid (tests, and families that take them from elsewhere).
  void SetCurrentCal(const sTimeStamp& date, float temperature);
  // Back to the never-calibrated date (not valid).
  void ClearCurrentCal();
  // The current date, or the never-calibrated date while none is valid; the temperature, or
  // 30.0 while the date is not valid.
  void GetCurrentDate(sTimeStamp* out) const;
  float GetCurrentTemperature() const;
  void GetHeaderDate(sTimeStamp* out) const;
  float GetHeaderTemperature() const;

  // ---- results
  int32_t MainPassed() const;
  int32_t SecondaryPassed() const;
  int32_t ChannelVerticalPassed(int32_t channel) const;
  int32_t ChannelTriggerPassed(int32_t channel) const;
  // Main, secondary, and vertical and trigger of the instrument's channels (0-1 on a
  // two-channel model, else 0-3).
  int32_t AllCalsPassed() const;
  // The names of the failed steps whose flags meet `mask`, in list order.
  void ListFailedSteps(int32_t channel, int32_t mask, std::vector<std::string>* list) const;
  // The same for the last calibration run as it ended, also when the stored calibration came
  // back after it (its cells then hold the stored results); ListFailedSteps before any run.
  void ListRunFailedSteps(int32_t channel, int32_t mask, std::vector<std::string>* list) const;
  void MarkAllUncal();
  void MarkSelectedUncal();
  void MarkMainUncal(int32_t channel);
  void MarkChannelUncal(int32_t channel);
  void SetDefaultsAll();
  void PrepareMainCal();

  // ---- runs (kCalPassed, kCalFailed, kCalAborted)
  int32_t RunMainCals();
  int32_t RunChannelCals(int32_t channel, int32_t referencePass);
  int32_t RunSecondaryCals();
  // A complete calibration from the calibration dialog; stores or restores the result.
  int32_t RunUserCalibration();
  // Repeats log entry `entryIndex` as the calibration settings say, then saves.
  int32_t RunDebugEntry(int32_t entryIndex);
  int32_t DebugRun(const sCalLogEntry& entry, sTextWin* window, CalProgressFn progress,
                   int32_t channel, int32_t allChannels, int32_t count);
  // The choices of the control that selects a log entry (the manager owns the table).
  const sOneOfNEntry* BuildSelectionList();

  // ---- the frame calibration file
  // Reads framecal.dat: a block whose bytes sum to 0 and that the family accepts is taken;
  // otherwise the defaults (SetDefaultsAll) with message 68. Applied either way; 1.
  int32_t ReadFrameCal();
  int32_t LoadFrameCal() { return ReadFrameCal(); }
  // Takes a stored image as ReadFrameCal does, without the message: 1 when it was taken, 0 when
  // the defaults were loaded. Applied either way.
  int32_t LoadFrameCal(const void* stored, size_t length);
  // Stamps the header (date, temperature, revision, Status, checksum) and replaces framecal.dat
  // durably, then writes the archive copy (best effort). 0 when the file could not be replaced
  // (the old one is then whole).
  int32_t SaveFrameCal();
  // The archive copy "<rev> <computer> <%Y%B%d> <seconds>.stat" of the block as it is; 1 written.
  int32_t WriteArchive();
  void DescribeHeader();
  void DescribeCalStatus();
  void ExportLayout();
  int32_t WriteTextDump();
  int32_t ReadTextDump();
  // The field registry, made on first use.
  cCalLayout* GetLayout();

  // ---- the block
  void* GetCalBlock() const { return block_; }
  size_t GetCalBlockLength() const { return blockLength_; }
  sFrameCalHeader* Header() const { return static_cast<sFrameCalHeader*>(block_); }
  sCalStatusBlock* StatusBlock() const { return status_; }
  void SetAbortStep(cCal* step) { abortStep_ = step; }
  void SetExtraData(void* data, uint32_t length);
  const void* GetExtraData() const { return extra_; }
  uint32_t GetExtraLength() const { return extraLength_; }

 protected:
  // The family's block (header first, `length` bytes) and its status block.
  void SetCalBlock(void* block, size_t length, sCalStatusBlock* status);
  // Makes the field registry over the block (and the extra data as its second block).
  cCalLayout& NewLayout();
  // Overwrites the block's header with the family's defaults.
  void SetDefaultHeader(const sCalHeaderDefaults& defaults);

 private:
  int32_t AddToList(std::vector<sCalListEntry>& list, int32_t capacity, int32_t* cells,
                    int32_t cellStride, char (*names)[sCalStatusBlock::kNameChars],
                    const sCalListEntry& entry, const char* listName);
  // Runs the main or secondary list with its log lines; the pass time.
  int32_t RunFrameList(const std::vector<sCalListEntry>& list, int32_t* timeField);
  void RunAbortStep(int32_t channel);
  // The failed-calibration rule: 1 when the stored file is a valid block with Status 1 (the
  // failed block then goes to the archive only).
  bool StoredBlockPassed() const;
  // True when framecal.dat holds a whole block of this manager (its length, revision and a zero
  // sum): one a start would take; its header in `stored` when asked.
  bool StoredBlockValid(sFrameCalHeader* stored = nullptr) const;
  void StampHeader();
  int32_t Progress();

  // The status cells as the last calibration run ended (null before one).
  std::unique_ptr<sCalStatusBlock> runStatus_;
  void* block_ = nullptr;
  size_t blockLength_ = 0;
  sCalStatusBlock* status_ = nullptr;
  cCal* abortStep_ = nullptr;
  const char* selectionSlots_[kMaxLogEntries] = {};
  void* extra_ = nullptr;
  uint32_t extraLength_ = 0;
  std::vector<sCalListEntry> main_, channel_, secondary_;
  std::vector<std::unique_ptr<sCalLogEntry>> logEntries_;
  std::vector<sOneOfNEntry> selectionList_;
  sTextWin* logWindow_ = nullptr;
  CalProgressFn progress_ = nullptr;
  float currentTemperature_ = kNeverCalibratedTemperature;
  sTimeStamp currentDate_ = kNeverCalibratedDate;
  uint32_t dateValid_ = 0;
  std::unique_ptr<cCalLayout> layout_;
};

// The instrument's calibration manager (set by the board family's bring-up), or null.
extern cCalMgr* g_pCalMgr;
