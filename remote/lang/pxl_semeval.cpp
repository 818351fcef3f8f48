/*
 * Carries out parsed commands and queries by way of the function-code record each one names.
 * se_create builds an object of function pointers whose collaborators sit in a component array and
 * are looked up at each use. Both evaluate calls run through se_evaluateSomeOrAll, which checks
 * and translates the record, takes its resource lock, dispatches on the kind of entry and, on the
 * last unit of a message, runs the coupling groups. Commands with groups are queued per group
 * function until then, next to bump flags that mark records as changed indirectly. The reporter
 * component must be set before anything is evaluated.
 */
#include "remote/lang/pxl_semeval.h"

#include <cstring>

#include "remote/lang/pxl_debug.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"

const char* const kPxlSemevalComponentNames[7] = {
    "", "istate", "rlock", "memmgr", "hapreporter", "scpiDebug", "scpi"};

namespace {

// General refusal, used for unknown records, missing table entries, unknown component names and
// coupling overflow.
constexpr pxl_status kPxlSemevalBad = PXL_ERR_INVALID_ARGUMENT;
// kSome checks a command's parameters without carrying it out; kAll also applies it and does the
// end-of-message work.
enum Mode { kSome = 0, kAll = 1 };

// A slot is the address of an element in the component array, not the object itself, so an object
// replaced through se_set_component is picked up at the next use. The result is null while the
// component is not set.
template <typename T>
T* comp(void** slot) {
  return slot ? static_cast<T*>(*slot) : nullptr;
}

const char* record_name(sPxlSemeval* e, const sFcodeRecord* r);

// ---- error report ---------------------------------------------------------------------------

void report(sPxlSemeval* e, pxl_status code, const char* text) {
  auto* r = comp<sPxlReporterBase>(e->hapreporter);
  // PXL_CTL_ALREADY_REPORTED is dropped here, so a status can be handed up through several levels
  // without being reported twice.
  if (!r || code == 0 || code == PXL_CTL_ALREADY_REPORTED) return;
  if (text && *text)
    r->reportf(r, code, "%s", text);
  else
    r->report(r, code);
  if (auto* debug = comp<pxl_stream>(e->scpiDebug))
    if (sPxlDebugState* d = pxl_debug_state(debug)) d->note_error(debug, code);
}

// ---- function-code table --------------------------------------------------------------------

bool find_record(const sSemevalConfig* c, const sFcodeRecord* r, const char** name) {
  // Compares addresses, not contents, so a copy of a record is not found. On a hit the name can be
  // empty, when the node has no names, or null, when that one entry has none. On a miss the name
  // is left untouched.
  for (const sFcodeTableNode* n = c->fcodes; n; n = n->next) {
    for (uint32_t i = 0; i < n->count; ++i) {
      if (n->records[i] == r) {
        if (name) *name = n->names ? n->names[i] : "";
        return true;
      }
    }
  }
  return false;
}

const char* record_name(sPxlSemeval* e, const sFcodeRecord* r) {
  // Gives printable text in each case: "null" for no record and an empty string for an unknown or
  // unnamed one.
  if (!r) return "null";
  const char* name = "";
  find_record(e->config, r, &name);
  return name ? name : "";
}

// ---- coupling -------------------------------------------------------------------------------

void coupling_overflow(sPxlSemeval* e) {
  sPxlCoupling* c = e->coupling;
  // The mark stays set until the end of the message, so the trace line appears once and coupling
  // is refused until then.
  if (!c->overflow) {
    c->overflow = 1;
    if (e->verbose) e->verbose(e->verbose_context, "\t##### Coupling OVERFLOWED #####\n");
  }
}

// Finds the queue of a group function or opens the next free one. The index returned has two
// further uses: it is the bit position in a flag's queue_set and the order in which the groups are
// called. Returns -1 when no queue is free.
int queue_of(sPxlSemeval* e, pxl_group_fn group) {
  sPxlCoupling* c = e->coupling;
  for (int i = 0; i < c->queues_in_use; ++i)
    if (c->queues[i].group == group) return i;
  if (c->queues_in_use >= c->max_queues) {
    coupling_overflow(e);
    return -1;
  }
  int i = c->queues_in_use++;
  c->queues[i].group = group;
  // The end of a message resets only the number of queues, so an old count has to be cleared when
  // the queue is opened again.
  c->queues[i].count = 0;
  return i;
}

sBumpFlag* flag_of(sPxlCoupling* c, const sFcodeRecord* r) {
  for (int i = 0; i < c->flags_in_use; ++i)
    if (c->flags[i].record == r) return &c->flags[i];
  return nullptr;
}

void trace_flag(sPxlSemeval* e, const char* label, int index, const sBumpFlag& f) {
  if (!e->verbose) return;
  e->verbose(e->verbose_context, "********** Coupling Bumpflag: %s:", label);
  e->verbose(e->verbose_context, "\tbumpFlag[%d] => FCOD_%s, queueSet=0x%08lx, value=%s\n", index,
             record_name(e, f.record), static_cast<unsigned long>(f.queue_set),
             f.value ? "PXL_TRUE" : "PXL_FALSE");
}

pxl_status se_clear_bump(sPxlSemeval* e, const sFcodeRecord* r);

// Puts the record into the queue of each of its groups, so that the group functions see it at the
// end of the message. The group list ends with a null pointer. A command given twice is entered
// twice, in the order of arrival.
pxl_status couple(sPxlSemeval* e, const sFcodeRecord* r, const sSemanticDesc* desc) {
  sPxlCoupling* c = e->coupling;
  if (c->overflow) return kPxlSemevalBad;
  // A record set by its own command no longer counts as bumped. A bump that comes later in the
  // same message sets the flag again.
  se_clear_bump(e, r);
  for (const pxl_group_fn* g = desc->groups; g && *g; ++g) {
    int q = queue_of(e, *g);
    if (q < 0) return kPxlSemevalBad;
    sCouplingQueue& queue = c->queues[q];
    if (queue.count >= c->max_entries) {
      coupling_overflow(e);
      return kPxlSemevalBad;
    }
    queue.entries[queue.count] = r;
    if (e->verbose) {
      e->verbose(e->verbose_context, "********** Coupling Queue: %s:", "ADDED");
      e->verbose(e->verbose_context, "\tqueue[%d][%d] => FCOD_%s\n", q, queue.count,
                 record_name(e, r));
    }
    ++queue.count;
  }
  return 0;
}

void dump(sPxlSemeval* e) {
  sPxlCoupling* c = e->coupling;
  if (!e->verbose) return;
  if (c->overflow) {
    e->verbose(e->verbose_context, "\t##### Coupling OVERFLOWED #####\n");
    return;
  }
  if (c->flags_in_use) {
    e->verbose(e->verbose_context, "\n********** Coupling Bumpflags **********\n");
    for (int i = 0; i < c->flags_in_use; ++i) {
      const sBumpFlag& f = c->flags[i];
      e->verbose(e->verbose_context, "\tbumpFlag[%d] => FCOD_%s, queueSet=0x%08lx, value=%s\n", i,
                 record_name(e, f.record), static_cast<unsigned long>(f.queue_set),
                 f.value ? "PXL_TRUE" : "PXL_FALSE");
    }
  }
  if (c->queues_in_use) {
    e->verbose(e->verbose_context, "\n********** Coupling Queues **********\n");
    for (int q = 0; q < c->queues_in_use; ++q) {
      e->verbose(e->verbose_context, "    ***** Queue %d *****\n", q);
      for (int i = 0; i < c->queues[q].count; ++i)
        e->verbose(e->verbose_context, "\tqueue[%d][%d] => FCOD_%s\n", q, i,
                   record_name(e, c->queues[q].entries[i]));
    }
  }
}

// Calls each group function in use once, however many commands were queued for it, and then
// empties the coupling state for the next message. After an overflow no group is called, because
// the queues may be incomplete.
pxl_status coupling_end_of_message(sPxlSemeval* e) {
  sPxlCoupling* c = e->coupling;
  dump(e);
  pxl_status result = 0;
  if (c->overflow) {
    result = kPxlSemevalBad;
  } else if (c->queues_in_use) {
    uint32_t bumped = 0;
    // Merges the queue sets of the flags that are still on. With one such flag whose set is 0x5,
    // queues 0 and 2 see group_bumped as 1 and queue 1 sees 0.
    for (int i = 0; i < c->flags_in_use; ++i)
      if (c->flags[i].value) bumped |= c->flags[i].queue_set;
    // The number is fixed before the first call. A queue that a group function opens while this
    // loop runs is not called, and it is dropped by the reset below.
    int n = c->queues_in_use;
    if (e->verbose)
      e->verbose(e->verbose_context,
                 "********** EOM START processing %d COUPLING groups **********\n", n);
    for (int q = 0; q < n; ++q) {
      if (e->verbose)
        e->verbose(e->verbose_context,
                   "********** EOM calling COUPLING function for COUPLING group %d **********\n",
                   q);
      // These three fields are how a group function learns what was queued for it. They are valid
      // during the call only and are cleared after the loop.
      e->group_entries = c->queues[q].entries;
      e->group_count = c->queues[q].count;
      e->group_bumped = (bumped >> q) & 1;
      int32_t s = c->queues[q].group(comp<void>(e->istate), e->components, nullptr, nullptr);
      if (static_cast<pxl_status>(s)) {
        // A failing group is reported at once so that the remaining groups still run; the caller
        // learns only that something has been reported.
        report(e, static_cast<pxl_status>(s), nullptr);
        result = PXL_CTL_ALREADY_REPORTED;
      }
    }
    e->group_entries = nullptr;
    e->group_count = 0;
    e->group_bumped = 0;
    if (e->verbose)
      e->verbose(e->verbose_context,
                 "********** EOM END processing %d COUPLING groups **********\n", n);
  }
  c->flags_in_use = 0;
  c->queues_in_use = 0;
  c->overflow = 0;
  return result;
}

// Marks a record as changed by something other than its own command. A flag that already exists is
// switched on again and keeps its queue set; a new one works out the set from the groups of the
// record's command entry.
pxl_status se_set_bump(sPxlSemeval* e, const sFcodeRecord* r) {
  sPxlCoupling* c = e->coupling;
  if (!c || c->overflow) return kPxlSemevalBad;
  if (sBumpFlag* f = flag_of(c, r)) {
    if (!f->value) {
      f->value = 1;
      trace_flag(e, "SET", static_cast<int>(f - c->flags), *f);
    }
    return 0;
  }
  if (c->flags_in_use >= c->max_flags) {
    coupling_overflow(e);
    return kPxlSemevalBad;
  }
  uint32_t set = 0;
  if (r && r->command && (r->command->kind & 0xF) == PXL_ENTRY_SEMANTIC && r->command->semantic) {
    for (const pxl_group_fn* g = r->command->semantic->groups; g && *g; ++g) {
      // Opens the queue if no command has done so yet. The group function is then called at the
      // end of the message even with no queued entries, just because of the bump.
      int q = queue_of(e, *g);
      if (q < 0) return kPxlSemevalBad;
      // The set is 32 bits wide, so the number of queues must not exceed 32.
      set |= 1u << q;
    }
  }
  sBumpFlag& f = c->flags[c->flags_in_use++];
  f = {r, set, 1};
  trace_flag(e, "CREATE", c->flags_in_use - 1, f);
  return 0;
}

pxl_status se_clear_bump(sPxlSemeval* e, const sFcodeRecord* r) {
  sPxlCoupling* c = e->coupling;
  if (!c) return kPxlSemevalBad;
  if (sBumpFlag* f = flag_of(c, r)) {
    if (f->value) {
      // The entry stays in the table with its queue set, so a later bump only has to switch it on.
      // Clearing a record that has no flag counts as success.
      f->value = 0;
      trace_flag(e, "CLEAR", static_cast<int>(f - c->flags), *f);
    }
  }
  return 0;
}

// Returns 0 both for a flag that is off and for a refusal, so a caller who has to tell them apart
// must pass status. The record must be in the function-code table, which the set and clear
// operations do not demand.
int32_t se_query_bump(sPxlSemeval* e, const sFcodeRecord* r, pxl_status* status) {
  sPxlCoupling* c = e->coupling;
  if (!c || c->overflow || !find_record(e->config, r, nullptr)) {
    if (status) *status = kPxlSemevalBad;
    return 0;
  }
  if (status) *status = 0;
  sBumpFlag* f = flag_of(c, r);
  return f ? f->value : 0;
}

// Also serves as the cleanup for a half-built state, where arrays and entry lists may still be
// null. The entry lists go before the queue array that holds their addresses, and the three
// operations are withdrawn so that they cannot be called without their state.
void destroy_coupling(sPxlSemeval* e) {
  sPxlCoupling* c = e->coupling;
  if (!c) return;
  pxl_memmgr* m = c->memmgr;
  if (c->queues)
    for (int i = 0; i < kPxlCouplingQueues; ++i) pxl_free(m, c->queues[i].entries);
  pxl_free(m, c->queues);
  pxl_free(m, c->flags);
  pxl_free(m, c);
  e->coupling = nullptr;
  e->set_bump = nullptr;
  e->clear_bump = nullptr;
  e->query_bump = nullptr;
}

// Allocates all queues, entries and flags up front, so coupling needs no memory while messages are
// handled. The use counters and the overflow mark are not set here, so they depend on pxl_alloc
// returning zeroed memory.
bool create_coupling(sPxlSemeval* e, pxl_memmgr* m) {
  auto* c = static_cast<sPxlCoupling*>(pxl_alloc(m, sizeof(sPxlCoupling)));
  if (!c) return false;
  e->coupling = c;
  c->memmgr = m;
  c->owner = e;
  c->max_queues = kPxlCouplingQueues;
  c->max_entries = kPxlCouplingEntries;
  c->max_flags = kPxlBumpFlags;
  c->flags = static_cast<sBumpFlag*>(m->allocate_zeroed(m, kPxlBumpFlags, sizeof(sBumpFlag)));
  c->queues = static_cast<sCouplingQueue*>(
      m->allocate_zeroed(m, kPxlCouplingQueues, sizeof(sCouplingQueue)));
  bool ok = c->flags && c->queues;
  for (int i = 0; ok && i < kPxlCouplingQueues; ++i) {
    c->queues[i].entries = static_cast<const sFcodeRecord**>(
        m->allocate_zeroed(m, kPxlCouplingEntries, sizeof(void*)));
    ok = c->queues[i].entries != nullptr;
  }
  if (!ok) {
    destroy_coupling(e);
    return false;
  }
  e->set_bump = se_set_bump;
  e->clear_bump = se_clear_bump;
  e->query_bump = se_query_bump;
  return true;
}

// ---- semantic entries -----------------------------------------------------------------------

const sSemanticTypeRecord* type_record(const sSemanticParamDesc* pd, uint32_t type) {
  // Valid indexes run from 0 to 13. A null result means that the parameter has no record for this
  // type.
  return type < 14 ? pd->types[type] : nullptr;
}

void set_flags(sSemanticCall* call, const sSemanticTypeRecord* t) {
  // The flags are read through a pointer at each call, so a change takes effect with the next
  // parameter. A value of 5 turns on flag0 and flag2 and leaves flag1 off. Without a pointer the
  // first two are on and the third is off.
  if (t->flags) {
    call->flag0 = *t->flags & 1;
    call->flag1 = *t->flags & 2;
    call->flag2 = *t->flags & 4;
  } else {
    call->flag0 = call->flag1 = true;
    call->flag2 = false;
  }
}

// Keeps the last error; every earlier one is reported.
void keep(sPxlSemeval* e, pxl_status* kept, pxl_status s) {
  if (!s) return;
  if (*kept) report(e, *kept, nullptr);
  *kept = s;
}

// Demands exactly the described number of parameters and passes each one to the function
// registered for its type. An error from such a function is kept and the loop goes on, so one
// command can report several bad parameters. Errors in the description or in the header suffix end
// it at once.
pxl_status semantic_command(sPxlSemeval* e, sPxlCommand* cmd, const sSemanticDesc* desc,
                            bool execute) {
  auto* istate = comp<sPxlInstrumentState>(e->istate);
  if (!istate) return PXL_ERR_BAD_CALL;
  if (cmd->paramCount < desc->param_count) return PXL_ERR_MISSING_PARAMETER;
  if (cmd->paramCount > desc->param_count) return PXL_ERR_PARAMETER_NOT_ALLOWED;
  pxl_status kept = 0;
  for (uint16_t i = 0; i < desc->param_count; ++i) {
    const sSemanticParamDesc* pd = desc->params[i];
    const sPxlParam* param = cmd->params[i];
    sSemanticCall call{};
    call.evaluator = e;
    call.istate = istate;
    call.reporter = comp<void>(e->hapreporter);
    call.command = cmd;
    call.param = param;
    call.desc = pd;
    call.header_values = cmd->headerValues;
    // Turns the numbers in the command header into an element index for this parameter; a negative
    // result refuses them.
    call.element = istate->element(istate, pd->element, cmd->headerValues);
    if (call.element < 0) return PXL_ERR_SUFFIX_REFUSED;
    uint32_t type = param->type;
    if (type < 1 || type > 13) return PXL_ERR_BAD_CALL;
    if (type == 4 || type == 10) return PXL_ERR_BAD_CALL;
    const sSemanticTypeRecord* t = type_record(pd, type);
    if (!t || !t->fn) return kPxlSemevalBad;
    if (type == 3 || type == 8) call.extra = static_cast<uint16_t>(param->direction);
    call.type = t;
    set_flags(&call, t);
    keep(e, &kept, t->fn(&call));
  }
  if (execute && desc->apply) {
    pxl_status s = static_cast<pxl_status>(desc->apply(istate, e->components, cmd, nullptr));
    if (s) {
      // Only one status can be returned. The one from apply wins, so the kept parameter error is
      // reported here before it would be lost.
      if (kept) report(e, kept, nullptr);
      return s;
    }
  }
  return kept;
}

// Reads current values back for a query, using the parameter descriptions of the record's command
// entry. A query gives either no parameters or one for each described value, and each may ask for
// the minimum, the maximum or the default.
pxl_status semantic_readback(sPxlSemeval* e, sPxlCommand* cmd, const sFcodeRecord* r,
                             void** outputs) {
  if (!r->command || !r->command->semantic) return PXL_ERR_BAD_CALL;
  const sSemanticDesc* desc = r->command->semantic;
  auto* istate = comp<sPxlInstrumentState>(e->istate);
  if (!istate) return PXL_ERR_BAD_CALL;
  if (cmd->paramCount != 0 && cmd->paramCount < desc->param_count) return PXL_ERR_MISSING_PARAMETER;
  if (cmd->paramCount > desc->param_count) return PXL_ERR_PARAMETER_NOT_ALLOWED;
  pxl_status kept = 0;
  for (uint16_t i = 0; i < desc->param_count; ++i) {
    const sSemanticParamDesc* pd = desc->params[i];
    sSemanticCall call{};
    call.evaluator = e;
    call.istate = istate;
    call.reporter = comp<void>(e->hapreporter);
    call.command = cmd;
    call.desc = pd;
    call.header_values = cmd->headerValues;
    call.element = istate->element(istate, pd->element, cmd->headerValues);
    if (call.element < 0) return PXL_ERR_SUFFIX_REFUSED;
    // A query without parameters is handled as if each one had asked for the default, and
    // call.param stays null.
    uint32_t type = PXL_PARAM_DEFAULT;
    if (cmd->paramCount) {
      call.param = cmd->params[i];
      type = cmd->params[i]->type;
    }
    const sSemanticTypeRecord* t;
    if (type == PXL_PARAM_MIN || type == PXL_PARAM_MAX)
      t = type_record(pd, type);
    else if (type == PXL_PARAM_DEFAULT)
      t = type_record(pd, 1);  // the general record
    else {
      // Other parameter types cannot be read back. The error is kept and the remaining parameters
      // are still processed.
      keep(e, &kept, PXL_ERR_READBACK_TYPE);
      continue;
    }
    if (!t || !pd->readback) return kPxlSemevalBad;
    call.type = t;
    set_flags(&call, t);
    keep(e, &kept, pd->readback(&call, type, outputs ? outputs[i] : nullptr));
  }
  return kept;
}

// ---- evaluation -----------------------------------------------------------------------------

pxl_status rlock_call(sPxlSemeval* e, const sFcodeEntry* entry, bool acquire) {
  auto* lock = comp<sPxlResourceLock>(e->rlock);
  // Without a lock component, an entry or a lock id there is nothing to lock, and that counts as
  // success.
  if (!lock || !entry || !entry->lock_id) return 0;
  return acquire ? lock->acquire(lock, entry->lock_id) : lock->release(lock, entry->lock_id);
}

// Common path of both evaluate calls. The start hook runs once a command is present, and each
// return after that point calls the end hook, so the two stay paired; a new early return must do
// the same. A command without a record skips the dispatch and only triggers the end-of-message
// work.
pxl_status se_evaluateSomeOrAll(sPxlSemeval* e, sPxlCommand* cmd, void** outputs, intptr_t user,
                                uint8_t eom, Mode mode) {
  if (!cmd) return kPxlSemevalBad;
  const sFcodeRecord* r = cmd->fcode;
  uint8_t query = cmd->query ? 1 : 0;
  if (e->start) e->start(e->start_context, e, r, mode, eom, query);
  pxl_status status = 0, eom_status = 0;
  if (!comp<void>(e->hapreporter) || (r && !find_record(e->config, r, nullptr))) {
    status = kPxlSemevalBad;
    if (e->end) e->end(e->end_context, e, r, mode, eom, query, status);
    return status;
  }
  if (r) {
    const sFcodeRecord* original = r;
    if (e->config->translation) {
      // From here on the replacement supplies the entry, the lock and the record queued for
      // coupling, and the end hook receives it too. Null means no replacement. The original is
      // kept for the trace.
      const sFcodeRecord* t = e->config->translation->translate(e->config->translation, r);
      if (t) r = t;
    }
    if (e->verbose) {
      const char* name = record_name(e, original);
      const char* kind = query ? "SE_QUERY" : "SE_COMMAND";
      if (*name)
        e->verbose(e->verbose_context, "se_evaluateSomeOrAll(%s,FCOD_%s", kind, name);
      else
        e->verbose(e->verbose_context, "se_evaluateSomeOrAll(%s,FCOD_#%ld", kind,
                   static_cast<long>(original->code));
      if (r != original) e->verbose(e->verbose_context, " ==> FCOD_#%d", static_cast<int>(r->code));
      e->verbose(e->verbose_context, ",eomFlag=%s)\n", eom ? "TRUE" : "FALSE");
    }
    e->user = user;
    const sFcodeEntry* entry = query ? r->query : r->command;
    // Queries have no check-only form. This return comes before the lock is taken, so there is
    // nothing to release.
    if (!entry || (query && mode == kSome)) {
      status = kPxlSemevalBad;
      if (e->end) e->end(e->end_context, e, r, mode, eom, query, status);
      return status;
    }
    rlock_call(e, entry, true);
    switch (entry->kind & 0xF) {
      case PXL_ENTRY_STUB:
        if (mode == kAll && entry->stub)
          status = static_cast<pxl_status>(
              entry->stub(comp<void>(e->istate), e->components, cmd, outputs));
        break;
      case PXL_ENTRY_DIRECT:
        // Direct functions get the first output only, and their last argument points just behind
        // the last parameter given: with two parameters it is the address of params[2].
        if (mode == kAll && entry->direct)
          status = static_cast<pxl_status>(entry->direct(
              cmd->headerValues, outputs ? outputs[0] : nullptr, cmd->params + cmd->paramCount));
        break;
      case PXL_ENTRY_SEMANTIC:
        if (query || !entry->semantic) {
          status = PXL_ERR_BAD_CALL;
        } else if (mode == kAll && entry->semantic->groups && entry->semantic->groups[0]) {
          // Queued before the command is applied, so a command whose coupling cannot be recorded
          // is not carried out.
          status = couple(e, r, entry->semantic);
          if (!status) status = semantic_command(e, cmd, entry->semantic, true);
        } else {
          status = semantic_command(e, cmd, entry->semantic, mode == kAll);
        }
        break;
      case PXL_ENTRY_READBACK:
        if (!query)
          status = PXL_ERR_BAD_CALL;
        else
          status = semantic_readback(e, cmd, r, outputs);
        break;
      default:
        // Leaves without reaching the common release further down, so the lock is given back here.
        // The end-of-message step is skipped as well.
        rlock_call(e, entry, false);
        status = PXL_ERR_BAD_CALL;
        if (e->end) e->end(e->end_context, e, r, mode, eom, query, status);
        return status;
    }
    // A pending operation keeps its lock after the return. It can be given back later through
    // unlock_entry.
    if (status != PXL_CTL_PENDING) rlock_call(e, entry, false);
  }
  // Runs even when the command itself failed, because earlier commands of the message may still be
  // waiting in the queues.
  if (eom && mode == kAll) {
    if (e->coupling) {
      pxl_status s = coupling_end_of_message(e);
      if (s && s != PXL_CTL_ALREADY_REPORTED) {
        report(e, s, nullptr);
        eom_status = PXL_CTL_ALREADY_REPORTED;
      } else if (s) {
        eom_status = PXL_CTL_ALREADY_REPORTED;
      }
    }
    // Comes after the coupling groups, so this function sees the state that they have left.
    if (e->config->end_of_message) {
      pxl_status s = static_cast<pxl_status>(
          e->config->end_of_message(comp<void>(e->istate), e->components, nullptr, nullptr));
      if (s) {
        report(e, s, nullptr);
        eom_status = PXL_CTL_ALREADY_REPORTED;
      }
    }
  }
  // The command's own status has priority. End-of-message errors have been reported by now, so
  // hiding them here loses nothing.
  pxl_status result = status ? status : eom_status;
  if (e->end) e->end(e->end_context, e, r, mode, eom, query, result);
  return result;
}

// ---- operations -----------------------------------------------------------------------------

int32_t se_version(sPxlSemeval*) { return 320; }

void se_destroy(sPxlSemeval* e) {
  if (!e) return;
  // Has to be fetched first, because the slot lies inside the component array freed below. It must
  // still hold the manager that allocated the evaluator. The component objects themselves are not
  // destroyed.
  pxl_memmgr* m = comp<pxl_memmgr>(e->memmgr_slot);
  destroy_coupling(e);
  pxl_free(m, e->components);
  pxl_free(m, e);
}

pxl_status se_evaluateAll(sPxlSemeval* e, sPxlCommand* cmd, void** outputs, intptr_t user,
                          uint8_t eom) {
  return se_evaluateSomeOrAll(e, cmd, outputs, user, eom, kAll);
}
pxl_status se_evaluateSome(sPxlSemeval* e, sPxlCommand* cmd) {
  return se_evaluateSomeOrAll(e, cmd, nullptr, 0, 0, kSome);
}

// Positions in the configuration's name list match those in the component array. Entries without a
// name are skipped and cannot be reached by name.
int component_index(sPxlSemeval* e, const char* name) {
  if (!name) return -1;
  for (uint16_t i = 0; i < e->config->component_count; ++i)
    if (e->config->component_names[i] && std::strcmp(e->config->component_names[i], name) == 0)
      return i;
  return -1;
}

pxl_status se_set_component(sPxlSemeval* e, const char* name, void* object) {
  int i = component_index(e, name);
  if (i < 0) return kPxlSemevalBad;
  // Stores the bare pointer, so the object must stay alive while it is registered. Null removes
  // the component.
  e->components[i] = object;
  return 0;
}
pxl_status se_get_component(sPxlSemeval* e, const char* name, void** out) {
  int i = component_index(e, name);
  if (i < 0 || !out) return kPxlSemevalBad;
  *out = e->components[i];
  return 0;
}

// Lets a caller hold the lock of a record's entry outside an evaluation. A record without the
// requested entry, or an evaluator without a lock component, gives success with no lock taken.
pxl_status se_lock(sPxlSemeval* e, const sFcodeRecord* r, uint8_t query, bool acquire) {
  if (!r || !find_record(e->config, r, nullptr)) return kPxlSemevalBad;
  if (!comp<void>(e->rlock)) return 0;
  return rlock_call(e, query ? r->query : r->command, acquire);
}
pxl_status se_lock_entry(sPxlSemeval* e, const sFcodeRecord* r, uint8_t q) {
  return se_lock(e, r, q, true);
}
pxl_status se_unlock_entry(sPxlSemeval* e, const sFcodeRecord* r, uint8_t q) {
  return se_lock(e, r, q, false);
}

// Exposes the instrument state's element lookup: a is passed as the element description and b as
// the header values, both as plain integers that must hold valid addresses.
pxl_status se_forward(sPxlSemeval* e, intptr_t a, intptr_t b) {
  auto* istate = comp<sPxlInstrumentState>(e->istate);
  if (!istate) return PXL_ERR_BAD_CALL;
  return static_cast<pxl_status>(istate->element(istate, reinterpret_cast<const void*>(a),
                                                 reinterpret_cast<const int16_t*>(b)));
}

void se_set_option(sPxlSemeval* e, uint8_t value) { e->option = value; }
uint32_t se_fcode_of(sPxlSemeval*, const sFcodeRecord* r) { return r ? r->code : 0; }

// Applies the records of a null-terminated list one after another with a command that has no
// parameters. Locks, hooks, translation and coupling are not involved. It stops at the first
// failure, and records applied before that stay applied.
pxl_status se_apply_list(sPxlSemeval* e, const sFcodeRecord* const* list) {
  sPxlCommand empty{};
  for (; list && *list; ++list) {
    const sFcodeRecord* r = *list;
    if (!find_record(e->config, r, nullptr) || !r->command) return kPxlSemevalBad;
    pxl_status s;
    switch (r->command->kind & 0xF) {
      case PXL_ENTRY_STUB:
        // The last argument is the current position in the list, not an output array, so the
        // function can look at its own record and those that follow.
        s = static_cast<pxl_status>(
            r->command->stub(comp<void>(e->istate), e->components, &empty,
                             reinterpret_cast<void**>(const_cast<sFcodeRecord**>(list))));
        break;
      case PXL_ENTRY_SEMANTIC:
        if (!r->command->semantic || !r->command->semantic->apply) return kPxlSemevalBad;
        s = static_cast<pxl_status>(r->command->semantic->apply(
            comp<void>(e->istate), e->components, &empty, const_cast<sFcodeRecord**>(list)));
        break;
      default: return kPxlSemevalBad;
    }
    if (s) return s;
  }
  return 0;
}

int32_t se_is_known(sPxlSemeval* e, const sFcodeRecord* r) {
  // Null counts as known, in line with evaluation, which accepts a command without a record.
  return !r || find_record(e->config, r, nullptr);
}

// Functions arrive as the general type pxl_fn and are cast by name, so the caller must pass one
// with the exact signature for that hook; the compiler cannot check it. A null function turns the
// hook off, as each is tested before use.
pxl_status se_set_hook(sPxlSemeval* e, const char* name, pxl_fn fn, void* context) {
  if (!name) return PXL_ERR_BAD_CALL;
  if (std::strcmp(name, "verbose") == 0) {
    e->verbose = reinterpret_cast<pxl_verbose_fn>(fn);
    e->verbose_context = context;
  } else if (std::strcmp(name, "startFcode") == 0) {
    e->start = reinterpret_cast<pxl_start_fn>(fn);
    e->start_context = context;
  } else if (std::strcmp(name, "endFcode") == 0) {
    e->end = reinterpret_cast<pxl_end_fn>(fn);
    e->end_context = context;
  } else {
    return PXL_ERR_BAD_CALL;
  }
  return 0;
}

// Returns the function together with its context, so a caller can save a hook and put it back
// later. For an unknown name the context is left untouched.
pxl_fn se_get_hook(sPxlSemeval* e, const char* name, void** context) {
  if (!name) return nullptr;
  if (std::strcmp(name, "verbose") == 0) {
    if (context) *context = e->verbose_context;
    return reinterpret_cast<pxl_fn>(e->verbose);
  }
  if (std::strcmp(name, "startFcode") == 0) {
    if (context) *context = e->start_context;
    return reinterpret_cast<pxl_fn>(e->start);
  }
  if (std::strcmp(name, "endFcode") == 0) {
    if (context) *context = e->end_context;
    return reinterpret_cast<pxl_fn>(e->end);
  }
  return nullptr;
}

const char* se_name_of(sPxlSemeval* e, const sFcodeRecord* r) { return record_name(e, r); }

// Reverse of se_name_of: the first record with exactly this name, in table order. Nodes without
// names are passed over.
const sFcodeRecord* se_record_of(sPxlSemeval* e, const char* name) {
  if (!name) return nullptr;
  for (const sFcodeTableNode* n = e->config->fcodes; n; n = n->next) {
    if (!n->names) continue;
    for (uint32_t i = 0; i < n->count; ++i)
      if (n->names[i] && std::strcmp(n->names[i], name) == 0) return n->records[i];
  }
  return nullptr;
}

}  // namespace

// Checks the whole configuration before allocating anything, then builds the object and fills in
// its operations. Null stands for each kind of failure. The caller ends the object's life through
// its destroy operation.
sPxlSemeval* se_create(pxl_memmgr* memmgr, const sSemevalConfig* config) {
  if (!memmgr || !config || !config->version) return nullptr;
  // The same number is returned by se_version, so the two have to change together.
  if (!pxl_version_compatible(320, config->version(config))) return nullptr;
  uint16_t n = config->component_count;
  // These indexes are used below without further checks. The test also refuses a configuration
  // with no components, since no index is below zero.
  if (config->self_index >= n || config->istate_index >= n || config->rlock_index >= n ||
      config->memmgr_index >= n || config->reporter_index >= n || config->debug_index >= n)
    return nullptr;
  auto* e = static_cast<sPxlSemeval*>(pxl_alloc(memmgr, sizeof(sPxlSemeval)));
  if (!e) return nullptr;
  e->components = static_cast<void**>(memmgr->allocate_zeroed(memmgr, n, sizeof(void*)));
  if (!e->components || !create_coupling(e, memmgr)) {
    // create_coupling has already cleaned up after itself, so only the array, which may be null,
    // and the object are left to free.
    pxl_free(memmgr, e->components);
    pxl_free(memmgr, e);
    return nullptr;
  }
  e->version = se_version;
  e->destroy = se_destroy;
  for (auto& s : e->reserved2) s = pxl_reserved_op;
  e->evaluateAll = se_evaluateAll;
  e->evaluateSome = se_evaluateSome;
  e->set_component = se_set_component;
  e->lock_entry = se_lock_entry;
  e->unlock_entry = se_unlock_entry;
  e->forward = se_forward;
  e->get_component = se_get_component;
  e->set_option = se_set_option;
  e->fcode_of = se_fcode_of;
  e->apply_list = se_apply_list;
  e->is_known = se_is_known;
  for (auto& s : e->reserved20) s = pxl_reserved_op;
  e->set_hook = se_set_hook;
  e->get_hook = se_get_hook;
  e->name_of = se_name_of;
  e->record_of = se_record_of;
  e->option = 1;
  // Only the pointer is kept, so the configuration and its tables must outlive the evaluator.
  e->config = config;
  // The evaluator and the memory manager are registered here; the other components wait for
  // se_set_component.
  e->components[config->self_index] = e;
  e->components[config->memmgr_index] = memmgr;
  // The slots point into the component array, which therefore must not be moved or reallocated
  // during the evaluator's life.
  e->istate = &e->components[config->istate_index];
  e->rlock = &e->components[config->rlock_index];
  e->memmgr_slot = &e->components[config->memmgr_index];
  e->hapreporter = &e->components[config->reporter_index];
  e->scpiDebug = &e->components[config->debug_index];
  return e;
}
