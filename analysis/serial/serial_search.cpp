/*
 * Provides the settings group of the serial pattern search and the stepping through its hits. The
 * pattern is a table of on/off states, one per symbol for each of four words, held in current,
 * shadow and default images; the symbol controls point at one word's states at a time and
 * RebindSearchWord moves them. An edit changes the states, WritePattern turns them into the list
 * in the parameter block, and the source is then marked for a new decode. Hits come back as a list
 * of times, from which the index limits, the next or previous index and the zoom position are
 * derived. While settings are being re-applied (Batch), callbacks that would rewrite the saved
 * pattern return early.
 */
#include "analysis/serial/serial_search.h"

#include "analysis/serial/ordered_sets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/ordered_sets.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/signal_set.h"
#include "display/text_win.h"
#include "math/function_settings.h"
#include "measure/serial_search_hits.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "signals/signal_mgr.h"

using namespace search_id;

namespace {

cContract<cSerialSearchNeighbours> g_neighbours;
cSerialSearchNeighbours& N() { return g_neighbours.Get(); }

constexpr int32_t kPrimitiveCount = 70;  // "None" and the ordered sets 1-69
constexpr int32_t kCounterKeyCode = 454;
constexpr int32_t kNameSlot = 12;          // a control-symbol name: 11 characters and the end
constexpr int32_t kNavigationTarget = 92;  // (23, 92): 1 "Serial Search"
constexpr int32_t kNavigateSerial = 1;
constexpr int32_t kNavigationRow = 2, kCountRow = 3, kValueColumn = 27;
constexpr int32_t kZoomPreferenceA = 18, kZoomPreferenceB = 30;
constexpr int32_t kTimebaseTarget = 55;
constexpr int32_t kRollMode = 5;      // (1, 5)
constexpr int32_t kTrigMainMode = 0;  // (3, 0)
constexpr int32_t kTbDelayed = 2, kSerialSearchTbReference = 3, kSerialSearchTbScale = 9,
                  kSerialSearchTbPosition = 10;
constexpr int32_t kSerialSearchTbJitterFree = 19;
constexpr int32_t kFunctionPosition = 9;
constexpr double kDivisions = 10.0;
constexpr uint32_t kNewDataBit = 1, kTriggerChangedBit = 64;  // change bits of the acquired signals
constexpr int32_t kMixedCaptionLimit = 3;

// True while stored settings are being re-applied. Callbacks test it before changing other
// controls, since those bring their own saved values.
bool Batch() { return g_ReapplyFlag.load() > 0; }

// Owns what the controls point into: the limits, allowed sets, entry lists and name buffers. It
// has to keep its address as long as the group is installed, which S() ensures with a static
// object.
struct Storage : sControlStore {
  Storage() : sControlStore(kGroupSerialData) {}
  sSerialSearchBlock* img[3] = {};  // current, shadow, factory
  std::vector<sGroupTag> descriptor;
  sControl* symbol[kSearchSymbols] = {};
  sControl* invalid = nullptr;
  std::vector<sControl*> reapplyList;
  sSignalSet searchingSet{2}, triggerSet{2}, primitiveSet{kPrimitiveCount};
  // The index control holds a pointer to these limits, so UpdateSearchCounterDisplay can change
  // the range in place.
  sLimitsInt indexLimits{0, 9999, 1, 1};
  // The control-symbol choice: "None" and up to twelve names.
  char choiceNames[kSearchControlSymbols + 1][kNameSlot] = {};
  const char* choicePointers[kSearchControlSymbols + 1] = {};
  std::vector<sOneOfNEntry> choiceEntries;
  // The primitive choice's names (from the ordered-set table).
  std::string primitiveNames[kPrimitiveCount];
  const char* primitivePointers[kPrimitiveCount] = {};
  std::vector<sOneOfNEntry> primitiveEntries;
  // How many control symbols the current standard uses. States above this count can still be set
  // in the block, but are not written into the pattern.
  int32_t controlCount = kSearchControlSymbols;
  // Carries the result of FindNextSearchHit to StepHits.
  int32_t nextIndex = 0;
  bool built = false;
};

Storage& S() {
  static Storage s;
  return s;
}

sSerialSearchBlock& Cur() {
  // Until Build has set the images, reads and writes land in this zeroed block instead of going
  // through a null pointer.
  static sSerialSearchBlock fallback{};
  return S().img[0] ? *S().img[0] : fallback;
}
sSerialSearchBlock& Shadow() { return S().img[1] ? *S().img[1] : Cur(); }

int32_t SelectedWord() { return std::clamp(Cur().word, 0, kSearchWords - 1); }
int32_t SearchSource() { return GetControlInt(kGroupMeasureSetup, serial_id::kSearchSource); }
bool IsSignal(int32_t s) { return s >= 0 && s < kSerialTriggerSignal; }
bool IsAnalogChannel(int32_t s) { return s >= 0 && s < kAnalogChannelCount; }

void Pause() { PauseAcquisition(); }

// Sets a symbol state of a word (both the value and its shadow) and tells the open dialogs.
void SetState(int32_t symbol, int32_t word, int32_t on) {
  if (symbol < 0 || symbol >= kSearchSymbols || word < 0 || word >= kSearchWords) return;
  // States are compared as on or off, so any nonzero value equals on. An unchanged state returns
  // without a notification, which matters when a loop runs over the whole symbol range.
  if ((Cur().symbols[symbol][word] != 0) == (on != 0)) return;
  Cur().symbols[symbol][word] = on;
  Shadow().symbols[symbol][word] = on;
  NotifyControlChanged(S().symbol[symbol]);
}

const char* const* Name(const std::string& text) { return S().Name(text.c_str()); }

sControl* Add(int32_t id, int32_t kind, uint32_t flags, const char* name, sControlValue* value,
              ControlNotifyFn notify) {
  return S().Add(id, kind, flags, name, value, notify);
}

std::vector<sOneOfNEntry>& OffOn() {
  // One list shared by all the off/on controls. They keep its data pointer, so it must not grow
  // after the first use.
  static std::vector<sOneOfNEntry> e = {{0, 0, 0, Name("Off"), Name("OFF")},
                                        {1, 0, 0, Name("On"), Name("ON")}};
  return e;
}

sControl* OneOfN(int32_t id, uint32_t flags, const char* name, std::vector<sOneOfNEntry>* entries,
                 int32_t* current, int32_t* shadow, int32_t* defaults, ControlNotifyFn notify,
                 sSignalSet* allowed = nullptr, ControlValidateFn hook = nullptr) {
  // The entry count and data pointer are taken now, so the list must have its final size before
  // this call and outlive the control.
  sOneOfNValue v{static_cast<int32_t>(entries->size()),
                 0,
                 0,
                 current,
                 defaults,
                 entries->data(),
                 allowed,
                 hook,
                 shadow};
  if (hook) flags |= kCtlPreValidate;
  return Add(id, kControlOneOfN, flags, name, &S().values.emplace_back(v), notify);
}

// A switch of the block's tail: the same field of the three images.
sControl* Switch(int32_t id, uint32_t flags, int32_t sSerialSearchBlock::*field,
                 std::vector<sOneOfNEntry>* entries, ControlNotifyFn notify,
                 sSignalSet* allowed = nullptr, ControlValidateFn hook = nullptr) {
  // The member pointer picks the same field in each of the three images. The images must be set by
  // then, which is why Build assigns them before creating its first control.
  Storage& st = S();
  return OneOfN(id, flags, nullptr, entries, &(st.img[0]->*field), &(st.img[1]->*field),
                &(st.img[2]->*field), notify, allowed, hook);
}

sControl* Press(int32_t id, ControlNotifyFn notify) {
  return Add(id, kControlMomentary, kCtlSkip, nullptr, nullptr, notify);
}

// ---- Names of symbols

std::string DataSymbolName(int32_t value) {
  // A value of 255 reads "FF" in hexadecimal and "255" in decimal. The label format falls back to
  // the entry's general name when the protocol gives it none; other formats use that general name
  // as well.
  const s8b10bEntry e = g_8b10bTable.LookupByValue(value, false);
  char text[16];
  switch (SerialAnalysisParams().symbolFormat) {
    case kSymbolFormatHex: std::snprintf(text, sizeof text, "%X", value & 0xFF); return text;
    case kSymbolFormatDecimal: std::snprintf(text, sizeof text, "%d", value & 0xFF); return text;
    case kSymbolFormatLabel: return e.protocolNameSet ? e.protocolName : e.name;
    default: return e.name;
  }
}

std::string Join(const std::vector<std::string>& names) {
  // Two names give "A or B", one name stands alone and an empty list gives an empty string.
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " or ") + n;
  return out;
}

// ---- Allowed sets and entry lists rebuilt before each change

void SearchingChoices(sControl*, sControlRequest*) {
  // Off can be chosen in any case; on is added when high-speed decode is enabled. The set is
  // emptied first, so an earlier permission does not linger.
  sSignalSet& s = S().searchingSet;
  s = sSignalSet(2);
  s.Add(0);
  if (GetControlInt(kGroupMeasureSetup, serial_id::kHighSpeedDecode)) s.Add(1);
}

void TriggerChoices(sControl*, sControlRequest*) {
  // Off stays available throughout. On requires a running search on an analog channel, no roll
  // mode and a clock recovery method other than the explicit clock. The trigger and the stop
  // switch share this set.
  sSignalSet& s = S().triggerSet;
  s = sSignalSet(2);
  s.Add(0);
  const int32_t source = SearchSource();
  if (Cur().searching && IsSignal(source) && GetControlInt(kGroupDisplayConfig, kRollMode) == 0 &&
      GetControlInt(kGroupMeasureSetup, serial_id::kMethod) != kMethodExplicitClock &&
      IsAnalogChannel(source))
    s.Add(1);
}

void PrimitiveChoices(sControl*, sControlRequest*) {
  Storage& st = S();
  sSignalSet& s = st.primitiveSet;
  s = sSignalSet(kPrimitiveCount);
  s.Add(0);
  // Both ends are included. The ids 47, 66, 67 and 69, the catch-all "Invalid" rows, fall outside
  // the ranges of every standard and so cannot be chosen.
  auto range = [&s](int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id) s.Add(id);
  };
  switch (Cur().standard) {
    case kStandardFibreChannel: range(1, 46); break;
    case kStandardSata: range(48, 65); break;
    case kStandardSas:
      range(49, 65);
      s.Add(68);
      break;
    default: break;
  }
  // The names come from the ordered-set table.
  for (int32_t id = 1; id < kPrimitiveCount; ++id) {
    st.primitiveNames[id].clear();
    for (int32_t r = 0; r < N().OrderedSetCount(); ++r) {
      const sSearchOrderedSet* row = N().OrderedSetRow(r);
      // Several rows can share an id, as the two EOFt rows do with id 12. The first row supplies
      // the name and the scan stops there.
      if (row && row->id == id && row->name) {
        st.primitiveNames[id] = row->name;
        break;
      }
    }
    // Assigning a string can move its buffer, so the pointer is taken again after each update. The
    // entries refer to this pointer slot and need no change.
    st.primitivePointers[id] = st.primitiveNames[id].c_str();
  }
}

void BuildControlSymbolChoices(sControl* c, sControlRequest*) {
  Storage& st = S();
  // Names are printed into fixed slots, so the pointers in choicePointers stay valid across
  // rebuilds. The entry count hides unused slots: a standard with 2 control symbols shows 3
  // entries, "None" included.
  const int32_t count = std::clamp(st.controlCount, 0, kSearchControlSymbols);
  std::snprintf(st.choiceNames[0], kNameSlot, "%s", "None");
  for (int32_t n = 0; n < count; ++n)
    std::snprintf(st.choiceNames[n + 1], kNameSlot, "%s",
                  g_8b10bTable.GetControlCodeName(n).c_str());
  if (c && c->value) c->value->oneofn.count = count + 1;
}

// ---- Callbacks

void OnSymbolChanged(sControl*, uint32_t) {
  Pause();
  CompileSearchPattern();
}
void OnWordChanged(sControl*, uint32_t) {
  Pause();
  RebindSearchWord();
}
void OnPrimitive(sControl*, uint32_t) {
  Pause();
  SelectOrderedSet();
}
void OnControlSymbol(sControl*, uint32_t) {
  Pause();
  SelectControlSymbol();
}
void OnStandard(sControl*, uint32_t) {
  Pause();
  OnDecodeStandardChanged();
}

void OnAdvanced(sControl*, uint32_t) {
  Pause();
  // When settings are recalled, the saved words must survive, so the clearing below is left to
  // changes made by hand.
  if (Batch()) return;
  if (!Cur().advanced) {
    // Here 4 is one past the last word index and means all words. Leaving advanced mode drops the
    // whole pattern and both shortcut choices; entering it just returns the selector to the first
    // word.
    ClearSearchWord(4);
    SetControlIntById(kGroupSerialData, kControlSymbol, 0);
    SetControlIntById(kGroupSerialData, kPrimitive, 0);
    CompileSearchPattern();
  } else {
    SetControlIntById(kGroupSerialData, kWord, 0);
  }
}

void MarkSourceChanged() {
  // A source outside the signal range has no data to search again. Otherwise it is queued as
  // changed and its decode marked stale, so that the next analysis applies the new settings.
  const int32_t source = SearchSource();
  if (!IsSignal(source)) return;
  g_AnalysisRequests.changedData.Add(source);
  MarkSerialDecodeStale(source);
}

void OnSearching(sControl*, uint32_t) {
  Pause();
  // The parameter block is updated before the source is marked, so the analysis triggered by the
  // mark finds the new switch position.
  SerialAnalysisParams().enableSearching = Cur().searching;
  MarkSourceChanged();
  N().GiveNavigationWindowToOwner();
  N().UpdateMaskCounters();
  UpdateSearchCounterDisplay();
}

void OnTriggerOnSearch(sControl*, uint32_t) {
  Pause();
  const int32_t on = Cur().triggerOnSearch;
  SerialAnalysisParams().triggerOnSearch = on;
  const int32_t source = SearchSource();
  if (IsAnalogChannel(source)) {
    if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kNewDataBit | kTriggerChangedBit, 0);
    g_AnalysisRequests.changedData.Add(source);
  }
  if (on) {
    // A recall brings its own trigger mode and position, so these two are adjusted only for a
    // change made by hand. The delayed timebase is turned off in both cases.
    if (!Batch()) {
      if (GetControlInt(kGroupTrigger, kTrigMainMode) == 2)
        SetControlValueById(kGroupTrigger, kTrigMainMode, 0);
      SetControlDoubleById(kGroupTimebase, kSerialSearchTbPosition, 0.0);
    }
    if (GetControlInt(kGroupTimebase, kTbDelayed)) SetControlIntById(kGroupTimebase, kTbDelayed, 0);
  }
  if (sControl* jitterFree = FindControl(kGroupTimebase, kSerialSearchTbJitterFree)) {
    sControlRequest r{};
    PreNotifyControl(jitterFree, &r);
  }
  // The jitter-free setting is driven opposite to the trigger: 0 while triggering on a search, 1
  // when that is turned off, whatever it was before.
  SetControlIntById(kGroupTimebase, kSerialSearchTbJitterFree, on ? 0 : 1);
}

void OnStopOnTrigger(sControl*, uint32_t) {
  Pause();
  SerialAnalysisParams().stopOnTrigger = Cur().stopOnTrigger;
}

int32_t IndexMax() { return S().indexLimits.max; }

void StepHits(bool forward) {
  Pause();
  // The search just computes an index. Setting the index control then brings in OnIndex, which
  // does the zooming.
  FindNextSearchHit(forward);
  SetControlIntById(kGroupSerialData, kIndex, S().nextIndex, kReqForce);
}
void OnNext(sControl*, uint32_t) { StepHits(true); }
void OnPrevious(sControl*, uint32_t) { StepHits(false); }
void OnFirst(sControl*, uint32_t) { SetControlIntById(kGroupSerialData, kIndex, 1, kReqForce); }
void OnLast(sControl*, uint32_t) {
  SetControlIntById(kGroupSerialData, kIndex, IndexMax(), kReqForce);
}
void OnIndex(sControl*, uint32_t) {
  Pause();
  NavigateToSearchHit();
}
void OnCounterKey(sControl*, uint32_t) {
  N().UpdateMaskCounters();
  UpdateSearchCounterDisplay();
}

void OnDisparityErrors(sControl*, uint32_t) { Pause(); }

// The bulk edits of the selected word.
void SetRange(int32_t first, int32_t last, int32_t on) {
  // SetState writes the images directly, so the pattern is compiled once after the whole range
  // instead of once for each symbol.
  const int32_t w = SelectedWord();
  for (int32_t k = first; k <= last; ++k) SetState(k, w, on);
  CompileSearchPattern();
}
void OnCheckAllData(sControl*, uint32_t) { SetRange(0, kSearchDataSymbols - 1, 1); }
void OnUncheckAllData(sControl*, uint32_t) { SetRange(0, kSearchDataSymbols - 1, 0); }
void OnCheckAllControl(sControl*, uint32_t) {
  // Covers the control symbols of the current standard: a count of 3 sets the first three and
  // leaves the others as they are.
  SetRange(kSearchDataSymbols, kSearchDataSymbols + S().controlCount - 1, 1);
}
void OnUncheckAllControl(sControl*, uint32_t) {
  const int32_t w = SelectedWord();
  // Runs over all control slots, not just the standard's count. OnDecodeStandardChanged lowers the
  // count before pressing this button, so after a change from PCI Express (12) to SATA (2) slots 2
  // to 11 would otherwise keep their old states.
  for (int32_t k = kSearchDataSymbols; k < kSearchSymbols; ++k) {
    Cur().symbols[k][w] = 0;
    Shadow().symbols[k][w] = 0;
    NotifyControlChanged(S().symbol[k]);
  }
  CompileSearchPattern();
}
void OnDontCare(sControl*, uint32_t) {
  ClearSearchWord(SelectedWord());
  CompileSearchPattern();
}
void OnClearAll(sControl*, uint32_t) {
  ClearSearchWord(4);
  CompileSearchPattern();
}

// ---- Group handlers

void Link(std::initializer_list<int32_t> ids,
          std::initializer_list<std::pair<int32_t, int32_t>> linked) {
  // The linked list ends with a null pointer and is completed before its data pointer is handed
  // out, since a later push_back could move it. Controls that cannot be found are skipped on both
  // sides.
  auto& list = S().links.emplace_back();
  for (const auto& [g, id] : linked)
    if (sControl* c = FindControl(g, id)) list.push_back(c);
  list.push_back(nullptr);
  for (int32_t id : ids)
    if (sControl* c = FindControl(kGroupSerialData, id)) c->linked = list.data();
}

// Looks up controls of this and other groups, so it runs as the group's after-init step. The
// symbol controls copy the list of the invalid-codes control at the end, which means the Link call
// that sets that list has to come before the copy.
void AfterInit(int32_t) {
  BindFrontPanelKey(kCounterKeyCode, FindControl(kGroupSerialData, kCounterKey), kBindAction);
  constexpr std::pair<int32_t, int32_t> A{kGroupRunActions, 9};
  Link({kStandard}, {{kGroupSerialData, kPrimitive}, {kGroupSerialData, kControlSymbol}, A});
  Link({kSearching}, {{kGroupMaskTest, kNavigationTarget},
                      {kGroupSerialData, kTriggerOnSearch},
                      {kGroupSerialData, kStopOnTrigger},
                      A});
  Link({kCounterKey}, {{kGroupMaskTest, kNavigationTarget}});
  Link({kTriggerOnSearch, kStopOnTrigger},
       {A, {kGroupTimebase, kTbDelayed}, {kGroupAcquisition, 5}, {kGroupRunActions, 11}});
  Link(
      {kAdvanced, kPrimitive, kWord, kControlSymbol, kCheckAllData, kUncheckAllData,
       kCheckAllControl, kUncheckAllControl, kDontCare, kClearAll, kInvalidCodes, kDisparityErrors},
      {A});
  // The symbol states share the invalid codes' list.
  if (sControl* invalid = S().invalid)
    for (sControl* c : S().symbol) c->linked = invalid->linked;
}

void ApplyEachWord(int32_t force) {
  sControl* word = FindControl(kGroupSerialData, kWord);
  if (!word) return;
  // Each symbol control refers to one word at a time, so a plain pass over the group would reach
  // just the selected word. The selector's shadow cell serves as the loop index while the list is
  // applied for every word.
  int32_t* cell = word->value->oneofn.shadow;
  const int32_t kept = *cell;
  *cell = 0;
  ApplyListForIndices(S().reapplyList.data(), cell, kSearchWords, -1, force);
  *cell = std::clamp(kept, 0, kSearchWords - 1);
  // The user's word is put back in the shadow, and the selector is then set from that stored
  // value. Without this the symbol controls could stay bound to the last word of the pass.
  sControlRequest r{};
  r.flags = kReqUseStored | kReqForce;
  SetControl(word, &r);
}

void Reapply(int32_t group, int32_t force) {
  // The per-word states are handled before the group as a whole, because the group's own list sees
  // them for a single word.
  ApplyEachWord(force);
  MarkGroupChanged(group, 0, force);
}

void Reset(int32_t group) {
  Storage& st = S();
  // The symbol and invalid-code controls point at the defaults of one word, so both tables are
  // copied whole into the shadow. ApplyEachWord then carries them over for all words before the
  // remaining controls are reset.
  std::memcpy(st.img[1]->symbols, st.img[2]->symbols, sizeof st.img[1]->symbols);
  std::memcpy(st.img[1]->invalidCodes, st.img[2]->invalidCodes, sizeof st.img[1]->invalidCodes);
  ApplyEachWord(1);
  ResetGroupDefaults(group, 0);
}

void Build() {
  Storage& st = S();
  const sSettingsBlock block = GetGroupSettingsBlock(kGroupSerialData);
  static sSerialSearchBlock own[3];
  // The shared settings block is used only if all three images exist and its size equals the
  // struct exactly. Otherwise the group works on its own static images, so the casts below cannot
  // lay the struct over a block of another size.
  if (block.current && block.shadow && block.defaults && block.size == sizeof(sSerialSearchBlock)) {
    st.img[0] = reinterpret_cast<sSerialSearchBlock*>(block.current);
    st.img[1] = reinterpret_cast<sSerialSearchBlock*>(block.shadow);
    st.img[2] = reinterpret_cast<sSerialSearchBlock*>(block.defaults);
  } else {
    for (int32_t k = 0; k < 3; ++k) st.img[k] = &own[k];
  }
  // Zero doubles as the default: standard 0 is PCI Express, switches are off, and a word without
  // any symbol means "Don't Care".
  for (sSerialSearchBlock* b : st.img) std::memset(b, 0, sizeof *b);

  auto& standards = st.entries.emplace_back(
      std::vector<sOneOfNEntry>{{0, 0, 0, Name("PCI Express"), Name("PCIE")},
                                {1, 0, 0, Name("InfiniBand"), Name("INFiniband")},
                                {2, 0, 0, Name("SATA"), Name("SATA")},
                                {3, 0, 0, Name("SAS"), Name("SAS")},
                                {4, 0, 0, Name("Fibre-Channel"), Name("FC")},
                                {5, 0, 0, Name("User Defined"), Name("USER")}});
  Switch(kStandard, kCtlSilent, &sSerialSearchBlock::standard, &standards, OnStandard);
  Switch(kAdvanced, 0, &sSerialSearchBlock::advanced, &OffOn(), OnAdvanced);
  Switch(kSearching, 0, &sSerialSearchBlock::searching, &OffOn(), OnSearching, &st.searchingSet,
         SearchingChoices);
  // Sized before the control is created, because the control keeps the address of the first entry.
  // Each entry points to a slot in primitivePointers, which lets PrimitiveChoices change names
  // later without touching the entries.
  st.primitiveEntries.resize(kPrimitiveCount);
  st.primitiveNames[0] = "None";
  for (int32_t id = 0; id < kPrimitiveCount; ++id) {
    st.primitivePointers[id] = st.primitiveNames[id].c_str();
    st.primitiveEntries[id] = {id, 0, 0, &st.primitivePointers[id], nullptr};
  }
  Switch(kPrimitive, 0, &sSerialSearchBlock::primitive, &st.primitiveEntries, OnPrimitive,
         &st.primitiveSet, PrimitiveChoices);
  auto& words =
      st.entries.emplace_back(std::vector<sOneOfNEntry>{{0, 0, 0, Name("Find"), nullptr},
                                                        {1, 0, 0, Name("Then 1"), nullptr},
                                                        {2, 0, 0, Name("Then 2"), nullptr},
                                                        {3, 0, 0, Name("Then 3"), nullptr}});
  sControl* word = Switch(kWord, 0, &sSerialSearchBlock::word, &words, OnWordChanged);
  {
    sContinuousValue v{kSubtypeInt,
                       0,
                       5,
                       0,
                       nullptr,
                       &st.indexLimits,
                       nullptr,
                       &st.img[0]->index,
                       &st.img[2]->index,
                       &st.img[1]->index,
                       nullptr,
                       nullptr};
    Add(kIndex, kControlContinuous, kCtlSkip, "Serial search index", &st.values.emplace_back(v),
        OnIndex);
  }
  Press(kNext, OnNext);
  Press(kPrevious, OnPrevious);
  Press(kFirst, OnFirst);
  Press(kLast, OnLast);
  Press(kCounterKey, OnCounterKey);
  Switch(kTriggerOnSearch, 0, &sSerialSearchBlock::triggerOnSearch, &OffOn(), OnTriggerOnSearch,
         &st.triggerSet, TriggerChoices);
  Switch(kStopOnTrigger, 0, &sSerialSearchBlock::stopOnTrigger, &OffOn(), OnStopOnTrigger,
         &st.triggerSet, TriggerChoices);
  st.choiceEntries.resize(kSearchControlSymbols + 1);
  for (int32_t n = 0; n <= kSearchControlSymbols; ++n) {
    st.choicePointers[n] = st.choiceNames[n];
    st.choiceEntries[n] = {n, 0, 0, &st.choicePointers[n], nullptr};
  }
  Switch(kControlSymbol, 0, &sSerialSearchBlock::controlSymbol, &st.choiceEntries, OnControlSymbol,
         nullptr, BuildControlSymbolChoices);
  // Fills the names once at build time. It relies on the control created just above being the last
  // in the list, so no other control may be added between the two statements.
  BuildControlSymbolChoices(st.list.back(), nullptr);
  Press(kCheckAllData, OnCheckAllData);
  Press(kUncheckAllData, OnUncheckAllData);
  Press(kCheckAllControl, OnCheckAllControl);
  Press(kUncheckAllControl, OnUncheckAllControl);
  Press(kDontCare, OnDontCare);
  Press(kClearAll, OnClearAll);
  // Bound to word 0 at first, as are the symbol controls below. RebindSearchWord moves them
  // together when another word is selected.
  st.invalid = OneOfN(kInvalidCodes, 0, "Invalid Codes", &OffOn(), &st.img[0]->invalidCodes[0],
                      &st.img[1]->invalidCodes[0], &st.img[2]->invalidCodes[0], OnSymbolChanged);
  Switch(kDisparityErrors, 0, &sSerialSearchBlock::disparityErrors, &OffOn(), OnDisparityErrors);
  for (int32_t i = 0; i < kSearchSymbols; ++i) {
    const std::string name = "Serial Word" + std::to_string(i) + " State";
    st.symbol[i] =
        OneOfN(kFirstSymbol + i, kCtlDeferred, name.c_str(), &OffOn(), &st.img[0]->symbols[i][0],
               &st.img[1]->symbols[i][0], &st.img[2]->symbols[i][0], OnSymbolChanged);
  }
  // The null ends the list. GroupList takes the list's data pointer a few lines further on, so
  // controls have to be added before this point.
  st.list.push_back(nullptr);
  // The re-apply list: the word selector first, then the per-word controls.
  st.reapplyList.push_back(word);
  st.reapplyList.push_back(st.invalid);
  for (sControl* c : st.symbol) st.reapplyList.push_back(c);
  st.reapplyList.push_back(nullptr);
  // Gives the primitive choice its names and its allowed set for the initial standard; the hook
  // does not use its arguments, so null is fine here.
  PrimitiveChoices(nullptr, nullptr);
  st.descriptor = {GroupList(st.list.data()), GroupAfterInit(AfterInit), GroupReapply(Reapply),
                   GroupReset(Reset), GroupEnd()};
  st.built = true;
}

}  // namespace

// The counts agree with the ordered-set table: the Fibre Channel rows use control symbol 0, the
// SATA rows 0 and 1, and the SAS rows 0 to 2. An unknown standard has none.
int32_t ControlSymbolCount(int32_t standard) {
  switch (standard) {
    case kStandardPciExpress:
    case kStandardInfiniBand:
    case kStandardUserDefined: return 12;
    case kStandardSata: return 2;
    case kStandardSas: return 3;
    case kStandardFibreChannel: return 1;
    default: return 0;
  }
}

void InstallSerialSearchGroup() {
  // The controls are built once. Calling this again just installs the same descriptor, which keeps
  // pointers to the existing controls valid.
  if (!S().built) Build();
  SetGroupDescriptor(kGroupSerialData, S().descriptor.data());
}

// Moves the controls to the selected word by changing their three value pointers; no state is
// copied. With word 2 selected, the control of symbol 5 reads and writes symbols[5][2] in each
// image. Before Build there are no controls to bind, hence the early return.
void RebindSearchWord() {
  Storage& st = S();
  if (!st.built) return;
  const int32_t w = SelectedWord();
  // Bindings change in every case, but the symbol controls announce it just while a search is
  // running with the disparity-error option off.
  const bool announce = !Cur().disparityErrors && Cur().searching;
  auto bind = [&](sControl* c, int32_t* current, int32_t* shadow, int32_t* defaults) {
    c->value->oneofn.current = current;
    c->value->oneofn.shadow = shadow;
    c->value->oneofn.defaultValue = defaults;
  };
  for (int32_t i = 0; i < kSearchSymbols; ++i) {
    bind(st.symbol[i], &st.img[0]->symbols[i][w], &st.img[1]->symbols[i][w],
         &st.img[2]->symbols[i][w]);
    if (announce) NotifyControlChanged(st.symbol[i]);
  }
  bind(st.invalid, &st.img[0]->invalidCodes[w], &st.img[1]->invalidCodes[w],
       &st.img[2]->invalidCodes[w]);
}

void ClearSearchWord(int32_t word) {
  // A word equal to kSearchWords selects all words; larger or negative values do nothing. The
  // compiled pattern is not touched, so a caller has to follow up with CompileSearchPattern or
  // WritePattern.
  if (word < 0 || word > kSearchWords) return;
  const int32_t first = word == kSearchWords ? 0 : word;
  const int32_t last = word == kSearchWords ? kSearchWords - 1 : word;
  for (int32_t w = first; w <= last; ++w) {
    for (int32_t k = 0; k < kSearchSymbols; ++k) SetState(k, w, 0);
    if (Cur().invalidCodes[w]) {
      Cur().invalidCodes[w] = 0;
      Shadow().invalidCodes[w] = 0;
      NotifyControlChanged(S().invalid);
    }
  }
}

namespace {

// Converts the states into four interleaved lists, with entry j of word w at kSearchWords * j + w.
// If word 1 has symbols 5 and 256, position 1 holds 5, position 5 holds 256 and position 9 holds
// the end mark. A word without states gets just the end mark.
void WritePattern() {
  sSerialAnalysisParams& p = SerialAnalysisParams();
  // States beyond the standard's control symbols are left out, even if the block still holds them.
  const int32_t last = kSearchDataSymbols + std::clamp(S().controlCount, 0, kSearchControlSymbols);
  for (int32_t w = 0; w < kSearchWords; ++w) {
    int32_t j = 0;
    auto put = [&](int16_t v) {
      // The longest list is the invalid mark, 268 symbols and the end mark, which fills the 270
      // entries exactly.
      if (j < kSearchPatternLength) p.searchPattern[kSearchWords * j++ + w] = v;
    };
    if (Cur().invalidCodes[w]) put(kSearchPatternInvalid);
    for (int32_t k = 0; k < last; ++k)
      if (Cur().symbols[k][w]) put(static_cast<int16_t>(k));
    put(kSearchPatternEnd);
  }
  // Comes after the whole pattern is in place, so the new decode does not start from a
  // half-written list.
  MarkSourceChanged();
}

}  // namespace

void CompileSearchPattern() {
  // A pattern edited by hand no longer stands for a primitive, so that choice returns to "None".
  // The notification is skipped because OnPrimitive would call SelectOrderedSet, which clears
  // every word, including the edit just made. During a recall the saved choice is kept.
  if (!Batch()) SetControlIntById(kGroupSerialData, kPrimitive, 0, kReqSkipNotify);
  WritePattern();
}

std::string DescribeSearchWord(int32_t word) {
  if (word < 0 || word >= kSearchWords) return std::string();
  // Names such as "D21.5" are longer than numbers, so fewer of them are listed.
  const int32_t limit = SerialAnalysisParams().symbolFormat == kSymbolFormatName ? 2 : 3;
  const sSerialSearchBlock& b = Cur();
  std::vector<int32_t> data, control;
  // Collecting stops at limit + 1 symbols: one more than can be shown is enough to know that the
  // caption must be shortened.
  for (int32_t k = 0; k < kSearchDataSymbols && static_cast<int32_t>(data.size()) <= limit; ++k)
    if (b.symbols[k][word]) data.push_back(k);
  bool anyControl = false;
  for (int32_t n = 0; n < kSearchControlSymbols; ++n) {
    if (!b.symbols[kSearchDataSymbols + n][word]) continue;
    anyControl = true;
    // A control state beyond the standard's count still marks the word as holding control symbols,
    // but it is not collected, because the table has no name for it.
    if (n < S().controlCount && static_cast<int32_t>(control.size()) <= limit) control.push_back(n);
  }
  const bool invalid = b.invalidCodes[word] != 0;
  const int32_t i = static_cast<int32_t>(data.size()), n = static_cast<int32_t>(control.size());
  auto dataNames = [&](int32_t count) {
    std::vector<std::string> names;
    for (int32_t k = 0; k < count && k < i; ++k) names.push_back(DataSymbolName(data[k]));
    return names;
  };
  auto controlNames = [&]() {
    std::vector<std::string> names;
    for (int32_t k : control) names.push_back(g_8b10bTable.GetControlCodeName(k));
    return names;
  };
  if (i == 0 && !anyControl) return invalid ? "Invalid" : "Don't Care";
  if (i == 0) {
    if (!invalid) return n > limit ? "Control" : Join(controlNames());
    if (n > 1) return "Control or Invalid";
    // Only states beyond the standard's count: no name to give.
    return n == 1 ? controlNames()[0] + " or Invalid" : "Invalid";
  }
  if (!anyControl) {
    if (invalid) return i > 1 ? "Data or Invalid" : dataNames(1)[0] + " or Invalid";
    // With a limit of 3, the values 10, 11, 12 and 13 in hexadecimal give "10 or 11 or 12 ...",
    // while the first three alone give the same text without the dots.
    std::string caption = Join(dataNames(std::min(i, limit)));
    return i > limit ? caption + " ..." : caption;
  }
  if (invalid) return "Data or Ctrl or Inv";
  // Three or more names in all do not fit beside each other (in either format).
  if (i + n >= kMixedCaptionLimit) return "Data or Control";
  std::vector<std::string> all = dataNames(i);
  for (const std::string& c : controlNames()) all.push_back(c);
  return Join(all);
}

namespace {

// The horizontal position of the search source's own time axis.
double ReferencePosition(int32_t source) {
  // Memories and functions have their own horizontal position; any other source follows the
  // timebase. The result is the time that hits are compared with when stepping.
  if (source >= kFirstMemory && source < kFirstFunction) return N().MemoryPosition(source);
  if (source >= kFirstFunction && source < kHistogramSignal)
    return GetControlDouble(FunctionGroup(source - kFirstFunction), kFunctionPosition);
  return GetControlDouble(kGroupTimebase, kSerialSearchTbPosition);
}

// Half the screen width, added or taken away by the timebase reference (left 0, right 2).
double ReferenceShift() {
  // With a scale of 2.0 per division, half the screen is 10.0: reference 0 gives -10.0, reference
  // 2 gives +10.0 and any other value gives 0.
  const double half = kDivisions * GetControlDouble(kGroupTimebase, kSerialSearchTbScale) * 0.5;
  switch (GetControlInt(kGroupTimebase, kSerialSearchTbReference)) {
    case 0: return -half;
    case 2: return half;
    default: return 0.0;
  }
}

}  // namespace

// Finds the nearest hit on the requested side of the current position and stores its 1-based index
// in nextIndex, leaving the control to the caller. With hits at 1, 3 and 5 and the position at 3,
// forward gives index 3 and backward gives index 1. When no hit lies on that side the result is
// count + 1 or 0. The scans stop at the first match, which is the nearest one because they rely on
// hits in ascending time order.
void FindNextSearchHit(bool forward) {
  const int32_t source = SearchSource();
  const std::vector<double>& hits = SerialSearchHits();
  const int32_t count = static_cast<int32_t>(hits.size());
  const double t = ReferencePosition(source);
  // Just analog channels are displaced by the timebase reference; for other sources the hit times
  // are compared as they are.
  const double shift = IsAnalogChannel(source) ? ReferenceShift() : 0.0;
  int32_t n;
  if (forward) {
    n = count + 1;
    for (int32_t k = 0; k < count; ++k)
      if (hits[k] + shift > t) {
        n = k + 1;
        break;
      }
  } else {
    n = 0;
    for (int32_t k = count - 1; k >= 0; --k)
      if (hits[k] + shift < t) {
        n = k + 1;
        break;
      }
  }
  const int32_t index = Cur().index;
  // A position slightly off the current hit can find that same hit again, and the button would
  // then seem dead. Going one further in the requested direction prevents this, held within the
  // limits so that it stops at the first or last hit.
  if (n == index)
    n = std::clamp(index + (forward ? 1 : -1), S().indexLimits.min, S().indexLimits.max);
  S().nextIndex = n;
}

void NavigateToSearchHit() {
  const int32_t source = SearchSource();
  const std::vector<double>& hits = SerialSearchHits();
  const int32_t index = Cur().index;
  // Index 0 means no hit: nothing to zoom onto, the readout is still written.
  if (IsSignal(source) && index >= 1 && index <= static_cast<int32_t>(hits.size())) {
    SetControlIntById(kGroupPreferences, kZoomPreferenceA, 0);
    SetControlIntById(kGroupPreferences, kZoomPreferenceB, 0);
    // A function without a horizontal scale of its own is drawn on the timebase, so the timebase
    // is zoomed in its place.
    int32_t target = source;
    if (source >= kFirstFunction && source < kHistogramSignal &&
        !N().FuncHasOwnHorizScale(source - kFirstFunction))
      target = kTimebaseTarget;
    // The index counts from 1 and the list from 0. The range test above keeps this access inside
    // the list, even if the hits changed since the index was set.
    double t = hits[index - 1];
    if (target == kTimebaseTarget || IsAnalogChannel(target)) t += ReferenceShift();
    // Ten divisions times 0.1 leaves a zoom one division wide: a scale of 2.0 gives a width of
    // 2.0.
    const double width = kDivisions * GetControlDouble(kGroupTimebase, kSerialSearchTbScale) * 0.1;
    N().ZoomDisplay(0, target, width, t, 1);
  }
  if (GetControlInt(kGroupMaskTest, kNavigationTarget) == kNavigateSerial) {
    char text[16];
    // The blanks erase the old number first; otherwise writing "9" over "123" would leave "923".
    N().PrintNavigation(kNavigationRow, kValueColumn, "          ");
    std::snprintf(text, sizeof text, "%d", index);
    N().PrintNavigation(kNavigationRow, kValueColumn, text);
  }
}

void ShowSearchNavigationText() {
  // The navigation window serves several targets, so nothing is printed while another one is
  // selected. Both value rows are blanked before they are rewritten, which removes digits of a
  // longer earlier value.
  if (GetControlInt(kGroupMaskTest, kNavigationTarget) != kNavigateSerial) return;
  char text[16];
  N().PrintNavigation(0, 0, "Navigating serial search");
  N().BlankNavigationLine(kNavigationRow);
  N().BlankNavigationLine(kCountRow);
  N().PrintNavigation(kNavigationRow, 0, "     Serial search index");
  std::snprintf(text, sizeof text, "%d", Cur().index);
  N().PrintNavigation(kNavigationRow, kValueColumn, text);
  N().PrintNavigation(kCountRow, 0, "Number of searches found");
  std::snprintf(text, sizeof text, "%d", S().indexLimits.max);
  N().PrintNavigation(kCountRow, kValueColumn, text);
}

void UpdateSearchCounterDisplay() {
  Storage& st = S();
  const int32_t hits = static_cast<int32_t>(SerialSearchHits().size());
  // Keeps the index inside the hits that exist now. If the hits fall from 12 to 5, an index of 9
  // becomes 5; with no hits, or with searching off, both limits and the index become 0; when hits
  // reappear, 0 becomes 1. The index is written straight into the current image, so OnIndex does
  // not run and the display does not jump.
  if (Cur().searching && hits > 0) {
    st.indexLimits.min = 1;
    st.indexLimits.max = hits;
    if (Cur().index == 0) Cur().index = 1;
    Cur().index = std::min(Cur().index, hits);
  } else {
    st.indexLimits.min = 0;
    st.indexLimits.max = 0;
    if (Cur().index > 0) Cur().index = 0;
  }
  ShowSearchNavigationText();
}

void SelectOrderedSet() {
  if (Batch()) return;
  ClearSearchWord(4);
  const int32_t id = Cur().primitive;
  // Goes through all rows and merges those that share the id. For EOFt (id 12) the second word
  // gets both 0xB5 and 0x95, so either variant is found. The choice "None" has id 0 and skips the
  // loop, leaving an empty pattern.
  for (int32_t r = 0; id != 0 && r < N().OrderedSetCount(); ++r) {
    const sSearchOrderedSet* row = N().OrderedSetRow(r);
    if (!row || row->id != id) continue;
    for (int32_t i = 0; i < kSearchWords; ++i)
      if (row->symbol[i] < kSearchSymbols) SetState(row->symbol[i], i, 1);
  }
  // Writes the pattern directly, since CompileSearchPattern would set the primitive back to "None"
  // and undo the choice just made.
  WritePattern();
}

void SelectControlSymbol() {
  // A recall brings the words back as they were saved: re-applying the choice must not clear the
  // control symbols a primitive or a hand edit put into word 0.
  if (Batch()) return;
  const int32_t count = std::clamp(S().controlCount, 0, kSearchControlSymbols);
  // Removes the earlier control symbol from word 0 before adding the new one. Data symbols in that
  // word and the other three words are kept.
  for (int32_t n = 0; n < count; ++n) SetState(kSearchDataSymbols + n, 0, 0);
  const int32_t k = Cur().controlSymbol;
  // Choice 0 is "None", so choice 1 stands for the first control symbol: the index is
  // kSearchDataSymbols - 1 + 1.
  if (k >= 1 && k <= count) SetState(kSearchDataSymbols - 1 + k, 0, 1);
  CompileSearchPattern();
}

// Installs the new standard and its control-symbol count first, then empties the pattern, since
// symbols picked under the old standard may not exist in the new one. On a recall it stops after
// installing, so the saved words stay as they are.
void OnDecodeStandardChanged() {
  Storage& st = S();
  const int32_t standard = Cur().standard;
  SerialAnalysisParams().decodeStandard = standard;
  InstallDecodeStandard(standard);
  st.controlCount = ControlSymbolCount(standard);
  if (Batch()) return;
  // The two uncheck buttons act on the selected word, so each word is selected in turn and the
  // user's selection is put back afterwards.
  const int32_t kept = SelectedWord();
  for (int32_t w = 0; w < kSearchWords; ++w) {
    SetControlIntById(kGroupSerialData, kWord, w);
    PressControlById(kGroupSerialData, kUncheckAllControl);
    PressControlById(kGroupSerialData, kUncheckAllData);
    SetControlIntById(kGroupSerialData, kInvalidCodes, 0);
  }
  SetControlIntById(kGroupSerialData, kWord, kept);
  // The allowed primitives depend on the standard, so the set and the names are renewed before the
  // choice returns to "None".
  PrimitiveChoices(nullptr, nullptr);
  SetControlIntById(kGroupSerialData, kPrimitive, 0);
}

namespace {
sTextWin* NavigationWindow() { return FindTextWin("Navigation"); }
}  // namespace

bool cSerialSearchNeighbours::FuncHasOwnHorizScale(int32_t function) {
  // A function without a record counts as having no scale of its own, which makes
  // NavigateToSearchHit zoom the timebase.
  const sFuncSettings* r = FunctionRecord(function);
  return r != nullptr && FunctionOwnsHorizontalScale(function, *r);
}
void cSerialSearchNeighbours::PrintNavigation(int32_t row, int32_t column, const char* text) {
  PrintTextWinAt(NavigationWindow(), row, column, text);
}
void cSerialSearchNeighbours::BlankNavigationLine(int32_t row) {
  ClearTextWinRow(NavigationWindow(), row);
}
void cSerialSearchNeighbours::GiveNavigationWindowToOwner() {
  SetTextWinOwnerOf(NavigationWindow());
}

cSerialSearchNeighbours& SerialSearchNeighbours() { return g_neighbours.Get(); }
// Takes over ownership of the implementation that this code reaches through N().
void InstallSerialSearchNeighbours(std::unique_ptr<cSerialSearchNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

namespace {
// The ordered-set table's rows as the search reads them (id, name, the four symbols).
const std::vector<sSearchOrderedSet>& SearchRows() {
  // Built on the first call and not changed afterwards, so the row pointers returned by
  // OrderedSetRow stay valid for the rest of the program.
  static const std::vector<sSearchOrderedSet> rows = [] {
    std::vector<sSearchOrderedSet> v;
    for (const sOrderedSet& r : OrderedSetRows()) {
      sSearchOrderedSet row{r.id, r.name, {}};
      std::copy(std::begin(r.symbol), std::end(r.symbol), row.symbol);
      v.push_back(row);
    }
    return v;
  }();
  return rows;
}
}  // namespace

int32_t cSerialSearchNeighbours::OrderedSetCount() {
  return static_cast<int32_t>(SearchRows().size());
}
const sSearchOrderedSet* cSerialSearchNeighbours::OrderedSetRow(int32_t row) {
  // An index outside the table gives null, which the loops over the rows check before using the
  // row.
  return row >= 0 && row < OrderedSetCount() ? &SearchRows()[static_cast<size_t>(row)] : nullptr;
}
