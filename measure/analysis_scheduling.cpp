/*
 * Finds math functions and multi-source measurements that would combine fresh data with stale, and
 * has the lagging sources measured. Both passes read the links through the installed neighbours,
 * gather signal ids in a set and act on the set afterwards. ScheduleAnalysis makes one sweep and
 * gathers functions; SettleDependentMeasurements repeats its sweep, gathers live sources and
 * clears the state it has dealt with, until a sweep gathers nothing or the limit is reached. The
 * ring helpers follow the partner links that join the instances of one measurement.
 */
#include "measure/analysis_scheduling.h"

#include <utility>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/pool_list.h"
#include "core/signal_categories.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "signals/analyzer.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

cContract<cAnalysisSchedulingNeighbours> g_neighbours;

constexpr int32_t kLiveSignalLimit = 36;  // channels and digital channels: ids 0-35
constexpr int32_t kDependantsMax = 14;

bool IsFunction(int32_t id) { return SignalCategoryOfId(id) == kCategoryFunction; }
// Accepted ids go straight into a set created for 36 ids, so the range is tested as well as the
// category.
bool IsChannel(int32_t id) {
  const int32_t c = SignalCategoryOfId(id);
  return id >= 0 && id < kLiveSignalLimit && (c == kCategoryAnalog || c == kCategoryDigital);
}
bool IsStored(int32_t id) { return SignalCategoryOfId(id) == kCategoryMemory; }

bool IsTwoSource(const sDerivedLinks& d) {
  return d.operandMode == kOperandTwoSignals ||
         (d.operandMode == kOperandSlot && d.sourceCount > 1);
}

int32_t ParamStatus(const sMeasInstance* i) { return i->params != nullptr ? i->params->status : 0; }
const sMeasInstance* Partner(const sMeasInstance* i) {
  return i->params != nullptr ? i->params->partner : nullptr;
}
bool IsMultiSource(const sMeasInstance* i) {
  return GetMeasDef(i->type).sourceMode != kMeasSourceOne;
}

// Walks the other members of an instance's ring.
template <class Fn>
void ForRing(const sMeasInstance* instance, Fn fn) {
  // The walk leaves out the starting instance. It ends on a null partner or back at the start, and
  // after 8 members at the latest, so links that never lead back cannot loop forever.
  int32_t guard = 0;
  for (const sMeasInstance* m = Partner(instance); m != nullptr && m != instance && guard < 8;
       m = Partner(m), ++guard)
    fn(const_cast<sMeasInstance*>(m));
}

}  // namespace

void cAnalysisSchedulingNeighbours::MeasureNow(int32_t signal) {
  if (g_pSignalMgr == nullptr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(signal)) s->Measure(0);
}

void cAnalysisSchedulingNeighbours::AddLiveSources(int32_t signal, sSignalSet& set) {
  CollectUsedChannels(set, signal);
}

cAnalysisSchedulingNeighbours& AnalysisSchedulingNeighbours() { return g_neighbours.Get(); }

void InstallAnalysisSchedulingNeighbours(std::unique_ptr<cAnalysisSchedulingNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

// A partner counts when its status is below 4, it is not itself waiting and its source is not a
// stored waveform. The instance passed in is not examined.
bool RingHasValidPartner(const sMeasInstance* instance) {
  bool found = false;
  ForRing(instance, [&](sMeasInstance* m) {
    const int32_t s = ParamStatus(m);
    if (s < 4 && s != kMeasWaitingForPartner && !IsStored(m->source)) found = true;
  });
  return found;
}

bool RingHasSourceIn(const sSignalSet& set, const sMeasInstance* instance) {
  bool found = set.Contains(instance->source);
  ForRing(instance, [&](sMeasInstance* m) { found = found || set.Contains(m->source); });
  return found;
}

// The instance passed in keeps its status; SettleDependentMeasurements passes one that is already
// waiting. Members on stored waveforms are left alone.
void MarkRingStale(sMeasInstance* instance) {
  ForRing(instance, [](sMeasInstance* m) {
    if (m->params != nullptr && !IsStored(m->source)) m->params->status = kMeasWaitingForPartner;
  });
}

void AddRingSources(sSignalSet& set, const sMeasInstance* instance) {
  cAnalysisSchedulingNeighbours& n = AnalysisSchedulingNeighbours();
  auto add = [&](int32_t source) {
    if (IsChannel(source))
      set.Add(source);
    else
      n.AddLiveSources(source, set);
  };
  add(instance->source);
  ForRing(instance, [&](sMeasInstance* m) { add(m->source); });
}

void ScheduleAnalysis(bool measureNow) {
  cAnalysisSchedulingNeighbours& n = AnalysisSchedulingNeighbours();
  sSignalSet functions(kSignalCount);  // function signal ids
  for (int32_t k = 0; k < n.DerivedCount(); ++k) {
    const sDerivedLinks* d = n.Derived(k);
    if (d == nullptr) continue;
    if (d->operandMode == kOperandNSignals) {
      // The first real source is the reference: without new data there, the definition is skipped.
      // With states 1, 0, 0 the later sources are added if they are functions and not held as
      // resting on memories.
      int32_t firstLive = -1;
      for (int32_t s = 0; s < d->sourceCount && s < kDerivedSourceMax; ++s)
        if (d->sources[s] < kMeasSourceNone) {
          firstLive = s;
          break;
        }
      if (firstLive < 0 || d->state[firstLive] != 1) continue;
      for (int32_t s = 0; s < d->sourceCount && s < kDerivedSourceMax; ++s)
        if (s != firstLive && IsFunction(d->sources[s]) && d->state[s] != 1 && d->held[s][0] == 0)
          functions.Add(d->sources[s]);
    } else if (IsTwoSource(*d) && d->sources[0] < kMeasSourceNone &&
               d->sources[1] < kMeasSourceNone) {
      // Only an uneven pair matters: states 1 and 0 can add source 1, states 0 and 1 source 0, and
      // equal states add nothing.
      const bool a = d->state[0] == 1, b = d->state[1] == 1;
      if (a && !b && IsFunction(d->sources[1])) functions.Add(d->sources[1]);
      if (b && !a && IsFunction(d->sources[0])) functions.Add(d->sources[0]);
    }
  }
  const cPoolList& global = GlobalInstanceList();
  for (void* p = global.First(); p != nullptr; p = global.Next(p)) {
    const auto* i = static_cast<const sMeasInstance*>(p);
    const sMeasInstance* partner = Partner(i);
    if (!IsMultiSource(i) || partner == nullptr || partner == i) continue;
    const bool mine = ParamStatus(i) == kMeasWaitingForPartner;
    // The same uneven test for measurements: the side that waits while the other does not gets its
    // source measured, if that is a function.
    const bool theirs = ParamStatus(partner) == kMeasWaitingForPartner;
    if (theirs && !mine && IsFunction(partner->source)) functions.Add(partner->source);
    if (mine && !theirs && IsFunction(i->source)) functions.Add(i->source);
  }
  if (measureNow) {
    sSignalSetIter it(functions);
    int32_t id = 0;
    while (it.Next(id)) n.MeasureNow(id);
    return;
  }
  if (g_pAnalyzer == nullptr) return;
  g_pAnalyzer->RequestMeasure(functions);
  g_pAnalyzer->MarkNewData(sSignalSet(kSignalCount));
  g_pAnalyzer->Run();
}

int32_t SettleDependentMeasurements() {
  cAnalysisSchedulingNeighbours& n = AnalysisSchedulingNeighbours();
  int32_t worked = 0;
  for (int32_t pass = 0; pass < kSettlePassLimit; ++pass) {
    sSignalSet live(kLiveSignalLimit);
    sSignalSet functions(kSignalCount);
    const sSignalSet acquired = n.AcquiredSet();
    sSignalSetIter it(acquired);
    int32_t s = 0;
    while (it.Next(s)) {
      sDerivedLinks* dependants[kDependantsMax] = {};
      const int32_t count = n.Dependants(s, dependants, kDependantsMax);
      for (int32_t k = 0; k < count && k < kDependantsMax; ++k) {
        sDerivedLinks* d = dependants[k];
        if (d == nullptr) continue;
        if (IsTwoSource(*d)) {
          const int32_t a = d->sources[0], b = d->sources[1];
          // With states 1 and 0 on channels 2 and 3, both channels go into live and state[0] is
          // cleared, which stops the next pass from finding the same work again. A source that
          // rests only on memories keeps its state, since new acquisitions do not renew it.
          if (d->state[0] == 1 || (live.Contains(a) && d->state[1] != 1)) {
            if (IsChannel(b)) {
              live.Add(b);
              if (IsChannel(a)) live.Add(a);
              if (!n.RestsOnlyOnMemories(a)) d->state[0] = 0;
            }
          } else if (d->state[1] == 1 || live.Contains(b)) {
            if (IsChannel(a)) {
              live.Add(a);
              if (IsChannel(b)) live.Add(b);
              if (!n.RestsOnlyOnMemories(b)) d->state[1] = 0;
            }
          }
        } else if (d->operandMode == kOperandNSignals) {
          const int32_t sources =
              d->sourceCount < kDerivedSourceMax ? d->sourceCount : kDerivedSourceMax;
          auto anyFresh = [&] {
            for (int32_t j = 0; j < sources; ++j)
              if (d->sources[j] < kMeasSourceNone &&
                  (d->state[j] == 1 || live.Contains(d->sources[j])))
                return true;
            return false;
          };
          // A bus source sets found in each round, so found alone would not end this loop; the
          // limit of two rounds does.
          for (int32_t round = 0; round < 2 && anyFresh(); ++round) {
            bool found = false;
            for (int32_t j = 0; j < sources; ++j) {
              const int32_t src = d->sources[j];
              if (src >= kMeasSourceNone || d->state[j] == 1) continue;
              const int32_t cls = SignalCategoryOfId(src);
              if (IsChannel(src)) {
                found |= !live.Contains(src);
                live.Add(src);
              } else if (cls == kCategoryFunction) {
                d->held[j][0] = n.RestsOnlyOnMemories(src) ? 1 : 0;
                // Measuring channels again cannot refresh such a function, so it counts as fresh
                // at once; its held word then keeps the clearing loop below from resetting that.
                if (d->held[j][0]) d->state[j] = 1;
                n.AddLiveSources(src, live);
                found = true;
              } else if (cls == kCategoryBus) {
                live.UnionWith(AnalysisNeighbours().BusMembers(src));
                found = true;
              }
            }
            if (!found) break;
          }
          for (int32_t j = 0; j < sources; ++j)
            if (d->state[j] == 1 && d->held[j][0] == 0 && d->held[j][1] == 0) d->state[j] = 0;
        }
      }
      for (int32_t context = 0; context < kMeasContexts; ++context) {
        const cPoolList* list = InstanceList(s, context);
        if (list == nullptr) continue;
        for (void* p = list->First(); p != nullptr; p = list->Next(p)) {
          sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
          if (i == nullptr || !IsMultiSource(i) || ParamStatus(i) != kMeasWaitingForPartner)
            continue;
          // The sources of the whole ring are gathered, not just the waiting one, and the other
          // members are set to waiting, so that none passes for current on older data.
          if (RingHasValidPartner(i) || RingHasSourceIn(live, i)) {
            AddRingSources(live, i);
            MarkRingStale(i);
          }
        }
      }
    }
    // The idle pass is not counted: work in two passes and none in the third returns 2.
    if (live.IsEmpty() && functions.IsEmpty()) break;
    ++worked;
    // Measuring waits until the sweep is over, so a channel wanted by several dependants is
    // measured once per pass.
    sSignalSetIter members(live);
    int32_t id = 0;
    while (members.Next(id)) n.MeasureNow(id);
    sSignalSetIter fs(functions);
    while (fs.Next(id)) n.MeasureNow(id);
  }
  return worked;
}
