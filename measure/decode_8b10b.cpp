/*
 * Turns the record of a serial signal into 10-bit 8b10b symbols and searches them for a pattern.
 * The two parts of a decode may run in either order: the one that finds its partner still waiting
 * only leaves its state behind, and the one that runs second decodes on behalf of the data part.
 * The decode then goes from the recovered times through bit sampling, the shift onto the comma
 * boundary and the marking of ordered sets to the search. The pass's edge list, middle level and
 * slope are shared state, swapped for the data part's own and put back when the clock part runs
 * second.
 */
#include "measure/decode_8b10b.h"

#include <algorithm>
#include <cmath>

#include "core/system_action.h"
#include "core/user_messages.h"
#include "measure/clock_recovery.h"
#include "measure/delta_phase.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/jitter_run.h"
#include "measure/marker_request.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_result_fields.h"
#include "measure/readout_bits.h"
#include "measure/recovered_clock.h"
#include "measure/serial_record.h"
#include "measure/serial_results.h"
#include "measure/serial_search_hits.h"
#include "measure/settings_echo.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"

namespace decode_8b10b {

constexpr int32_t kSymbolBits = 10;
constexpr uint16_t kCodeBits = 0x3FF;
constexpr int32_t kStatusNoRecord = 24;
constexpr int32_t kStatusNoFreshData = 28;
constexpr int32_t kPartMissingMessage = 13;
constexpr int32_t kSearchChangedAction = 454;
// Index in the data part's spare2 of the first-edge slope, kept there until a clock part that runs
// second needs it.
constexpr int32_t kParkedSlopeWord = 0;
constexpr int32_t kTypeClockPart = 177;
constexpr double kSpreadBandwidth = 1500000.0;
constexpr double kSpreadDamping = 1.0;
constexpr int32_t kSetSize = 4;

// The PCI Express decode clock: the times the decode recovers for itself with that method.
std::vector<double>& DecodeClock() { return PciExpressEdges(); }

// An 8b10b character can have two codes, one for each running disparity, and either counts as a
// match. The whole word is compared, so the caller must pass one without set marks; a character
// without codes matches nothing.
bool CharacterMatches(uint16_t character, uint16_t word) {
  uint16_t a = 0, b = 0;
  if (!SerialDataNeighbours().CharacterCodes(character, &a, &b)) return false;
  return word == a || word == b;
}

// The recovered clock the decode samples with: the clock instance's times, or with the PCI
// Express method times recovered for the decode alone. *clock gets the clock instance.
const std::vector<double>* DecodeTimes(sMeasInstance* c, uint32_t newData, int32_t* status,
                                       const sMeasInstance** clock) {
  const sSerialDataSettings set = SerialDataNeighbours().Settings();
  if (set.method == kRecoverPciExpress) {
    // The decode follows a copy of the settings with the method replaced: second order with the
    // fixed damping and bandwidth under spread spectrum, otherwise a constant clock whose rate is
    // found automatically.
    sSerialDataSettings follow = set;
    follow.method = set.spreadSpectrum != 0 ? kRecoverSecondOrder : kRecoverConstant;
    if (set.spreadSpectrum != 0) {
      follow.damping = kSpreadDamping;
      follow.loopBandwidth = kSpreadBandwidth;
    } else {
      follow.automaticRate = 1;
    }
    // Static because *clock still points at the temporary instance after the return; the next call
    // overwrites both. The recovery works on a copy of the clock part's parameters, so the part's
    // own record is not the one handed over.
    static sMeasParams params;
    static sMeasInstance temporary;
    temporary = sMeasInstance{};
    temporary.type = c->type;
    temporary.source = c->source;
    temporary.newData = 1;
    params = *c->params;
    temporary.params = &params;
    RecoverClockWith(&temporary, newData | 1u, follow, &DecodeClock());
    *clock = &temporary;
    return &DecodeClock();
  }
  // With the other methods nothing is recovered here: the times are those the clock-recovery
  // instance has already stored, so it has to have run before the decode.
  const sMeasInstance* found = FindClockRecoveryInstance(c->source);
  *clock = found;
  if (found == nullptr || found->params == nullptr) {
    *status = kMeasStatusFailed;
    return nullptr;
  }
  return &SerialResultsOf(found).edges;
}

// Brings the hit list or the trigger's match count up to date after a decode. It is also called
// when the decode gave up, with comma false, so that hits of earlier symbols can be removed.
void Search(sMeasInstance* d, sMeasInstance* c, bool comma, uint32_t newData,
            const std::vector<double>* times) {
  const sSerialDataSettings set = SerialDataNeighbours().Settings();
  const bool trigger = d->source == kSerialTriggerSignal;
  if (!set.searchOn || !(d->source == set.searchSource || (trigger && set.triggerOn))) return;
  const sSerialPattern pattern = SerialDataNeighbours().SearchPattern();
  uint16_t first[kPatternColumns];
  for (int32_t k = 0; k < kPatternColumns; ++k)
    first[k] = pattern.columns[k].empty() ? kUndefinedPatternWord : pattern.columns[k][0];
  // A call with newData 1 on a source other than a waveform memory posts no action.
  const bool post = newData != 1 || IsWaveformMemory(d->source);
  std::vector<double>& hits = SerialSearchHits();
  if (comma && DefinedWordCount(first) > 0 && times != nullptr) {
    std::vector<double> found;
    const int32_t n = SearchSymbolPattern(SerialResultsOf(d).symbols, *times,
                                          static_cast<int32_t>(SerialResultsOf(d).firstSymbolEdge),
                                          pattern, &found);
    // The trigger signal needs just the number of matches; the hit list is left as it is.
    if (trigger) {
      g_SerialTriggerMatchCount = n;
      return;
    }
    hits = std::move(found);
    if (post) PostSystemAction(kSearchChangedAction);
    return;
  }
  if (trigger) {
    if (comma) {
      g_SerialTriggerMatchCount = 1;
      hits.assign(1, 0.0);
    }
    return;
  }
  // No comma or no defined pattern: old hits go, and the action is posted only if there were some,
  // so repeated empty decodes do not keep posting it.
  if (!hits.empty() && post) {
    hits.clear();
    PostSystemAction(kSearchChangedAction);
  }
  (void)c;
}

bool HasRecord(sMeasInstance* i, int32_t* status) {
  if (i != nullptr && i->params != nullptr) return true;
  ShowUserMessage(kPartMissingMessage);
  *status = kMeasStatusFailed;
  return false;
}

void ClearSymbols(sMeasInstance* d) {
  if (sSerialResults* r = WritableSerialResults(d)) {
    r->symbols.clear();
    r->firstSymbolEdge = 0.0;
  }
}

}  // namespace decode_8b10b

// The comma ends at time `comma`, so a symbol starts at the next time and every ten times before
// and after it. With comma 12 the shift d is 3: new word 0 is the low seven bits of old word 0
// followed by the top three of old word 1, that is times 3 to 12, the comma itself.
int32_t AlignSymbols(std::vector<uint16_t>* symbols, int32_t comma, int32_t examined) {
  using namespace decode_8b10b;
  if (comma < 0) {
    symbols->clear();
    return 0;
  }
  const int32_t d = (comma + 1) % kSymbolBits;
  if (d == 0) {
    symbols->resize(std::min(symbols->size(), static_cast<size_t>(examined / kSymbolBits)));
    return 0;
  }
  // Only the symbols the new count keeps are rebuilt: each reads the next one, which exists.
  const int32_t count = std::max((examined - d) / kSymbolBits - 1, 0);
  // The last old word only lends its top bits and is dropped. With 45 times examined and d 3 there
  // are four old words; count is 42 / 10 - 1 = 3, and three words are kept. With no old words kept
  // is -1, which the resize below turns into 0.
  const int32_t kept = std::min(count, static_cast<int32_t>(symbols->size()) - 1);
  std::vector<uint16_t>& s = *symbols;
  for (int32_t k = 0; k < kept; ++k)
    s[k] = static_cast<uint16_t>(((s[k] << d) | (s[k + 1] >> (kSymbolBits - d))) & kCodeBits);
  symbols->resize(static_cast<size_t>(std::max(kept, 0)));
  return d;
}

void MarkOrderedSets(std::vector<uint16_t>* symbols, int32_t standard) {
  using namespace decode_8b10b;
  std::vector<uint16_t>& s = *symbols;
  const int32_t count = static_cast<int32_t>(s.size());
  if (count < kSetSize) return;
  const std::vector<tOrderedSetRow> rows = SerialDataNeighbours().OrderedSets(standard);
  if (rows.empty()) return;
  // The first row that matches wins, and the walk then steps over all four symbols. Sets therefore
  // never overlap, and words already marked are not compared again, which matters because the
  // comparison takes the whole word.
  for (int32_t i = 0; i <= count - kSetSize;) {
    bool marked = false;
    for (const tOrderedSetRow& row : rows) {
      bool match = true;
      for (int32_t k = 0; k < kSetSize && match; ++k)
        match = row[k] == kSetAnySymbol || CharacterMatches(row[k], s[i + k]);
      if (!match) continue;
      s[i] |= kSymbolSetStart;
      s[i + 1] |= kSymbolSetInside;
      s[i + 2] |= kSymbolSetInside;
      s[i + 3] |= kSymbolSetEnd;
      marked = true;
      break;
    }
    i += marked ? kSetSize : 1;
  }
}

// The entries of a column are alternatives: one match is enough, and an empty column accepts any
// code. The mask is needed because the search runs after the ordered sets are marked.
bool MatchPatternColumn(uint16_t code, const std::vector<uint16_t>& column) {
  using namespace decode_8b10b;
  if (column.empty()) return true;
  const uint16_t bits = code & kCodeBits;
  for (uint16_t entry : column) {
    // This entry stands for any code that is not valid 8b10b; for a valid code the remaining
    // entries still get their chance.
    if (entry == kPatternInvalidCode) {
      if (!SerialDataNeighbours().IsValidCode(bits)) return true;
      continue;
    }
    if (CharacterMatches(entry, bits)) return true;
  }
  return false;
}

int32_t SearchSymbolPattern(const std::vector<uint16_t>& symbols, const std::vector<double>& clock,
                            int32_t alignment, const sSerialPattern& pattern,
                            std::vector<double>* hits) {
  using namespace decode_8b10b;
  hits->clear();
  uint16_t first[kPatternColumns];
  for (int32_t k = 0; k < kPatternColumns; ++k)
    first[k] = pattern.columns[k].empty() ? kUndefinedPatternWord : pattern.columns[k][0];
  const int32_t used = DefinedWordCount(first);
  const int32_t count = static_cast<int32_t>(symbols.size());
  if (used <= 0) return 0;
  // Every start is tried, so matches may overlap.
  for (int32_t j = 0; j + used <= count; ++j) {
    bool match = true;
    for (int32_t k = 0; k < used && match; ++k)
      match = MatchPatternColumn(symbols[j + k], pattern.columns[k]);
    if (!match) continue;
    if (hits->size() >= static_cast<size_t>(kSearchHitCapacity)) break;
    // The hit lies midway between the first bit of the first symbol and the last bit of the last
    // one. With alignment 3, j 2 and two columns used these are clock entries 23 and 42.
    const int64_t a = alignment + static_cast<int64_t>(kSymbolBits) * j;
    const int64_t b = alignment + static_cast<int64_t>(kSymbolBits) * (j + used - 1) + kSymbolBits - 1;
    // Both indices grow with j, so once one is past the clock no later match can fit.
    if (a < 0 || b >= static_cast<int64_t>(clock.size())) break;
    hits->push_back((clock[a] + clock[b]) / 2.0);
  }
  return static_cast<int32_t>(hits->size());
}

sSampledBits SampleSymbols(const sSymbolSampling& in, const std::vector<double>& t,
                           std::vector<uint16_t>* symbols) {
  using namespace decode_8b10b;
  sSampledBits r;
  const std::vector<double>& volts = *in.volts;
  symbols->clear();
  if (volts.empty() || !(in.interval > 0.0)) return r;
  const int32_t n = static_cast<int32_t>(t.size());
  const double lastIndex = static_cast<double>(volts.size() - 1);
  uint16_t shift = 0, word = 0;
  int32_t k = 0;
  // The last recovered time is not sampled, so fewer than two times give no bits.
  for (; k < n - 1 && symbols->size() < static_cast<size_t>(kSymbolCapacity); ++k) {
    if (t[k] < in.from || t[k] > in.to) continue;
    // Position in samples, with the level interpolated linearly: origin 10, interval 2 and time 15
    // give x 2.5, halfway between samples 2 and 3. The negated test below also rejects a position
    // that is not a number.
    const double x = (t[k] - in.origin) / in.interval;
    if (!(x >= 0.0 && x <= lastIndex)) continue;
    const size_t j = static_cast<size_t>(x);
    const double v =
        j + 1 < volts.size() ? volts[j] + (volts[j + 1] - volts[j]) * (x - j) : volts[j];
    const uint16_t b = v >= in.threshold ? 1 : 0;
    r.sampled = true;
    // The oldest bit ends up highest. This register slides by one bit a time and so finds a comma
    // at any offset, while `word` is cut at fixed times.
    shift = static_cast<uint16_t>(((shift << 1) | b) & kCodeBits);
    if (r.comma < 0 && k >= kSymbolBits - 1 && SerialDataNeighbours().IsCommaCode(shift))
      r.comma = k;
    word = static_cast<uint16_t>((word << 1) | b);
    // A word closes at times 9, 19, 29 and so on; bits after the last full word are dropped.
    if ((k + 1) % kSymbolBits == 0) {
      symbols->push_back(word & kCodeBits);
      word = 0;
    }
  }
  r.examined = std::max(k, 0);
  return r;
}

void Decode8b10bSymbols(sMeasInstance* d, sMeasInstance* c, int32_t* status, uint32_t newData) {
  using namespace decode_8b10b;
  sSerialResults* out = WritableSerialResults(d);
  RestartEdgeStatistics(d->statistics, d->source, -1);
  const std::vector<double>* times = nullptr;
  bool comma = false;
  const sSerialDataSettings set = SerialDataNeighbours().Settings();
  // Every exit goes through this. It captures by reference, so the search sees the values comma
  // and times have at that moment.
  auto finish = [&]() {
    if (WantsMarkers(d)) MarkNone();
    Search(d, c, comma, newData, times);
  };
  // Cleared before the checks, so that a decode that fails leaves no symbols of an earlier record.
  out->symbols.clear();
  out->firstSymbolEdge = 0.0;
  SetCrossingLevel(*d->params, 0.0);
  if (SerialRecordLength(d->source) <= 0) {
    *status = kStatusNoRecord;
    finish();
    return;
  }
  const sMeasInstance* clock = nullptr;
  times = DecodeTimes(c, newData, status, &clock);
  if (times == nullptr) {
    finish();
    return;
  }
  if (times->empty()) {
    *status = g_LastClockRecoveryStatus;
    finish();
    return;
  }
  if (set.method == kRecoverExplicitClock && clock->source == d->source) {
    *status = kStatusNoRecord;
    finish();
    return;
  }
  *status = kMeasStatusNoneOnScreen;
  g_SettingsEcho.slope = kSlopeBoth;
  g_SettingsEcho.clockRate = AuxValue1(*clock->params);
  const sJitterTimebase tb = JitterTimebase(d->source);
  std::vector<double> volts;
  double first = 0.0, last = 0.0;
  if (!(tb.interval > 0.0) || !SerialRecordVolts(d->source, &volts) ||
      !SerialShownRange(d->source, &first, &last)) {
    *status = kMeasStatusFailed;
    finish();
    return;
  }
  // The threshold comes from the pass's middle level, which must be the data source's at this
  // point; Decode8b10bPart sees to that.
  const sSymbolSampling in{&volts, tb.interval, tb.origin, tb.Time(first), tb.Time(last),
                           RawLevel(MeasSignal(d->source), g_MeasPassState.middleLevel, false)};
  const sSampledBits bits = SampleSymbols(in, *times, &out->symbols);
  if (bits.sampled) *status = 0;
  const int32_t commaAt = bits.comma;
  const int32_t k = bits.examined;
  if (commaAt < 0) {
    out->symbols.clear();
    finish();
    return;
  }
  comma = true;
  const int32_t alignment = AlignSymbols(&out->symbols, commaAt, k);
  // Stored before finish(), because the search reads it to turn symbol numbers into clock times.
  out->firstSymbolEdge = alignment;
  SetCrossingLevel(*d->params, alignment);
  if (!SerialDataNeighbours().OrderedSets(set.standard).empty())
    MarkOrderedSets(&out->symbols, set.standard);
  *status = 0;
  finish();
}

int32_t Decode8b10bPart(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  using namespace decode_8b10b;
  *value = 0.0;
  if (!HasRecord(i, status)) return 0;
  i->params->status = 0;
  sMeasInstance* partner = PairPartner(i);
  const bool clockPart = i->type == kTypeClockPart;
  sMeasInstance* data = clockPart ? partner : i;
  // This part runs first. A data part parks its edges, middle level and slope, since the pass will
  // have moved on to another source when the clock part decodes. Symbols are cleared if the data
  // is fresh.
  if (partner == nullptr || partner->params == nullptr ||
      partner->params->status == kMeasWaitingForPartner) {
    *status = kMeasWaitingForPartner;
    if (!clockPart) {
      ParkLiveEdges(i);
      i->params->spare2[kParkedSlopeWord] = g_MeasPassState.firstEdgeSlope;
      if (SerialFreshData(i, newData)) ClearSymbols(i);
    } else if (data != nullptr && SerialFreshData(i, newData)) {
      ClearSymbols(data);
    }
    return 0;
  }
  // Neither part has anything new, so this call leaves the stored symbols alone.
  if (!SerialFreshData(i, newData) && !SerialFreshData(partner, partner->newData)) {
    MarkPairStale(i);
    return 0;
  }
  if (!clockPart) {
    Decode8b10bSymbols(i, partner, status, newData);
  } else {
    sMeasAlgorithmState* state = AlgorithmStateOf(data);
    sEdgeList* parked = state != nullptr ? state->edgeList.get() : nullptr;
    if (parked == nullptr) {
      *status = kMeasStatusFailed;
      MarkPairStale(i);
      return 0;
    }
    // The pass now holds the clock source's state, so the data part's parked list, middle level
    // and slope take its place for the decode. A return added before the restore would leave the
    // pass on the data part's state.
    sEdgeList* live = ActiveEdgeList();
    const double middle = g_MeasPassState.middleLevel;
    const int32_t slope = g_MeasPassState.firstEdgeSlope;
    SetActiveEdgeList(parked);
    g_MeasPassState.middleLevel = AuxValue1(*data->params);
    g_MeasPassState.firstEdgeSlope = data->params->spare2[kParkedSlopeWord];
    data->params->dataDescriptor = const_cast<sSignalDataDesc*>(GetFullRecordDescriptor(data->source));
    Decode8b10bSymbols(data, i, status, newData);
    data->params->dataDescriptor = nullptr;
    SetActiveEdgeList(live);
    g_MeasPassState.middleLevel = middle;
    g_MeasPassState.firstEdgeSlope = slope;
  }
  // Both parts go back to waiting, so the next pass pairs them afresh; a part on a waveform memory
  // keeps its status.
  MarkPairStale(i);
  return 0;
}
