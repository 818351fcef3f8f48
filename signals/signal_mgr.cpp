/*
 * Builds the signal objects from a few templates, files them by id and by role, and gives them
 * buffer managers that take memory from one installer. The constructor does this in a fixed order:
 * installer and filters, signals in id order, the shared digital manager, the remaining managers,
 * then the memory check. The timebase accessors then work on signal 0, and the change-bit methods
 * walk the acquired signals, with window 0 or 1 turned into an incoming context. The global
 * functions at the end create and delete the single manager and keep the refusal flag that a
 * failed memory check sets.
 */
#include "signals/signal_mgr.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "signals/base_filter.h"
#include "signals/display_settings.h"
#include "signals/function_signal.h"
#include "signals/math_neighbours.h"
#include "signals/memory_installer.h"
#include "signals/serial_trigger_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

cSignalMgr* g_pSignalMgr = nullptr;

const char kSignalMemoryFailureText[] =
    "Physical Memory Buffer Allocation Failed.  Check Physical memory size in the control panel and reboot\n";

namespace {

// The two text cells every template's label and source serial point at.
const char kEmptyLabel[] = "";
// These arrays have static storage, so the pointers in the templates and in copies of them stay
// valid for the whole run.
const char kEmptySerial[] = "";

sSignalTemplate DefaultSignalTemplate() {
  sSignalTemplate t;
  t.signalFlags = 0;
  t.bandwidthMax = 1e9f;
  t.bandwidthMin = 0.0f;
  t.operatorKind = 8;  // "magnify"
  t.sourceSerial = kEmptySerial;
  t.verticalSettingC = 50.0f;
  // Index of the last of the 4096 points that the default horizontal template spreads over the
  // screen, counted from 0.
  t.lastIndex = 4095;
  t.averagingCount = 1;
  t.label = kEmptyLabel;
  t.completionCount = 4095;
  t.kind = 0;
  return t;
}

// Eight divisions of one volt, 16-bit codes.
sAxisTemplate DefaultVerticalTemplate() {
  sAxisTemplate a;
  a.centre = 0.0;
  a.range = 8.0;
  a.format = FormatDescriptorForType(kFormatSigned16);
  // About 0.000153 V per code; one division of 1 V is 52224 / 8 = 6528 codes.
  a.increment = 8.0 / 52224.0;  // full screen over the normal code range
  a.offset = 0.0;
  a.units = sUnits{kUnitVolt, kUnitConstant, 1, 0};
  return a;
}

// One millisecond across the screen, 4096 points.
sAxisTemplate DefaultHorizontalTemplate() {
  sAxisTemplate a;
  a.range = 1e-3;
  a.centre = -5e-4;  // the horizontal start: the left edge
  a.format = FormatDescriptorForType(kFormatSigned16);
  // About 0.244 microseconds per sample. Counted from the origin of -5e-4 s, sample 2048 falls on
  // time 0 and sample 4095 just short of +5e-4 s.
  a.increment = 1e-3 / 4096.0;
  a.offset = -5e-4;
  a.exponent1 = -3;
  a.exponent2 = -3;
  a.units = sUnits{kUnitSecond, kUnitConstant, 1, 0};
  return a;
}

// The three defaults are filled by their member initialisers, which run before the constructor
// body. The body can therefore copy them and change just the kind, the operator or the sample
// format.
struct sTemplates {
  sSignalTemplate defaultSignal = DefaultSignalTemplate();
  sAxisTemplate defaultHorizontal = DefaultHorizontalTemplate();
  sAxisTemplate defaultVertical = DefaultVerticalTemplate();
  sSignalTemplate digital, bus, histogram, database, marker;
  sAxisTemplate histogramHorizontal, databaseHorizontal, histDbVertical;
  sTemplates() {
    digital = defaultSignal;
    digital.kind = 2;
    digital.operatorKind = 2;
    bus = defaultSignal;
    bus.kind = 2;
    bus.operatorKind = 3;
    marker = defaultSignal;
    marker.kind = 2;
    histogram = defaultSignal;
    histogram.kind = 5;
    database = defaultSignal;
    database.kind = 7;
    histogramHorizontal = defaultHorizontal;
    histogramHorizontal.format = FormatDescriptorForType(kFormatBins32);
    databaseHorizontal = defaultHorizontal;
    databaseHorizontal.format = FormatDescriptorForType(kFormatCounts32);
    histDbVertical = defaultVertical;
    histDbVertical.format = FormatDescriptorForType(kFormatCounts32);
  }
};

// Atomic, so a thread that is about to start the acquisition can read it while another one builds
// the manager.
std::atomic<bool> g_AcquisitionRefused{false};

}  // namespace

// ---- cBaseSignalMgr ----

void cBaseSignalMgr::SyncContexts(int32_t id) {
  cScopeSignal* s = Signal(id);
  if (s == nullptr && id == kSerialTriggerSignal) return;
  if (s == nullptr) return;
  // The copies start from the current context, so that one must hold the wanted geometry and scale
  // before this method is called.
  for (int32_t c : {kContextStored, kContextAveraging, 4, kContextVersus}) {
    s->CopyGeometry(*s, kContextCurrent, c);
    s->CopyVerticalScale(*s, kContextCurrent, c);
  }
  // The current window is the source and the other one the target. With current context 1, window
  // 2 overwrites window 1; with any other value, window 1 overwrites window 2. Swapping the
  // arguments would overwrite the geometry in use.
  if (s->GetCurrentContext() == 1) s->CopyGeometry(*s, kContextWindow2, kContextWindow1);
  else s->CopyGeometry(*s, kContextWindow1, kContextWindow2);
}

// Takes an index into derived_, not a signal id. The constructor puts functions from slot 0, the
// histogram in 8, the database in 9, the marker in 10 and the buses from 11. An index out of range
// or an empty slot is ignored.
void cBaseSignalMgr::SyncDerived(int32_t definition) {
  if (definition < 0 || definition >= 15 || derived_[definition] == nullptr) return;
  SyncContexts(derived_[definition]->GetId());
}

// Expands to one getter. A window other than 0 or 1, or a missing signal 0, yields the type's zero
// value, so a caller cannot tell that case from a stored zero. Adding the window to
// kContextIncoming1 relies on the two incoming contexts having consecutive numbers.
#define VANTOR_TIMEBASE_ACCESSOR(Type, Get, Set, Attr)                                   \
  Type cBaseSignalMgr::Get(int32_t w) const {                                            \
    return WindowOk(w) && Reference() ? Reference()->Attr(w + kContextIncoming1) : Type{}; \
  }
VANTOR_TIMEBASE_ACCESSOR(double, GetTimeSpan, SetTimeSpan, GetHorizontalSpan)
VANTOR_TIMEBASE_ACCESSOR(double, GetTimeStart, SetTimeStart, GetHorizontalStart)
VANTOR_TIMEBASE_ACCESSOR(int32_t, GetPadCount, SetPadCount, GetPadCount)
VANTOR_TIMEBASE_ACCESSOR(int32_t, GetLastIndex, SetLastIndex, GetLastIndex)
VANTOR_TIMEBASE_ACCESSOR(int32_t, GetRefIntParam1, SetRefIntParam1, GetHorizontalExponent1)
VANTOR_TIMEBASE_ACCESSOR(int32_t, GetRefIntParam2, SetRefIntParam2, GetHorizontalExponent2)
VANTOR_TIMEBASE_ACCESSOR(double, GetSampleInterval, SetSampleInterval, GetSampleInterval)
VANTOR_TIMEBASE_ACCESSOR(double, GetSampleOrigin, SetSampleOrigin, GetSampleOrigin)
#undef VANTOR_TIMEBASE_ACCESSOR

void cBaseSignalMgr::SetTimeSpan(float v, int32_t w) {
  // The setters ignore a bad window or a missing reference signal silently. The acquired signals
  // share their incoming time cells, so writing through signal 0 is enough to reach the others.
  if (WindowOk(w) && Reference()) Reference()->SetHorizontalSpan(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetTimeStart(double v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetHorizontalStart(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetPadCount(int32_t v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetPadCount(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetLastIndex(int32_t v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetLastIndex(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetRefIntParam1(int32_t v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetHorizontalExponent1(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetRefIntParam2(int32_t v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetHorizontalExponent2(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetSampleInterval(double v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetSampleInterval(v, w + kContextIncoming1);
}
void cBaseSignalMgr::SetSampleOrigin(double v, int32_t w) {
  if (WindowOk(w) && Reference()) Reference()->SetSampleOrigin(v, w + kContextIncoming1);
}

// Copies cell by cell within signal 0, from one window's incoming context to the other's. Nothing
// is written unless both windows are valid.
void cBaseSignalMgr::CopyTimebase(int32_t from, int32_t to) {
  if (!WindowOk(from) || !WindowOk(to) || Reference() == nullptr) return;
  cScopeSignal* r = Reference();
  const sContext f = from + kContextIncoming1;
  const sContext t = to + kContextIncoming1;
  r->SetPadCount(r->GetPadCount(f), t);
  r->SetFilterFlags(r->GetFilterFlags(f), t);
  r->SetHorizontalSettingB(r->GetHorizontalSettingB(f), t);
  r->SetLastIndex(r->GetLastIndex(f), t);
  r->SetSampleInterval(r->GetSampleInterval(f), t);
  r->SetSampleOrigin(r->GetSampleOrigin(f), t);
  r->SetHorizontalExponent1(r->GetHorizontalExponent1(f), t);
  r->SetHorizontalExponent2(r->GetHorizontalExponent2(f), t);
}

bool cBaseSignalMgr::AnyChangeBits(uint32_t bits, int32_t w) const {
  if (!WindowOk(w)) return false;
  // The iterator walks this local copy, so the member set stays as it is in this const method.
  sSignalSet inUse = channelsInUse_;
  sSignalSetIter it(inUse);
  int32_t id = 0;
  while (it.Next(id)) {
    // The set may name ids beyond the acquired signals; this test must come before the array is
    // indexed.
    if (id >= kAcquiredSignalCount || acquired_[id] == nullptr) continue;
    if (acquired_[id]->GetHorizontalChangeBits(w + kContextIncoming1) & bits) return true;
  }
  return false;
}

// Reaches every acquired signal that exists, whether or not it is in channelsInUse_, whereas
// AnyChangeBits looks at the channels in use alone. Bits that were already set stay set.
void cBaseSignalMgr::SetChangeBits(uint32_t bits, int32_t w) {
  if (!WindowOk(w)) return;
  for (cScopeSignal* s : acquired_)
    if (s) s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(w + kContextIncoming1) | bits, w + kContextIncoming1);
}

// Clears the given bits in one window and leaves its other bits, and the other window, as they
// were.
void cBaseSignalMgr::ClearChangeBits(uint32_t bits, int32_t w) {
  if (!WindowOk(w)) return;
  for (cScopeSignal* s : acquired_)
    if (s) s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(w + kContextIncoming1) & ~bits, w + kContextIncoming1);
}

void cBaseSignalMgr::PropagateChangeBits(int32_t from, int32_t to) {
  if (!WindowOk(from) || !WindowOk(to)) return;
  for (cScopeSignal* s : acquired_) {
    if (s == nullptr) continue;
    // Just the low 12 bits travel, and they are merged into the target. With 0x1041 in the source
    // and 0x0002 in the target, the target becomes 0x0043 and the source keeps 0x1041.
    const uint32_t pending = s->GetHorizontalChangeBits(from + kContextIncoming1) & 0xFFFu;
    s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(to + kContextIncoming1) | pending, to + kContextIncoming1);
  }
}

// Returns a reference, so a caller can replace the filter of an id. Ids out of range share one
// extra slot at the end of the table; a write through such an id changes what the other bad ids
// get.
cBaseFilter*& FilterTableEntry(int32_t id) {
  static cBaseFilter* table[kFilterTableSize + 1] = {};
  // A function-local static is initialised once, on the first call, so the null filters are in
  // place before an entry is handed out and later calls do not overwrite replaced ones.
  static const bool filled = [] {
    for (cBaseFilter*& f : table) f = &g_NullFilter;
    return true;
  }();
  (void)filled;
  return table[id >= 0 && id < kFilterTableSize ? id : kFilterTableSize];
}

// ---- cSignalMgr ----

cSignalMgr::cSignalMgr(const sSignalMgrConfig& config) {
  // Made first because the buffer managers below are created with it.
  installer_ = new cSigMemInstaller(config.memoryCapacity, g_SerialTriggerData, kSerialTriggerDataBytes);
  // The pointers are copied here and handed to the signal constructors. A table entry replaced
  // later does not change filters_ of a manager that already exists.
  for (int32_t id = 0; id < kSignalCount; ++id) filters_[id] = FilterTableEntry(id);
  static const sTemplates templates;
  const sTemplates& t = templates;

  // The incoming time cells of both windows, shared by every acquired signal.
  BuildSharedHorizontalCells(t.defaultSignal, t.defaultHorizontal);

  // Signals are created in id order: the k-th created has id k.
  sSignalSet all(kSerialTriggerSignal, kSerialTriggerSignal);  // ids 0-54
  sSignalSetIter ids(all);
  int32_t id = 0;
  // Advances id as a side effect. The loops below test their own count before they call it; the
  // other way round, each loop would use up one id at its end and shift the ids of the signals
  // that follow.
  auto next = [&ids, &id]() { return ids.Next(id); };
  // The signal must be in signals_ before SyncContexts runs, since that method looks it up by id.
  auto store = [this](cScopeSignal* s) {
    signals_[s->GetId()] = s;
    SyncContexts(s->GetId());
  };

  for (int32_t n = 0; n < kAnalogChannelCount && next(); ++n) {
    auto* s = new cAnalogSignal(id, n, t.defaultSignal, t.defaultHorizontal, t.defaultVertical, 2, filters_[id]);
    acquired_[id] = s;
    analog_[n] = s;
    store(s);
  }
  // analog_ has two more slots than there are analog channels here, so AnalogChannel(4) and
  // AnalogChannel(5) answer null.
  analog_[4] = analog_[5] = nullptr;
  for (int32_t n = 0; n < kDigitalChannelCount && next(); ++n) {
    auto* s = new cDigitalSignal(id, n, t.digital, t.defaultHorizontal, t.defaultVertical, filters_[id]);
    acquired_[id] = s;
    digital_[n] = s;
    store(s);
  }
  for (int32_t n = 0; n < kBusCount && next(); ++n) {
    auto* s = new cBusSignal(id, n, t.bus, t.defaultHorizontal, t.defaultVertical, filters_[id]);
    // Bus n is derived definition 11 + n, after the digital marker in slot 10.
    derived_[11 + n] = s;
    buses_[n] = s;
    store(s);
  }
  for (int32_t n = 0; n < kMemoryCount && next(); ++n) {
    auto* s = new cMemorySignal(id, n, t.defaultSignal, t.defaultHorizontal, t.defaultVertical, filters_[id]);
    memories_[n] = s;
    store(s);
  }
  std::memset(MemoryPlaceholderBlock(), 0, kMemoryPlaceholderBytes);
  for (int32_t n = 0; n < kFunctionCount && next(); ++n) {
    auto* s = new cFunctionSignal(id, n, t.defaultSignal, t.defaultHorizontal, t.defaultVertical, filters_[id]);
    derived_[n] = s;
    store(s);
  }
  if (next()) {
    histogram_ = new cHistogramSignal(id, 0, t.histogram, t.histogramHorizontal, t.histDbVertical, filters_[id]);
    derived_[8] = histogram_;
    store(histogram_);
  }
  if (next()) {
    database_ = new cDatabaseSignal(id, 0, t.database, t.databaseHorizontal, t.histDbVertical, filters_[id]);
    derived_[9] = database_;
    store(database_);
  }
  if (next()) {
    marker_ = new cDigitalMarkerSignal(id, 0, t.marker, t.defaultHorizontal, t.defaultVertical, filters_[id],
                                       config.fixedDigitalDepth);
    derived_[10] = marker_;
    store(marker_);
  }

  // The serial trigger signal stands outside the ids 0-54.
  auto* serial = new cSerialTriggerSignal(kSerialTriggerSignal, 0, t.defaultSignal, t.defaultHorizontal,
                                          t.defaultVertical, filters_[kSerialTriggerSignal]);
  signals_[kSerialTriggerSignal] = serial;
  SyncContexts(kSerialTriggerSignal);
  // The manager loop further down stops before this id, so the serial trigger signal gets its
  // buffer manager here.
  serial->CreateBufferMgr(installer_);

  // One manager for all digital channels, buses and the digital marker, each with its own pair
  // of x-window results.
  auto* digitalHolder = new cBufferHolder(new cAcquiredSignalBufferMgr(digital_[0], installer_));
  // The holder is common to the signals, but the x-window results are made anew per call. Sharing
  // those as well would let one signal's results overwrite another's.
  auto share = [digitalHolder](cScopeSignal* s) {
    if (s == nullptr) return;
    const std::shared_ptr<sXWindow> x[2] = {std::make_shared<sXWindow>(), std::make_shared<sXWindow>()};
    s->ShareBufferMgr(digitalHolder, x);
  };
  for (cScopeSignal* s : digital_) share(s);
  for (cBusSignal* s : buses_) share(s);
  share(marker_);

  // Every signal's own manager; the analog channels that can be shown must have their memory.
  bool memoryOk = true;
  // Runs after the sharing above, so the digital channels, buses and marker already have the
  // common holder when CreateBufferMgr is called on them.
  for (int32_t i = 0; i < kSerialTriggerSignal; ++i) {
    if (signals_[i] == nullptr) continue;
    signals_[i]->CreateBufferMgr(installer_);
    // Other signals, and analog channels outside displayableSources, cannot make the check fail,
    // whatever memory they got.
    if (i < kAnalogChannelCount && config.displayableSources.Contains(i)) {
      if (cSignalBufferMgr* m = signals_[i]->GetBufferMgr()) {
        m->SetOwner(signals_[i]);
        if (!m->IsMemoryValid()) memoryOk = false;
      } else {
        memoryOk = false;
      }
    }
  }
  // The digital memory is checked once through the holder, because the digital signals share one
  // manager. Without mixedSignal its absence does not count.
  if (config.mixedSignal && (digitalHolder->Mgr() == nullptr || !digitalHolder->Mgr()->IsMemoryValid()))
    memoryOk = false;
  // Without hardware the instrument runs on heap memory whatever the answers.
  memoryFailed_ = !memoryOk && config.hardwarePresent;

  // Drops the constructor's own hold on the manager. It has to come after the memory check above,
  // which still uses the holder.
  digitalHolder->Release();  // the signals keep theirs
}

// Deletes through signals_ alone; acquired_, digital_, derived_ and the other arrays point at the
// same objects and must not be deleted too. The installer goes last because the signals' buffer
// managers were created with it.
cSignalMgr::~cSignalMgr() {
  for (int32_t i = 0; i < kSerialTriggerSignal; ++i) {
    delete signals_[i];
    signals_[i] = nullptr;
  }
  delete signals_[kSerialTriggerSignal];
  signals_[kSerialTriggerSignal] = nullptr;
  delete installer_;
  installer_ = nullptr;
}

// ---- the global manager ----

namespace {
// Declared ahead so that g_Reporter can start with it; the body follows at the end of the file.
void DefaultReporter(const char* text);
SignalFailureReporter g_Reporter = &DefaultReporter;
}  // namespace

// Null puts the default reporter back, so g_Reporter can be called without a test.
void SetSignalFailureReporter(SignalFailureReporter reporter) { g_Reporter = reporter ? reporter : &DefaultReporter; }

bool AcquisitionRefusedBySignals() { return g_AcquisitionRefused.load(); }

void EnsureSignalMgr(const sSignalMgrConfig& config) {
  // While a manager exists the configuration passed in is ignored; a different one takes effect
  // after DeleteSignalMgr.
  if (g_pSignalMgr != nullptr) return;
  g_pSignalMgr = new cSignalMgr(config);
  if (g_pSignalMgr->MemoryCheckFailed()) {
    // Nothing after this message may run the acquisition.
    g_AcquisitionRefused = true;
    // The flag is set before this call because the default reporter blocks until the user answers,
    // and other threads must see the refusal meanwhile. The manager stays in place after a failed
    // check, so a non-null g_pSignalMgr does not mean that acquisition may start.
    g_Reporter(kSignalMemoryFailureText);
  }
}

// Does no harm when there is no manager. Replaced entries of the filter table outlive it, since
// that table is static, and a manager built later picks them up.
void DeleteSignalMgr() {
  delete g_pSignalMgr;
  g_pSignalMgr = nullptr;
  g_AcquisitionRefused = false;  // a manager built again decides afresh
}

namespace {
void DefaultReporter(const char* text) { ReportSignalMemoryFailure(text); }
}  // namespace

// Definition 9 is the slot the constructor gives to the database signal. It is looked up only when
// the flag is set.
bool IsColorGradeActive() { return g_ColorGradeFlag != 0 && MathNeighbours().IsDerivedDefined(9); }
