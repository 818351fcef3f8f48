/*
 * Keeps the measurement instances of each signal and context, together with the edge requests they
 * make to the edge search. The records live in two global pools, and the lists per signal hold
 * nodes that point to them in evaluation order. An add brings the prerequisites in first and
 * counts references, and when the last reference goes, prerequisites, edges, list node and records
 * are given back. Owners, a slot or another user, are laid over this count and share one instance
 * through key fields and output masks. Two-source halves and chain members find each other through
 * the partner link in their parameter records.
 */
#include "measure/meas_instances.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/analysis_requests.h"
#include "core/pool_list.h"
#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_parameters.h"
#include "measure/meas_result_fields.h"
#include "measure/serial_results.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// One block per signal, indexed by context. The instance lists hold nodes that point to pooled
// records, so removing a node frees no instance; ReleaseLastReference does both. Requests for all
// edges need no entry and are just counted.
struct sSignalLists {
  cPoolList instances[kMeasContexts];
  cPoolList edges[kMeasContexts];
  cPoolList edgeTimes[kMeasContexts];
  int32_t allEdgesCount[kMeasContexts] = {0, 0};
  double edgeSearchTime[kMeasContexts] = {kMeasNoTime, kMeasNoTime};
  sEdgeReference reference[kMeasContexts];
};

// The pools hold the records themselves. A pointer to a record stays in list nodes and partner
// links, so those must be cleared before the record goes back to its pool.
cPoolList g_instancePool;
cPoolList g_paramsPool;
sSignalLists g_lists[kSignalCount];
bool g_ready = false;

bool MeasInstancesValidSource(int32_t source) { return source >= 0 && source < kSignalCount; }
bool ValidContext(int32_t context) { return context == 0 || context == 1; }

const cScopeSignal* MeasInstancesSignalOf(int32_t source) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(source) : nullptr;
}

// Sets the tables up on first use. InitMeasInstances raises g_ready before it adds the permanent
// instances, because those adds come back through here and would otherwise start the set-up again
// without end.
void EnsureReady() {
  if (!g_ready) InitMeasInstances();
}

// The value for no source, kMeasSourceNone, is filtered out here, so callers may pass the unused
// second source of a pair.
void MarkSourceChanged(int32_t source) {
  if (source >= 0 && source < kMeasSourceNone) g_AnalysisRequests.changedData.Add(source);
}

bool MeasInstancesIsPairHalf(const sMeasInstance* i) {
  const int32_t m = GetMeasDef(i->type).sourceMode;
  return m >= 1 && m <= 3;
}
bool MeasInstancesIsChainMember(const sMeasInstance* i) {
  const int32_t m = GetMeasDef(i->type).sourceMode;
  return m >= 4 && m <= 8;
}
bool IsPermanentInItsContext(const sMeasInstance* i) {
  const uint32_t flags = GetMeasDef(i->type).flags;
  return (i->context == 0 && (flags & kMeasFlagPermanent0)) ||
         (i->context == 1 && (flags & kMeasFlagPermanent1));
}
// Null without a parameter record. A one-source measurement made by AddMeasurement can be its own
// partner, so callers compare the result with the instance before they treat it as a second one.
sMeasInstance* MeasInstancesPartnerOf(const sMeasInstance* i) {
  return i->params != nullptr ? i->params->partner : nullptr;
}

// The node of the instance in its signal's list, or null.
sMeasListNode* NodeOf(const sMeasInstance* instance) {
  if (!MeasInstancesValidSource(instance->source) || !ValidContext(instance->context))
    return nullptr;
  // A linear walk, because the instance keeps no link back to its node. Source and context of the
  // instance choose the list, so they must not change while it is listed.
  cPoolList& list = g_lists[instance->source].instances[instance->context];
  for (void* p = list.First(); p != nullptr; p = list.Next(p)) {
    auto* node = static_cast<sMeasListNode*>(p);
    if (node->instance == instance) return node;
  }
  return nullptr;
}

// Frees a record that never reached a list, or whose last reference went.
void FreeInstanceRecord(sMeasInstance* instance) {
  // The serial results are looked up by the instance, and the parameter record is reached through
  // it, so both go before the instance record itself.
  DropSerialResults(instance);
  if (instance->params != nullptr) g_paramsPool.Remove(instance->params);
  instance->params = nullptr;
  g_instancePool.Remove(instance);
}

// Gives back the one reference per prerequisite that AddMeasurementInstance took when it created
// the instance. The list ends at the first zero, as in the add, and a prerequisite that loses its
// last reference releases its own in turn.
void RemovePrerequisites(int32_t source, int32_t context, int32_t type) {
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t p = GetMeasDef(type).prerequisites[k];
    if (p == 0) break;
    RemoveMeasurementInstance(source, context, p);
  }
}

// Registers (add 1) or removes (add 0) the edges of an instance with a parameter record of kind
// 3 or 4: the anchor edge and, without an explicit time, the further edges.
void RegisterInstanceEdges(sMeasInstance* i, int32_t add) {
  // Add and remove work out their requests from the same parameter fields. Edge number, direction,
  // time and the all-edges flag must therefore stay unchanged between the two calls, or the
  // removal misses the request that was made.
  const sMeasParams* p = i->params;
  const sMeasDef& d = GetMeasDef(i->type);
  if (p == nullptr || (d.paramRecord != 3 && d.paramRecord != 4)) return;
  // Only what was registered is given back: an instance without an owner's parameters asked for
  // no edges, and must not take away another instance's request for the same edge.
  if ((add != 0) == (i->edgesRegistered != 0)) return;
  // The reference use goes with the registration that took it, whatever the word says now.
  const bool fromReference = add != 0 ? FromReference(*p)
                                      : (i->edgesRegistered & sMeasInstance::kReferenceRegistered) != 0;
  i->edgesRegistered = add == 0 ? 0
                                : sMeasInstance::kEdgesRegistered |
                                      (fromReference ? sMeasInstance::kReferenceRegistered : 0);
  if (fromReference && MeasInstancesValidSource(i->source) && ValidContext(i->context)) {
    // Counts the instances whose registration depends on the edge reference; the count is held at
    // zero from below.
    int32_t& uses = g_lists[i->source].reference[i->context].uses;
    uses = add != 0 ? uses + 1 : std::max(uses - 1, 0);
  }
  auto apply = [&](int32_t n, int32_t dir, double time, int32_t all) {
    if (add)
      AddEdgeRequest(i->source, i->context, n, dir, time, all);
    else
      RemoveEdgeRequest(i->source, i->context, n, dir, time, all);
  };
  apply(p->edgeNumber, p->edgeDirection, p->time, p->allEdges);
  // An explicit time already names the one place to search, so the further edges, which are
  // counted from the edge number, do not apply.
  if (p->time != kMeasNoTime) return;
  for (int32_t e = 0; e < 3; ++e) {
    int32_t offset = 0, kind = 0;
    GetFurtherEdge(i->type, e, p->edgeDirection, &offset, &kind);
    if (kind == 0) continue;
    const int32_t n = p->edgeNumber + offset;
    // Edge numbers start at 1, so a further edge that falls before the first is left out. With
    // edge 1 and offset -1 the number is 0 and nothing is requested; with edge 2 it is 1 and the
    // request is made.
    if (n >= 1) apply(n, kind, kMeasNoTime, 0);
  }
}

// Source, context and type are copied first because they are needed after the record is freed. The
// type's release hook runs while the parameters, the edges and the list node are still in place.
// When a find-edges instance goes, another one of that type, on whichever signal, is told to set
// itself up again.
void ReleaseLastReference(sMeasInstance* i) {
  const int32_t source = i->source, context = i->context, type = i->type;
  const sMeasDef& d = GetMeasDef(type);
  RemovePrerequisites(source, context, type);
  if (d.release != nullptr) d.release(i);
  RegisterInstanceEdges(i, 0);
  if (sMeasListNode* node = NodeOf(i)) g_lists[source].instances[context].Remove(node);
  FreeInstanceRecord(i);
  if (type == kMeasTypeFindEdges)
    if (sMeasInstance* other = FindInstanceOfType(kMeasTypeFindEdges)) other->reSetup = 1;
}

// In the statistics word, bits 0 and 1 belong to the slot, bits 2 and 3 to the other owner, and
// 0x10 is shared. Selections 1 to 3 all give the slot both of its bits.
uint32_t SlotStatisticsMask(int32_t sel) {
  return sel == 0 ? 0u : sel <= 3 ? 3u : sel == 4 ? 0x10u : 0u;
}
// In the limit word, bits 0 to 2 belong to the slot and bits 3 to 5 to the other owner. Here
// policies 1, 2 and 3 pick one slot bit each, and other values pick none.
uint32_t SlotLimitMask(int32_t pol) { return pol == 1 ? 1u : pol == 2 ? 2u : pol == 3 ? 4u : 0u; }
// Selections 1 and 2 pick bit 2 or bit 3, 3 picks both, and 4 picks the shared 0x10. A selection
// outside 0 to 4 gives no outputs.
uint32_t OtherStatisticsMask(int32_t sel) {
  static constexpr uint32_t k[] = {0, 4, 8, 0xC, 0x10};
  return sel >= 0 && sel <= 4 ? k[sel] : 0u;
}
// Policies 1 to 3 pick one of bits 3 to 5, and 4 picks all three, 0x38.
uint32_t OtherLimitMask(int32_t pol) {
  static constexpr uint32_t k[] = {0, 8, 0x10, 0x20, 0x38};
  return pol >= 0 && pol <= 4 ? k[pol] : 0u;
}
// The slot mask and the other owner's mask for the same selection, joined: selection 2 gives 3 | 8
// = 0xB.
uint32_t BothStatisticsMask(int32_t sel) {
  static constexpr uint32_t k[] = {0, 7, 0xB, 0xF, 0x10};
  return sel >= 0 && sel <= 4 ? k[sel] : 0u;
}
// Joins both halves for one policy: policy 2 gives 2 | 0x10 = 0x12. Policy 4 sets all six bits,
// although SlotLimitMask alone has no entry for it.
uint32_t BothLimitMask(int32_t pol) {
  static constexpr uint32_t k[] = {0, 9, 0x12, 0x24, 0x3F};
  return pol >= 0 && pol <= 4 ? k[pol] : 0u;
}

}  // namespace

// Repeating a call with the same add value changes nothing, because the registration word of the
// instance records what was asked for. A null instance is ignored.
void RegisterEdgesOf(sMeasInstance* instance, int32_t add) {
  if (instance != nullptr) RegisterInstanceEdges(instance, add);
}

void InitMeasInstances() {
  // The serial results and the parameter rows refer to measurements that the fresh pools no longer
  // hold, so they are emptied along with them.
  ClearSerialResults();
  ResetParameterList();
  g_instancePool.Init(kMeasInstanceCapacity, sizeof(sMeasInstance));
  g_paramsPool.Init(kMeasParamsCapacity, sizeof(sMeasParams));
  for (sSignalLists& s : g_lists) {
    for (int32_t c = 0; c < kMeasContexts; ++c) {
      s.instances[c].Init(kMeasListCapacity, sizeof(sMeasListNode));
      s.edges[c].Init(kEdgeRequestCapacity, sizeof(sEdgeRequest));
      s.edgeTimes[c].Init(kEdgeRequestCapacity, sizeof(sEdgeTimeRequest));
      s.allEdgesCount[c] = 0;
      s.edgeSearchTime[c] = kMeasNoTime;
      s.reference[c] = sEdgeReference{};
    }
  }
  // Must come before the loop below, since each add calls EnsureReady.
  g_ready = true;
  for (int32_t id = 0; id < kSignalCount; ++id) {
    for (int32_t t = 0; t < kMeasTypeCount; ++t) {
      const uint32_t flags = GetMeasDef(t).flags;
      // A permanent type brings its prerequisites with it. If one of those is permanent too and
      // its own turn comes later in the loop, the add finds the existing instance unless the type
      // takes one per user.
      if (flags & kMeasFlagPermanent0) AddMeasurementInstance(id, 0, t, 1);
      if ((flags & kMeasFlagPermanent1) && SignalCategoryOfId(id) != kCategoryDigital)
        AddMeasurementInstance(id, 1, t, 1);
    }
  }
}

const cPoolList& GlobalInstanceList() {
  EnsureReady();
  return g_instancePool;
}

const cPoolList* InstanceList(int32_t source, int32_t context) {
  EnsureReady();
  return MeasInstancesValidSource(source) && ValidContext(context)
             ? &g_lists[source].instances[context]
             : nullptr;
}
const cPoolList* EdgeRequests(int32_t source, int32_t context) {
  EnsureReady();
  return MeasInstancesValidSource(source) && ValidContext(context) ? &g_lists[source].edges[context]
                                                                   : nullptr;
}
const cPoolList* EdgeTimeRequests(int32_t source, int32_t context) {
  EnsureReady();
  return MeasInstancesValidSource(source) && ValidContext(context)
             ? &g_lists[source].edgeTimes[context]
             : nullptr;
}
// This getter and the two for the edge reference and the search time do not trigger the set-up.
// Before it they return the initial values: no requests, an empty reference and no time.
int32_t AllEdgesRequestCount(int32_t source, int32_t context) {
  return MeasInstancesValidSource(source) && ValidContext(context)
             ? g_lists[source].allEdgesCount[context]
             : 0;
}
sEdgeReference EdgeReference(int32_t source, int32_t context) {
  return MeasInstancesValidSource(source) && ValidContext(context)
             ? g_lists[source].reference[context]
             : sEdgeReference{};
}
// Replaces time and slope but leaves the use count alone, because that belongs to the registered
// instances.
void SetEdgeReference(int32_t source, int32_t context, double time, int32_t slope) {
  if (!MeasInstancesValidSource(source) || !ValidContext(context)) return;
  sEdgeReference& r = g_lists[source].reference[context];
  r.time = time;
  r.slope = slope;
}
double EdgeSearchTime(int32_t source, int32_t context) {
  return MeasInstancesValidSource(source) && ValidContext(context)
             ? g_lists[source].edgeSearchTime[context]
             : kMeasNoTime;
}

void FoldEdgeRequest(int32_t n, int32_t direction, uint32_t* index, uint32_t* code) {
  // Edges counted in either direction are folded into pairs: the third becomes index 2 with code
  // 2, the fourth index 2 with code 3. A request for one direction keeps its number as the index
  // and has twice the direction as its code. Index and code together are the key under which equal
  // requests meet.
  if (direction == kEdgeEither) {
    *index = static_cast<uint32_t>((n + 1) / 2);
    *code = n % 2 != 0 ? 2u : 3u;
  } else {
    *index = static_cast<uint32_t>(n);
    *code = static_cast<uint32_t>(2 * direction);
  }
}

// Returns the instance of the resolved type, creating it together with its prerequisites if
// needed, or null for invalid arguments or a full pool or list. An existing instance is returned
// without running its setup, whatever runSetup says. Each successful add of a type without the
// shared flag takes one reference, which the caller has to give back.
sMeasInstance* AddMeasurementInstance(int32_t source, int32_t context, int32_t type,
                                      int32_t runSetup) {
  EnsureReady();
  if (!MeasInstancesValidSource(source) || !ValidContext(context) || !IsValidMeasType(type))
    return nullptr;
  int32_t t = type, unused = type;
  // RemoveMeasurementInstance resolves with the same arguments, so that a removal arrives at the
  // type this add stored.
  ResolveMeasurementType(type, source, source, &t, &unused, 2, 2, 3);
  const sMeasDef& d = GetMeasDef(t);
  // Types with a larger parameter record get a new instance on each add, because two users may
  // want different edges or levels. The others are measured once per signal and context.
  if (d.paramRecord <= 1) {
    if (sMeasInstance* existing = FindInstanceOnSignal(source, context, t)) {
      // Shared types count no further users, so a later user has no reference to give back.
      if ((d.flags & kMeasFlagShared) == 0) {
        ++existing->references;
        if (d.flags & kMeasFlagReSetupOnAdd) existing->reSetup = 1;
      }
      return existing;
    }
  }
  // Prerequisites are added before the instance takes its own record, so each failure below has to
  // give them back or their references would never reach zero.
  for (int32_t k = 0; k < 4 && d.prerequisites[k] != 0; ++k)
    AddMeasurementInstance(source, context, d.prerequisites[k], 1);

  sMeasInstance fresh;
  fresh.type = t;
  fresh.source = source;
  fresh.context = context;
  fresh.newData = 1;
  fresh.references = 1;
  fresh.allEdgesMode = d.allEdges == 2 ? 1 : 0;
  auto* instance = static_cast<sMeasInstance*>(g_instancePool.InsertAfter(nullptr, &fresh));
  if (instance == nullptr) {
    ShowUserMessage(kMeasFullMessage);
    RemovePrerequisites(source, context, t);
    return nullptr;
  }
  // A full parameter pool reports the message but keeps the instance, with params left null. This
  // is why the code tests params before each use.
  if (d.paramRecord != 0) {
    const sMeasParams params;
    instance->params = static_cast<sMeasParams*>(g_paramsPool.InsertAfter(nullptr, &params));
    if (instance->params == nullptr) ShowUserMessage(kMeasFullMessage);
  }
  // A full list: the instance would never be measured nor freed, so nothing is created.
  sMeasListNode node;
  // The order value from the definition decides the place in the list and with it the time of
  // evaluation, so prerequisites need a lower value than their users.
  node.order = static_cast<uint32_t>(d.order);
  node.instance = instance;
  if (g_lists[source].instances[context].InsertOrdered(cPoolList::kOrderedKeepDuplicates,
                                                       cPoolList::kKeyDword, &node) == nullptr) {
    ShowUserMessage(kMeasFullMessage);
    FreeInstanceRecord(instance);
    RemovePrerequisites(source, context, t);
    return nullptr;
  }
  // AddOwnedInstance passes 0 for runSetup and runs the setup itself, once the caller's parameters
  // are filled in.
  if (runSetup && d.setup != nullptr) d.setup(instance);
  return instance;
}

// Adds or finds the instance and enters an owner in it. The first owner sets key, masks and
// parameters, and the setup runs last. A later owner joins the existing record: its masks are
// merged, its parameter block is not used and no setup runs.
sMeasInstance* AddOwnedInstance(int32_t sel, int32_t source, int32_t context, int32_t type,
                                const sMeasCallerParams* block, int32_t ownerKind, int32_t pol,
                                int32_t slotKey, int32_t secondKey, void* ownerData,
                                const sLimitSettings* limits) {
  sMeasInstance* i = AddMeasurementInstance(source, context, type, 0);
  if (i == nullptr) return nullptr;
  const sMeasDef& d = GetMeasDef(i->type);
  // The limits are written before the owners are told apart, so a joining owner replaces the
  // limits of the earlier one. Null limits mean the default settings.
  const sLimitSettings chosen = limits != nullptr ? *limits : sLimitSettings{};
  i->limit.upper = chosen.upper;
  i->limit.lower = chosen.lower;
  i->limit.failMode = chosen.failMode;
  if (i->ownerKind != kMeasOwnerNone) {
    uint32_t& s = i->statisticsOutputs;
    uint32_t& l = i->limitOutputs;
    const uint32_t us = static_cast<uint32_t>(sel), up = static_cast<uint32_t>(pol);
    const bool joinSlot = (ownerKind & kMeasOwnedBySlot) != 0;
    // The first slot is kept in slotKey and a further one in secondKey. The kind becomes 3 once a
    // slot and another owner share the instance; each branch keeps the bits of the owner already
    // there.
    if (i->ownerKind == kMeasOwnedBySlot && joinSlot) {
      i->secondKey = slotKey;
      s |= us;
      l |= up;
    } else if (i->ownerKind == kMeasOwnedBySlot) {
      i->ownerData = ownerData;
      i->ownerKind = 3;
      s = (s & 3u) | (us & 0x10u) | (us << 2);
      l = (l & 3u) | (up << 3);
    } else if (i->ownerKind == kMeasOwnedByOther && joinSlot) {
      i->slotKey = slotKey;
      i->ownerKind = 3;
      s = (s & 0xCu) | us;
      l = (l & 0x38u) | up;
    } else if (i->ownerKind == kMeasOwnedByOther) {
      i->ownerData = ownerData;
      s = (s & 0x13u) | (us << 2);
      l = (l & 3u) | (up << 3);
    } else if (joinSlot) {
      i->secondKey = slotKey;
      s |= us;
      l |= up;
    } else {
      i->ownerData = ownerData;
      s = (s & 3u) | (us << 2);
      l = (l & 3u) | (up << 3);
    }
    // With no output left, the accumulation is marked to start over, so a later user does not
    // continue from old values.
    if (s == 0) i->statistics.restart = 1;
    if (l == 0) i->limit.restart = 1;
    // All owners together hold one reference. The add above has just counted another for this
    // owner, so it is given back: 1 becomes 2 in the add and 1 again here.
    if ((d.flags & kMeasFlagShared) == 0 && i->references > 1) --i->references;
    return i;
  }
  i->slotKey = slotKey;
  i->ownerKind = ownerKind;
  i->secondKey = secondKey;
  i->ownerData = ownerData;
  if (ownerKind == kMeasOwnedBySlot) {
    i->statisticsOutputs = SlotStatisticsMask(sel);
    i->limitOutputs = SlotLimitMask(pol);
  } else if (ownerKind == kMeasOwnedByOther) {
    i->statisticsOutputs = OtherStatisticsMask(sel);
    i->limitOutputs = OtherLimitMask(pol);
  } else if (ownerKind == 3) {
    i->statisticsOutputs = BothStatisticsMask(sel);
    i->limitOutputs = BothLimitMask(pol);
  }
  if (i->params != nullptr && block != nullptr) {
    sMeasParams* p = i->params;
    p->edgeNumber = block->edgeNumber;
    // A direction of zero or below means that the caller has no preference, and the definition's
    // own direction is used.
    p->edgeDirection = block->edgeDirection > 0 ? block->edgeDirection : OwnEdgeDirection(d);
    p->level = block->level;
    p->time = block->time;
    p->allEdges = block->allEdges;
    std::memcpy(p->words, block->words, sizeof p->words);
    if (d.paramRecord == 3 || d.paramRecord == 4) {
      // The floor is applied before the edges are registered, so the stored number is the one
      // requested now and removed later.
      ApplyEdgeNumberFloor(i->type, &p->edgeNumber);
      RegisterInstanceEdges(i, 1);
    }
  }
  i->functionUsers = 0;  // measurement-histogram functions are counted by the math functions
  i->allEdgesMode = (i->functionUsers >= 1 || d.allEdges == 2 ||
                     (g_MeasAnalysisFlags.measureAllEdges != 0 && d.allEdges != 0))
                        ? 1
                        : 0;
  // Runs after the parameters, edges and all-edges mode are in place, so the setup can rely on
  // them.
  if (d.setup != nullptr) d.setup(i);
  return i;
}

// Creates the instances for one user's measurement: one per member for a chain, two for a pair,
// otherwise one. Returns the type under which the measurement is registered, which for a chain or
// pair is the first prerequisite of the parent and not the type passed in. An invalid type or
// source gives -1 before anything is created.
int32_t AddMeasurement(const int32_t sources[4], int32_t context, int32_t type, int32_t sel,
                       int32_t ownerKind, int32_t pol, int32_t slotKey, int32_t secondKey,
                       int32_t area, int32_t dcFlag, int32_t tieMode, void* ownerData,
                       const sMeasCallerParams* block1, const sMeasCallerParams* block2,
                       const sLimitSettings* limits) {
  if (!IsValidMeasType(type)) return -1;
  // The first source is a signal 0..54; the others may also be 55, no source.
  if (sources[0] < 0 || sources[0] >= kMeasSourceNone) return -1;
  for (int32_t k = 1; k < 4; ++k)
    if (sources[k] < 0 || sources[k] > kMeasSourceNone) return -1;
  int32_t t1 = type, t2 = type;
  // Resolved per source, so the two halves of a pair can end up as different types.
  ResolveMeasurementType(type, sources[0], sources[1], &t1, &t2, area, dcFlag, tieMode);
  const sMeasCallerParams defaults{};
  const sMeasDef& parent = GetMeasDef(type);
  const int32_t mode = GetSourceMode(type, tieMode);
  int32_t registered = t1;
  if (mode == kMeasSourceChainHead) {
    sMeasInstance* members[4] = {};
    int32_t n = 0;
    for (int32_t k = 0; k < 4; ++k) {
      if (parent.prerequisites[k] == 0) continue;
      sMeasInstance* m =
          AddOwnedInstance(sel, sources[k], context, parent.prerequisites[k], &defaults, ownerKind,
                           pol, slotKey, secondKey, ownerData, limits);
      if (m != nullptr) members[n++] = m;
    }
    // Links the members into a ring: with three of them 0 points to 1, 1 to 2 and 2 back to 0.
    // DropOwnedInstance can then collect the whole chain from whichever member it is given. The
    // source pairs are counted round the same ring and must be given back the same way.
    for (int32_t k = 0; k < n; ++k) {
      sMeasInstance* next = members[(k + 1) % n];
      if (members[k]->params != nullptr) members[k]->params->partner = next;
      if (n > 1) UpdateSourceUsage(1, members[k]->source, next->source);
      MarkSourceChanged(members[k]->source);
    }
    registered = parent.prerequisites[0];
  } else if (mode == kMeasSourcePairParent) {
    sMeasInstance* a = AddOwnedInstance(sel, sources[0], context, t1, block1 ? block1 : &defaults,
                                        ownerKind, pol, slotKey, secondKey, ownerData, limits);
    sMeasInstance* b = AddOwnedInstance(sel, sources[1], context, t2, block2 ? block2 : &defaults,
                                        ownerKind, pol, slotKey, secondKey, ownerData, limits);
    // The halves are linked only when both exist, so neither is left pointing to nothing.
    if (a != nullptr && b != nullptr) {
      if (a->params != nullptr) a->params->partner = b;
      if (b->params != nullptr) b->params->partner = a;
    }
    if (sources[0] != kMeasSourceNone && sources[1] != kMeasSourceNone)
      UpdateSourceUsage(1, sources[0], sources[1]);
    MarkSourceChanged(sources[0]);
    MarkSourceChanged(sources[1]);
    // A data tie has no halves of its own in this step; the tie mode chooses which parent's first
    // prerequisite is reported.
    const int32_t parentType = type != kMeasTypeDataTie ? type
                               : tieMode == 2           ? kMeasTypeDataTiePair
                                                        : kMeasTypeDataTieSingle;
    registered = GetMeasDef(parentType).prerequisites[0];
  } else {
    sMeasInstance* a = AddOwnedInstance(sel, sources[0], context, t1, block1 ? block1 : &defaults,
                                        ownerKind, pol, slotKey, secondKey, ownerData, limits);
    // A single measurement is its own partner, which ends each walk along the partner links at
    // once.
    if (a != nullptr && a->params != nullptr && a->params->partner == nullptr)
      a->params->partner = a;
    MarkSourceChanged(sources[0]);
  }
  // A slot's measurement shows its parameters in rows under the slot readouts.
  if ((ownerKind & kMeasOwnedBySlot) && IsValidMeasType(registered) &&
      GetMeasDef(registered).paramMask != 0)
    AddParameterUse(registered);
  return registered;
}

// Gives back a reference taken by AddMeasurementInstance, with the type resolved in the same way.
// Nothing happens when no instance is found or when it is permanent in its context.
void RemoveMeasurementInstance(int32_t source, int32_t context, int32_t type) {
  if (!MeasInstancesValidSource(source) || !ValidContext(context) || !IsValidMeasType(type)) return;
  int32_t t = type, unused = type;
  ResolveMeasurementType(type, source, source, &t, &unused, 2, 2, 3);
  sMeasInstance* i = FindInstanceOnSignal(source, context, t);
  // Either threshold type is accepted for the other, so the instance is still found if the type
  // now resolves differently than it did at the add.
  if (i == nullptr && (t == kMeasTypeThresholdPercent || t == kMeasTypeThresholdAbsolute)) {
    i = FindInstanceOnSignal(source, context, kMeasTypeThresholdPercent);
    if (i == nullptr) i = FindInstanceOnSignal(source, context, kMeasTypeThresholdAbsolute);
  }
  if (i == nullptr) return;
  if (IsPermanentInItsContext(i)) return;
  DropInstanceReference(i);
}

void DropInstanceReference(sMeasInstance* i) {
  // The pool is searched by address before the record is read, so a pointer to a record that has
  // already left the pool is ignored.
  if (i == nullptr || !FindInstanceInGlobalList(i)) return;
  if (--i->references > 0) return;
  ReleaseLastReference(i);
}

// Takes the owner off an instance and off its partner or chain, then drops one reference of each.
// Members and sources are collected first, because records may be freed on the way and the sources
// are still needed at the end.
void DropOwnedInstance(sMeasInstance* instance) {
  sMeasInstance* members[4] = {instance, nullptr, nullptr, nullptr};
  int32_t n = 1;
  if (MeasInstancesIsChainMember(instance) || MeasInstancesIsPairHalf(instance)) {
    for (sMeasInstance* m = MeasInstancesPartnerOf(instance);
         m != nullptr && m != instance && n < 4; m = MeasInstancesPartnerOf(m))
      members[n++] = m;
  }
  int32_t sources[4];
  for (int32_t k = 0; k < n; ++k) sources[k] = members[k]->source;
  if (n > 1) {
    if (MeasInstancesIsChainMember(instance)) {
      // Gives back the source pairs exactly as AddMeasurement counted them: round the ring for a
      // chain, once for a pair.
      for (int32_t k = 0; k < n; ++k) UpdateSourceUsage(0, sources[k], sources[(k + 1) % n]);
    } else if (sources[0] != kMeasSourceNone && sources[1] != kMeasSourceNone) {
      UpdateSourceUsage(0, sources[0], sources[1]);
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    sMeasInstance* m = members[k];
    m->ownerKind = kMeasOwnerNone;
    m->statisticsOutputs = 0;
    m->statistics.restart = 1;
    m->limit.restart = 1;
    // Links of members on their last reference are cleared before the first one is freed, so a
    // release hook cannot follow them to a record that is gone.
    if (m->params != nullptr && m->references == 1) m->params->partner = nullptr;
  }
  // An owner of a shared instance took no reference of its own: the last reference of a
  // permanent instance stays with its signal.
  for (int32_t k = 0; k < n; ++k)
    if (!IsPermanentInItsContext(members[k]) || members[k]->references > 1)
      DropInstanceReference(members[k]);
  // Uses the copied sources, since the members may no longer exist.
  for (int32_t k = 0; k < n; ++k) MarkSourceChanged(sources[k]);
}

// Removes one owner and frees the measurement only if nobody else holds it. If the kind matches
// exactly, the measurement is dropped, unless keepSecond is set and a second slot is there to take
// over. If a slot and another owner share it, just the leaving owner's bits go.
void RemoveMeasurementOwner(int32_t ownerKind, int32_t key, void* ownerData, int32_t keepSecond) {
  sMeasInstance* i = FindMeasurementInstance(ownerKind, key, ownerData);
  if (i == nullptr) return;
  // Counterpart of the AddParameterUse call in AddMeasurement.
  if ((ownerKind & kMeasOwnedBySlot) && GetMeasDef(i->type).paramMask != 0)
    RemoveParameterUse(i->type);
  if (i->ownerKind == ownerKind) {
    if ((ownerKind & kMeasOwnedBySlot) && i->secondKey != -1 && keepSecond != 0) {
      if (ownerKind == 3) {
        i->ownerKind = kMeasOwnedBySlot;
        i->statisticsOutputs &= ~0xCu;
        i->limitOutputs &= ~0x38u;
      }
      i->statisticsOutputs &= ~3u;
      i->limitOutputs &= ~7u;
      // The remaining slot moves up to slotKey, so that secondKey is free and -1 again means no
      // second slot.
      if (i->slotKey == key) i->slotKey = i->secondKey;
      i->secondKey = -1;
      return;
    }
    DropOwnedInstance(i);
    return;
  }
  // No reference is dropped here, because both owners share one and the remaining owner keeps it.
  // If the slot leaves, a statistics word of 0xF becomes 0xC and a limit word of 0x24 becomes
  // 0x20.
  if (i->ownerKind == 3 && ownerKind == kMeasOwnedBySlot) {
    i->ownerKind = kMeasOwnedByOther;
    i->statisticsOutputs &= ~3u;
    i->limitOutputs &= ~7u;
  } else if (i->ownerKind == 3 && ownerKind == kMeasOwnedByOther) {
    i->ownerKind = kMeasOwnedBySlot;
    i->statisticsOutputs &= ~0xCu;
    i->limitOutputs &= ~0x38u;
  }
}

// Starts the search afresh after each drop, since dropping one instance can free its partner as
// well.
void RemoveAllOfType(int32_t type) {
  for (sMeasInstance* i = FindInstanceOfType(type); i != nullptr; i = FindInstanceOfType(type)) {
    const int32_t before = static_cast<int32_t>(g_instancePool.Count());
    DropOwnedInstance(i);
    // If the pool did not shrink, the instance survived through other references. The next search
    // would find it again, so the loop has to end.
    if (static_cast<int32_t>(g_instancePool.Count()) == before) break;  // held elsewhere
  }
}

// A slot is matched by key and another owner by its data pointer, and both also find an instance
// of kind 3. A search for kind 3 itself needs key and data to match. The key for a slot must not
// be -1, as that equals the secondKey of instances with one slot. The first match in signal,
// context and list order wins.
sMeasInstance* FindMeasurementInstance(int32_t ownerKind, int32_t key, const void* ownerData) {
  EnsureReady();
  for (int32_t id = 0; id < kSignalCount; ++id) {
    for (int32_t c = 0; c < kMeasContexts; ++c) {
      cPoolList& list = g_lists[id].instances[c];
      for (void* p = list.First(); p != nullptr; p = list.Next(p)) {
        sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
        if (i == nullptr) continue;
        const bool keyed = i->slotKey == key || i->secondKey == key;
        if (ownerKind == 3 && i->ownerKind == 3 && keyed && i->ownerData == ownerData) return i;
        if (ownerKind == kMeasOwnedBySlot && (i->ownerKind & kMeasOwnedBySlot) && keyed) return i;
        if (ownerKind == kMeasOwnedByOther && (i->ownerKind & kMeasOwnedByOther) &&
            i->ownerData == ownerData)
          return i;
      }
    }
  }
  return nullptr;
}

// For the first half of a pair the second half is returned; in other cases the instance found for
// the slot is returned itself.
sMeasInstance* FindSlotKeeper(int32_t slot) {
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, slot, nullptr);
  if (i == nullptr) return nullptr;
  sMeasInstance* partner = i->params != nullptr ? i->params->partner : nullptr;
  if (partner != nullptr && partner != i && GetMeasDef(i->type).sourceMode == kMeasSourcePairFirst)
    return partner;
  return i;
}

// If there are several of the type, a later one without an owner is preferred to the first. A
// removal of a prerequisite thus takes the instance that was added as one, and not a measurement
// that belongs to a slot. If no later one is free, the first is returned.
sMeasInstance* FindInstanceOnSignal(int32_t source, int32_t context, int32_t type) {
  const cPoolList* list = InstanceList(source, context);
  if (list == nullptr) return nullptr;
  sMeasInstance* found = nullptr;
  for (void* p = list->First(); p != nullptr; p = list->Next(p)) {
    sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
    if (i == nullptr || i->type != type) continue;
    if (found == nullptr)
      found = i;
    else if (i->ownerKind == kMeasOwnerNone)
      return i;
  }
  return found;
}

bool IsTypeOnSignal(int32_t source, int32_t context, int32_t type) {
  return FindInstanceOnSignal(source, context, type) != nullptr;
}

// Searches the pool across all signals and contexts; use FindInstanceOnSignal when the source
// matters.
sMeasInstance* FindInstanceOfType(int32_t type) {
  EnsureReady();
  for (void* p = g_instancePool.First(); p != nullptr; p = g_instancePool.Next(p))
    if (static_cast<sMeasInstance*>(p)->type == type) return static_cast<sMeasInstance*>(p);
  return nullptr;
}

bool FindInstanceInGlobalList(const sMeasInstance* instance) {
  EnsureReady();
  for (void* p = g_instancePool.First(); p != nullptr; p = g_instancePool.Next(p))
    if (p == instance) return true;
  return false;
}

// Compares by type alone, so an instance of the same type on another signal or context counts as a
// twin.
bool HasTwinInstance(const sMeasInstance* instance) {
  EnsureReady();
  for (void* p = g_instancePool.First(); p != nullptr; p = g_instancePool.Next(p)) {
    auto* i = static_cast<const sMeasInstance*>(p);
    if (i != instance && i->type == instance->type) return true;
  }
  return false;
}

bool IsInstanceListed(const sMeasInstance* instance) {
  return instance != nullptr && NodeOf(instance) != nullptr;
}

// The kind of request is decided in this order: all edges, then an explicit time, then a numbered
// edge. Requests for all edges are counted, timed ones are stored one by one, and equal numbered
// ones share an entry with a reference count.
void AddEdgeRequest(int32_t source, int32_t context, int32_t n, int32_t direction, double time,
                    int32_t allEdges) {
  EnsureReady();
  if (!MeasInstancesValidSource(source) || !ValidContext(context)) return;
  sSignalLists& s = g_lists[source];
  if (allEdges) {
    ++s.allEdgesCount[context];
    return;
  }
  if (time != kMeasNoTime) {
    sEdgeTimeRequest r;
    r.time = r.time2 = time;
    r.direction = direction;
    // Keeps the horizontal span that applies at the time of the request. Without a signal the
    // default span of the record stays.
    if (const cScopeSignal* sig = MeasInstancesSignalOf(source))
      r.span = sig->GetHorizontalSpan(kContextCurrent);
    if (s.edgeTimes[context].InsertAfter(s.edgeTimes[context].Last(), &r) == nullptr)
      ShowUserMessage(kMeasFullMessage);
    return;
  }
  sEdgeRequest r;
  FoldEdgeRequest(n, direction, &r.index, &r.code);
  r.edgeNumber = n;
  r.direction = direction;
  r.references = 1;
  // The lookup goes by the folded index and code, so an entry that is found keeps the number and
  // direction of its first user.
  if (auto* found =
          static_cast<sEdgeRequest*>(s.edges[context].FindByKey(cPoolList::kKeyDwordPair, &r))) {
    ++found->references;
    return;
  }
  if (s.edges[context].InsertOrdered(cPoolList::kOrderedKeepDuplicates, cPoolList::kKeyDwordPair,
                                     &r) == nullptr)
    ShowUserMessage(kMeasFullMessage);
}

// Has to be called with the arguments of the matching add, as they select the kind of request and
// the entry. A request that is not found is ignored.
void RemoveEdgeRequest(int32_t source, int32_t context, int32_t n, int32_t direction, double time,
                       int32_t allEdges) {
  EnsureReady();
  if (!MeasInstancesValidSource(source) || !ValidContext(context)) return;
  sSignalLists& s = g_lists[source];
  if (allEdges) {
    // When the last user of all edges goes, the stored search time is reset along with it.
    if (s.allEdgesCount[context] > 0 && --s.allEdgesCount[context] == 0)
      s.edgeSearchTime[context] = kMeasNoTime;
    return;
  }
  if (time != kMeasNoTime) {
    cPoolList& list = s.edgeTimes[context];
    for (void* p = list.First(); p != nullptr; p = list.Next(p)) {
      auto* r = static_cast<sEdgeTimeRequest*>(p);
      // The exact comparison of times works because the removal passes the very value that was
      // stored. One entry is taken per call, so equal requests of other users stay.
      if (r->time == time && r->direction == direction) {
        list.Remove(p);
        return;
      }
    }
    return;
  }
  sEdgeRequest key;
  FoldEdgeRequest(n, direction, &key.index, &key.code);
  if (auto* found =
          static_cast<sEdgeRequest*>(s.edges[context].FindByKey(cPoolList::kKeyDwordPair, &key)))
    if (--found->references <= 0) s.edges[context].Remove(found);
}

// Follows the partner links so that all members of a pair or chain start over together. The walk
// ends at a missing partner, back at the start, or after four members.
void MarkForRestart(int32_t ownerKind, int32_t key, const void* ownerData) {
  sMeasInstance* i = FindMeasurementInstance(ownerKind, key, ownerData);
  if (i == nullptr) return;
  sMeasInstance* m = i;
  for (int32_t k = 0; k < 4 && m != nullptr; ++k) {
    m->statistics.restart = 1;
    m->reSetup = 1;
    m = MeasInstancesPartnerOf(m);
    if (m == i) break;
  }
}

// With clearMinMax set, just the last minimum and maximum are wiped and the statistics run on.
// Otherwise each listed instance is marked to restart its statistics and to set itself up again.
void ResetMeasurementStatistics(int32_t clearMinMax) {
  EnsureReady();
  for (sSignalLists& s : g_lists) {
    for (cPoolList& list : s.instances) {
      for (void* p = list.First(); p != nullptr; p = list.Next(p)) {
        sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
        if (i == nullptr) continue;
        if (clearMinMax) {
          i->statistics.lastMinimum = kMeasNoTime;
          i->statistics.lastMaximum = kMeasNoTime;
        } else {
          i->statistics.restart = 1;
          i->reSetup = 1;
        }
      }
    }
  }
}

void MarkMeasurementsStale() {
  EnsureReady();
  for (void* p = g_instancePool.First(); p != nullptr; p = g_instancePool.Next(p))
    static_cast<sMeasInstance*>(p)->newData = 1;
}

void RestartAllLimitTests() {
  EnsureReady();
  for (void* p = g_instancePool.First(); p != nullptr; p = g_instancePool.Next(p))
    static_cast<sMeasInstance*>(p)->limit.restart = 1;
}

// Tells whether the source needs its whole record analysed: either the global flag asks for it or
// an instance in the current context works on all edges. A context other than 1, or a missing
// signal, is treated as 0.
bool NeedsFullRecord(int32_t source) {
  if (g_MeasAnalysisFlags.measureFullRecord != 0) return true;
  if (!MeasInstancesValidSource(source)) return false;
  const cScopeSignal* sig = MeasInstancesSignalOf(source);
  const int32_t context = sig != nullptr && sig->GetCurrentContext() == 1 ? 1 : 0;
  const cPoolList& list = g_lists[source].instances[context];
  for (void* p = list.First(); p != nullptr; p = list.Next(p)) {
    const sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
    if (i != nullptr && i->allEdgesMode != 0) return true;
  }
  return false;
}

namespace {

// The instance of an owner and, for a two-source half, its partner.
template <class Fn>
void ForOwnerAndPartner(int32_t ownerKind, int32_t key, const void* ownerData, Fn fn) {
  // Just the two halves of a pair are handled together. For a chain, fn is called for the one
  // member that was found.
  sMeasInstance* i = FindMeasurementInstance(ownerKind, key, ownerData);
  if (i == nullptr) return;
  fn(i);
  sMeasInstance* partner = MeasInstancesPartnerOf(i);
  if (MeasInstancesIsPairHalf(i) && partner != nullptr && partner != i) fn(partner);
}

// Joins the masks of the owners that the instance really has. For kind 3, sel 1 and otherSel 2
// give 3 | 8 = 0xB; an instance owned by a slot alone ignores otherSel.
uint32_t StatisticsMaskFor(int32_t ownerKind, int32_t sel, int32_t otherSel) {
  uint32_t mask = 0;
  if (ownerKind & kMeasOwnedBySlot) mask |= SlotStatisticsMask(sel);
  if (ownerKind & kMeasOwnedByOther) mask |= OtherStatisticsMask(otherSel) & 0xCu;
  if ((ownerKind & kMeasOwnedByOther) && otherSel == 4) mask |= 0x10u;
  return mask;
}

// For kind 3, pol 2 and otherPol 3 give 2 | 0x20 = 0x22.
uint32_t LimitMaskFor(int32_t ownerKind, int32_t pol, int32_t otherPol) {
  uint32_t mask = 0;
  if (ownerKind & kMeasOwnedBySlot) mask |= SlotLimitMask(pol);
  if (ownerKind & kMeasOwnedByOther) mask |= OtherLimitMask(otherPol);
  return mask;
}

}  // namespace

void SetStatisticsOutputs(int32_t ownerKind, int32_t key, const void* ownerData, int32_t sel,
                          int32_t otherSel) {
  ForOwnerAndPartner(ownerKind, key, ownerData, [&](sMeasInstance* i) {
    // The mask follows the owner kind stored in the instance, not the kind used for the search.
    // Searching by slot therefore also rewrites the other owner's bits of a shared instance, and
    // the caller must pass both selections.
    i->statisticsOutputs = StatisticsMaskFor(i->ownerKind, sel, otherSel);
    if (i->statisticsOutputs == 0) i->statistics.restart = 1;
  });
}

void SetLimitOutputs(int32_t ownerKind, int32_t key, const void* ownerData, int32_t policy,
                     int32_t otherPolicy) {
  ForOwnerAndPartner(ownerKind, key, ownerData, [&](sMeasInstance* i) {
    // Built from the stored owner kind as for the statistics, so both policies are needed when the
    // instance is shared.
    i->limitOutputs = LimitMaskFor(i->ownerKind, policy, otherPolicy);
    if (i->limitOutputs == 0) i->limit.restart = 1;
  });
}

// Changes the limits of a running test without restarting it; RestartLimitTest is a separate call.
void SetLimitSettings(int32_t ownerKind, int32_t key, const void* ownerData,
                      const sLimitSettings& limits) {
  ForOwnerAndPartner(ownerKind, key, ownerData, [&](sMeasInstance* i) {
    i->limit.upper = limits.upper;
    i->limit.lower = limits.lower;
    i->limit.failMode = limits.failMode;
  });
}

void RestartLimitTest(int32_t ownerKind, int32_t key, const void* ownerData) {
  ForOwnerAndPartner(ownerKind, key, ownerData, [](sMeasInstance* i) {
    // Instances without limit outputs are skipped, as SetLimitOutputs already marked them when it
    // cleared their mask.
    if (i->limitOutputs != 0) i->limit.restart = 1;
  });
}

// Returns the count of the found instance before the change, so a caller can recognise the first
// user by a 0. A count does not go below zero, and an owner that is not found also gives 0.
int32_t AdjustFunctionUsers(int32_t add, int32_t ownerKind, int32_t key, const void* ownerData) {
  int32_t before = 0;
  bool first = true;
  ForOwnerAndPartner(ownerKind, key, ownerData, [&](sMeasInstance* i) {
    if (first) before = i->functionUsers;
    first = false;
    i->functionUsers =
        add ? i->functionUsers + 1 : (i->functionUsers > 0 ? i->functionUsers - 1 : 0);
  });
  return before;
}

// Hands the measurement to a new owner without touching references, outputs or secondKey. In a
// pair the partner follows, and it is set to wait so that it does not go on with its earlier
// state.
void SetOwnerData(int32_t ownerKind, int32_t key, const void* ownerData, int32_t newOwnerKind,
                  int32_t newKey, void* newOwnerData) {
  sMeasInstance* i = FindMeasurementInstance(ownerKind, key, ownerData);
  if (i == nullptr) return;
  i->ownerKind = newOwnerKind;
  i->slotKey = newKey;
  i->ownerData = newOwnerData;
  sMeasInstance* partner = MeasInstancesPartnerOf(i);
  if (MeasInstancesIsPairHalf(i) && partner != nullptr && partner != i) {
    partner->ownerKind = newOwnerKind;
    partner->slotKey = newKey;
    partner->ownerData = newOwnerData;
    if (partner->params != nullptr) partner->params->status = kMeasWaitingForPartner;
  }
}

void RenameSlotKey(int32_t oldKey, int32_t newKey, int32_t newSecondKey) {
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, oldKey, nullptr);
  if (i == nullptr) return;
  auto rekey = [&](sMeasInstance* m) {
    if (m->slotKey == oldKey) m->slotKey = newKey;
    // With slots 2 and 5, renaming 2 to 3 and passing -1 gives 3 and 5. To rename the second slot,
    // pass its new key as newSecondKey as well: 5 to 6 with newSecondKey 6 gives 2 and 6.
    if (m->secondKey == oldKey || newSecondKey != -1) m->secondKey = newSecondKey;
  };
  rekey(i);
  sMeasInstance* partner = MeasInstancesPartnerOf(i);
  if (MeasInstancesIsPairHalf(i) && partner != nullptr && partner != i) rekey(partner);
}

void CopyInstance(sMeasInstance* destination, const sMeasInstance& source) {
  if (destination != nullptr) *destination = source;
}

sMeasInstance* FindClockRecoveryInstance(int32_t source) {
  const cScopeSignal* sig = MeasInstancesSignalOf(source);
  const int32_t context = sig != nullptr && sig->GetCurrentContext() == 1 ? 1 : 0;
  if (sMeasInstance* i = FindInstanceOnSignal(source, context, kMeasTypeClockRecovery)) return i;
  // Falls back to a clock recovery on whichever signal or context has one, so the result may
  // belong to another source.
  return FindInstanceOfType(kMeasTypeClockRecovery);
}

// The selector is read and then cleared: non-zero on entry asks for one of the chain types, tried
// in the order given, while null or zero asks for the bus decode type. Context 0 alone is
// searched.
sMeasInstance* FindSerialDecodeInstance(int32_t source, int32_t* selector) {
  static constexpr int32_t kChainTypes[] = {188, 184, 191};
  constexpr int32_t kBusDecodeType = 178;
  const bool chain = selector != nullptr && *selector != 0;
  if (selector != nullptr) *selector = 0;
  if (!chain) return FindInstanceOnSignal(source, 0, kBusDecodeType);
  for (int32_t t : kChainTypes)
    if (sMeasInstance* i = FindInstanceOnSignal(source, 0, t)) return i;
  return nullptr;
}

void RemoveDecodeInstance(int32_t source, int32_t context, int32_t type) {
  sMeasInstance* i = nullptr;
  // A context of 2 stands for both: context 0 is tried first and context 1 if nothing is found
  // there. One measurement is dropped per call.
  if (context == 2) {
    i = FindInstanceOnSignal(source, 0, type);
    if (i == nullptr) i = FindInstanceOnSignal(source, 1, type);
  } else {
    i = FindInstanceOnSignal(source, context, type);
  }
  if (i != nullptr) DropOwnedInstance(i);
}

bool HasVerticalUnitMeasurement(int32_t source) {
  const cScopeSignal* sig = MeasInstancesSignalOf(source);
  const int32_t context = sig != nullptr && sig->GetCurrentContext() == 1 ? 1 : 0;
  const cPoolList* list = InstanceList(source, context);
  if (list == nullptr) return false;
  for (void* p = list->First(); p != nullptr; p = list->Next(p)) {
    const sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance;
    if (i != nullptr && GetMeasDef(i->type).unitRule == 2) return true;
  }
  return false;
}
