// The displayable signal, from which every signal of the instrument derives: the analog and
// digital channels, buses, waveform memories, math functions, histogram, colour-grade database,
// digital marker and serial trigger signals. To the attributes of cBaseSignal it adds a shared,
// counted holder of its buffer manager (which owns the sample memory), its display, one window
// state per waveform window and its filter, and it builds and applies the signal part of the
// waveform file header.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "signals/base_signal.h"

class cSignalBufferMgr;
class cBaseSigMemInstaller;
class cSignalDisplay;
class cWindowSig;
class cBaseFilter;
struct sXWindow;

// A buffer manager shared by counted users (all digital channels and buses share one). The
// manager is deleted with the last user; a holder may hold no manager.
class cBufferHolder {
 public:
  explicit cBufferHolder(cSignalBufferMgr* mgr) : mgr_(mgr) {}
  cBufferHolder(const cBufferHolder&) = delete;
  cBufferHolder& operator=(const cBufferHolder&) = delete;
  void AddUser() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Count - 1; at zero the manager and the holder are deleted.
  void Release();
  cSignalBufferMgr* Mgr() const { return mgr_; }
  int32_t UseCount() const { return count_.load(std::memory_order_acquire); }

 private:
  ~cBufferHolder();
  cSignalBufferMgr* mgr_;
  std::atomic<int32_t> count_{1};
};

// The signal part of a waveform file header (232 bytes, little-endian): a general block, the
// vertical record and one horizontal record per window.
#pragma pack(push, 1)
struct sWfmHorizontalRecord {
  int32_t pointCount;
  float span;
  double start;
  double interval;
  double firstX;
  int32_t formatCode;
  sUnits units;
};
struct sWfmHeaderBlock {
  int32_t sourceModel;        // 0
  int32_t reserved;           // 4, 0
  int32_t kind;               // 8
  int32_t valid;              // 12
  float verticalSettingC;     // 16
  int32_t completionCount;    // 20
  int32_t acquiredData;       // 24
  int32_t averagingCount;     // 28
  int32_t windowIndex;        // 32: 1 for the window-2 part, else 0
  int32_t two;                // 36, 2
  float bandwidthMax;         // 40
  float bandwidthMin;         // 44
  sTimeStamp recordStamp;     // 48
  int32_t recordWord;         // 56
  uint32_t signalFlags;       // 60
  int32_t operatorKind;       // 64
  int32_t displayedLastIndex; // 68
  uint32_t filterFlags;       // 72
  int32_t verticalCount;      // 76
  float verticalRange;        // 80
  double verticalCentre;      // 84
  double verticalIncrement;   // 92
  double verticalOffset;      // 100
  int32_t verticalFormat;     // 108
  sUnits verticalUnits;       // 112
  sWfmHorizontalRecord horizontal[2];  // 128, 180
};
#pragma pack(pop)
static_assert(sizeof(sWfmHorizontalRecord) == 52);
static_assert(offsetof(sWfmHorizontalRecord, span) == 4);
static_assert(offsetof(sWfmHorizontalRecord, start) == 8);
static_assert(offsetof(sWfmHorizontalRecord, interval) == 16);
static_assert(offsetof(sWfmHorizontalRecord, firstX) == 24);
static_assert(offsetof(sWfmHorizontalRecord, formatCode) == 32);
static_assert(offsetof(sWfmHorizontalRecord, units) == 36);
static_assert(sizeof(sWfmHeaderBlock) == 232);
static_assert(offsetof(sWfmHeaderBlock, kind) == 8);
static_assert(offsetof(sWfmHeaderBlock, valid) == 12);
static_assert(offsetof(sWfmHeaderBlock, verticalSettingC) == 16);
static_assert(offsetof(sWfmHeaderBlock, completionCount) == 20);
static_assert(offsetof(sWfmHeaderBlock, acquiredData) == 24);
static_assert(offsetof(sWfmHeaderBlock, averagingCount) == 28);
static_assert(offsetof(sWfmHeaderBlock, windowIndex) == 32);
static_assert(offsetof(sWfmHeaderBlock, two) == 36);
static_assert(offsetof(sWfmHeaderBlock, bandwidthMax) == 40);
static_assert(offsetof(sWfmHeaderBlock, recordStamp) == 48);
static_assert(offsetof(sWfmHeaderBlock, recordWord) == 56);
static_assert(offsetof(sWfmHeaderBlock, signalFlags) == 60);
static_assert(offsetof(sWfmHeaderBlock, operatorKind) == 64);
static_assert(offsetof(sWfmHeaderBlock, displayedLastIndex) == 68);
static_assert(offsetof(sWfmHeaderBlock, filterFlags) == 72);
static_assert(offsetof(sWfmHeaderBlock, verticalCount) == 76);
static_assert(offsetof(sWfmHeaderBlock, verticalRange) == 80);
static_assert(offsetof(sWfmHeaderBlock, verticalCentre) == 84);
static_assert(offsetof(sWfmHeaderBlock, verticalIncrement) == 92);
static_assert(offsetof(sWfmHeaderBlock, verticalOffset) == 100);
static_assert(offsetof(sWfmHeaderBlock, verticalFormat) == 108);
static_assert(offsetof(sWfmHeaderBlock, verticalUnits) == 112);
static_assert(offsetof(sWfmHeaderBlock, horizontal) == 128);
static_assert(offsetof(sWfmHeaderBlock, horizontal) + sizeof(sWfmHorizontalRecord) == 180);

// Why a header from a file was refused (0: it may be applied).
enum eWfmHeaderError : int32_t {
  kWfmHeaderOk = 0,
  kWfmHeaderBadKind = 1,
  kWfmHeaderBadWindow = 2,
  kWfmHeaderBadUnits = 3,
  kWfmHeaderBadCount = 4,
  kWfmHeaderBadFormat = 5,
  kWfmHeaderBadValue = 6,
  kWfmHeaderBadSignal = 7,
};
// The data format code of 32-bit samples (every 32-bit format is stored as this code).
constexpr int32_t kWfmFormatCode32 = 3;
// The deepest record a header may describe (points).
constexpr int32_t kMaxHeaderPoints = 1 << 28;
// Checks a header that came from outside: kind 0-8, window 0 or 1, known units, counts from -1 to
// the deepest record, format codes 0-3 and finite scales.
eWfmHeaderError ValidateWfmHeader(const sWfmHeaderBlock& header);

class cScopeSignal : public cBaseSignal {
 public:
  cScopeSignal(int32_t id, int32_t indexInCategory, int32_t category, const sSignalTemplate& signalTemplate,
               const sAxisTemplate& horizontal, const sAxisTemplate& vertical, int32_t sharingMode,
               cBaseFilter* filter);
  ~cScopeSignal() override;
  // The record fields and current window of the other signal (nothing for itself).
  cScopeSignal& operator=(const cScopeSignal& other);

  void SetKind(int32_t kind, sContext ctx) override;
  void CopyKindFrom(const cBaseSignal& other, sContext ctx) override;
  // Copies the record of another signal: at most `maximum` of its shown points (all when 0).
  virtual void CopyData(cScopeSignal& source, int32_t maximum);
  // Creates this class's buffer manager over the installer's memory.
  virtual void CreateBufferMgr(const cBaseSigMemInstaller* installer);
  // One analysis of the signal (the analyzer thread, for each signal of its analyse set): measure,
  // evaluate the signals derived from it, move its markers and redraw it in each window that
  // shows it. minimum (analog channels): lowered to the signal's acquisition count. Returns 0 when
  // the record waits for more acquisitions (a dependent waits, or its own average is not full),
  // else 2.
  virtual int32_t Analyze(int32_t newData, int32_t second, int32_t* minimum);
  // A record the acquisition averages that has not yet taken as many acquisitions as its averaging
  // count: one-shot acquisitions (single, digitize) go on until it has.
  bool AveragePending() const;
  // Points of the given signal shown in its current window (0 for an empty window).
  virtual int32_t PointCount(const cScopeSignal& signal) const;
  // First shown point of the given signal in its current window.
  virtual int32_t FirstPoint(const cScopeSignal& signal) const;
  virtual int32_t ClassCode() const { return 1; }

  // Display.
  cSignalDisplay* GetDisplay() const { return display_.get(); }
  void RecreateDisplay();
  cSignalDisplay* EnsureDisplay();
  // Clears the shown bits of both display words, the acquired-data count and the display.
  void ClearDisplay();

  // Window states.
  cWindowSig* GetWindowSig(int32_t window) const {
    return window == 0 || window == 1 ? windows_[window].get() : nullptr;
  }
  void CreateWindowSigs();
  // Window states on the given shared x results, and the given buffer holder adopted.
  void ShareBufferMgr(cBufferHolder* holder, const std::shared_ptr<sXWindow> xResults[2]);
  int32_t FirstShownWindow() const;
  int32_t ShownWindowCount() const;

  // Buffers.
  cBufferHolder* GetBufferHolder() const { return holder_; }
  cSignalBufferMgr* GetBufferMgr() const;
  // Replaces the holder by a new one holding `mgr` (count 1), releasing the old one.
  void AdoptNewBufferMgr(cSignalBufferMgr* mgr);
  // Fills the record over its stored length with the value (by the data format's size).
  void FillRecord(int32_t value);

  cBaseFilter* GetFilter() const { return filter_; }
  int32_t GetFilterArgument() const { return filterArg_; }
  void SetFilterArgument(int32_t argument) { filterArg_ = argument; }

  // Data formats of the current context.
  int32_t VerticalFormatCode() const { return DataFormatCode(GetDataFormat(kContextCurrent)); }
  int32_t HorizontalFormatCode() const { return DataFormatCode(GetHorizontalDataFormat(kContextCurrent)); }
  void SetVerticalFormat(int32_t type) { SetDataFormat(FormatDescriptorForType(type), kContextCurrent); }
  void SetHorizontalFormat(int32_t type) { SetHorizontalDataFormat(FormatDescriptorForType(type), kContextCurrent); }

  // The redraw family: each brings the shown windows up to date, then per window:
  // Redisplay draws, RedisplayWithMarkers refreshes the marker readouts, Measure measures and
  // evaluates the dependents, RefreshWindows only updates the window states.
  void Redisplay();
  void RedisplayWithMarkers();
  void Measure(int32_t newData);
  void RefreshWindows();
  // The measurement engine's default evaluation of the signal (0, and the display cleared,
  // without a valid record).
  double MeasureDefault();
  // The value and units a vertical (horizontal) scale readout shows: first the scale, else the
  // offset (position), from the settings of the signal's channel, memory or function.
  void GetVerticalReadoutValues(int32_t first, sUnits* units, double* value) const;
  void GetHorizontalReadoutValues(int32_t first, sUnits* units, double* value) const;
  // Scale and offset of the horizontal scale readout line.
  void GetScaleReadout(double* scale, double* offset) const;
  // Scale and offset of the time axis of a window context (a versus signal's X axis: its span
  // over 6 divisions from its start; otherwise over 10 divisions about its centre).
  void TimeAxisReadout(sContext window, double* scale, double* offset) const;
  // Writes a scale readout line into the readout row (when there is one). Offsets and positions
  // are written no finer than kReadoutFinestOfADivision of the scale: finer digits are what the
  // arithmetic of the scales leaves (a centre at "-1 fs" at 100 ns/div).
  static constexpr double kReadoutFinestOfADivision = 1e-6;
  void PostScaleReadout(int32_t vertical, int32_t row, double scale, double offset) const;

  // Takes the geometry of a new record from the incoming contexts (the acquisition framework
  // calls it for each signal of the record; `channel` is the channel group 0-5 of signals that
  // are not acquired channels, 6 the signal's own). keep: the record continues the previous one.
  // Returns 1 when something changed that the analysis must see.
  int32_t AcceptNewRecord(int32_t keep, int32_t channel);
  // A record that stays (the stopped instrument's) takes the display attributes its settings
  // changed since it was acquired: the vertical span, centre and reference level and each
  // window's span and start (a window whose values differ); they are marked changed in the
  // current contexts for the analysis and the display. The incoming contexts are left as they are: the next record still
  // takes everything that waits there (its volts per code and offset among it). Returns 1 when
  // something was taken; a vertical display the record took already is not taken again.
  int32_t TakeDisplayAttributes();
  // Vertical change bits: the span, centre and reference level; the units and label.
  static constexpr uint32_t kVerticalScaleChanged = 0x01;
  static constexpr uint32_t kVerticalNamingChanged = 0x02;
  // Horizontal change bit of a window: its span or start (and, from a record, its data) changed.
  static constexpr uint32_t kWindowPlacementChanged = 0x01;
  // Window 2's span and start from window 1 through the zoom ratios; window 2 gets new-data bit 0
  // when they change (window 1 too with markBoth).
  void UpdateZoomSpan(int32_t markBoth);
  // The same, for memories and for functions whose operand mode is 3 or 5 only.
  void UpdateZoomSpanIfZoomable(int32_t markBoth);
  bool IsZoomable() const;

  // The signal part of a waveform file header: part 0 the whole record, 1 and 2 the part shown in
  // window 1 or 2.
  void BuildWfmHeader(sWfmHeaderBlock& header, int32_t part) const;
  // Applies a header read from a file or a transfer. The header is checked first
  // (ValidateWfmHeader); a refused header changes nothing.
  eWfmHeaderError ApplyWfmHeader(const sWfmHeaderBlock& header);

 protected:
  void ReplaceHolder(cBufferHolder* holder);
  // The incoming vertical display attributes the change bits name, into the current context.
  void TakeVerticalDisplay(uint32_t bits);
  // A window's span and start from its incoming context (and the horizontal units).
  void TakeWindowPlacement(int32_t window);
  // Brings the shown windows up to date before an analysis or redraw: window 2 takes window 1's
  // geometry (and, for memories and zoomable functions, its zoom span); window 1 applies the
  // filter.
  void PrepareWindows(uint32_t mask, int32_t markBoth);
  template <class Fn>
  void ForShownWindows(int32_t markBoth, Fn fn);

 private:
  // The vertical display a held record took from the incoming context (TakeDisplayAttributes);
  // none since the record was accepted.
  struct sTakenDisplay {
    double range, centre, reference;
    bool operator==(const sTakenDisplay& o) const {
      return range == o.range && centre == o.centre && reference == o.reference;
    }
  };
  std::optional<sTakenDisplay> takenDisplay_;
  std::unique_ptr<cSignalDisplay> display_;
  cBufferHolder* holder_;
  std::unique_ptr<cWindowSig> windows_[2];
  int32_t filterArg_ = 0;
  cBaseFilter* filter_;
};

// Bytes of the second (x) block of a record: (1 << size class of the horizontal format) x (last
// index of the context + 1).
int32_t AuxRecordBytes(const cScopeSignal& signal, sContext ctx);

// Check words of a waveform record. The blocks are given with the bytes available; a record that
// claims more than is there makes the check fail (and the check word cover only what is there).
uint16_t MakeWfmChecksum(const cScopeSignal& signal, const sWfmHeaderBlock& header, const uint8_t* data,
                         size_t dataBytes, const uint8_t* second, size_t secondBytes);
// 1 when the stored check word fits the record, the signal's valid flag is 0 or 1, and both this
// instrument's model and the record's source model are known models (5-25); else 0.
int32_t VerifyWfmChecksum(uint16_t stored, const cScopeSignal& signal, const sWfmHeaderBlock& header,
                          const uint8_t* data, size_t dataBytes, const uint8_t* second, size_t secondBytes);
// The same two over a header read from a file, before any signal takes it: kind, operator kind,
// valid and data-present flags, data format and source model are the header's.
uint16_t MakeWfmHeaderChecksum(const sWfmHeaderBlock& header, const uint8_t* data, size_t dataBytes,
                               const uint8_t* second, size_t secondBytes);
int32_t VerifyWfmHeaderChecksum(uint16_t stored, const sWfmHeaderBlock& header, const uint8_t* data,
                                size_t dataBytes, const uint8_t* second, size_t secondBytes);
// The check word of a colour-grade database file: its sample word covers the whole block of hit
// cells (the file holds the cells, not a sample record), the others as for a record.
uint16_t MakeWfmDatabaseChecksum(const sWfmHeaderBlock& header, const uint8_t* cells, size_t cellBytes);
int32_t VerifyWfmDatabaseChecksum(uint16_t stored, const sWfmHeaderBlock& header, const uint8_t* cells,
                                  size_t cellBytes);
// The check word of a byte block: low byte 1, high byte the two's complement of the byte sum.
uint16_t BlockCheckWord(const uint8_t* bytes, size_t count);
