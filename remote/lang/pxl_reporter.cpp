/*
 * Turns error codes into queued errors, status register changes and notifications. A reported code
 * is looked up in the configured table and its list of actions is carried out: registers pass
 * summary bits to their parents, up to the status byte kept by the stream, while errors enter a
 * fixed-size queue whose optional explanations lie in a text ring. Queue and ring are consumed
 * together, oldest first, so they must stay in step. Reporting and reading errors take one
 * recursive lock, and notifications raised under it are made after its release. The configuration
 * is used by pointer and must outlive the reporter.
 */
#include "remote/lang/pxl_reporter.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_stream.h"

// ---- lock hooks -----------------------------------------------------------------------------

void* os_createLockingSemaphore(const char*) { return new (std::nothrow) std::recursive_mutex; }
void os_deleteSemaphore(void* lock) { delete static_cast<std::recursive_mutex*>(lock); }
// The mutex is recursive because guarded operations nest: rep_vreport holds it while run_code
// takes it again, and rep_clear_status does the same around rep_read_event.
void os_lockSemaphore(void* lock) {
  if (lock) static_cast<std::recursive_mutex*>(lock)->lock();
}
void os_unlockSemaphore(void* lock) {
  if (lock) static_cast<std::recursive_mutex*>(lock)->unlock();
}

namespace {

constexpr pxl_status kBad = -78;
constexpr const char kNoError[] = "No error";
constexpr const char kNoRoom[] = "(Not enough room for explanatory text)";

// Replaces the action of the report that takes the last usable queue slot. It is static, so a
// queue record can point to it for as long as needed.
const sPxlAction kOverflowAction = {nullptr, PXL_ACTION_QUEUE_TEXT, nullptr,
                                    -350,    "Queue overflow",      nullptr};

// Holds the reporter's lock; the outermost holder makes the notifications raised meanwhile once
// it has let the lock go.
struct Locked {
  explicit Locked(sPxlReporter* r) : r(r) {
    os_lockSemaphore(r->lock);
    ++r->lock_depth;
  }
  ~Locked() {
    // An inner holder unlocks once and leaves the pending list to the outermost one.
    if (--r->lock_depth > 0 || r->pending_count == 0) {
      os_unlockSemaphore(r->lock);
      return;
    }
    // The list is copied and emptied while the lock is still held, so other threads can start a
    // new one right after the release. The hooks then run unlocked, and one that calls back into
    // the reporter takes the lock afresh.
    sPxlPendingNotify due[kPxlPendingNotifyMax];
    const int32_t n = r->pending_count;
    std::memcpy(due, r->pending, sizeof(sPxlPendingNotify) * static_cast<size_t>(n));
    r->pending_count = 0;
    os_unlockSemaphore(r->lock);
    for (int32_t i = 0; i < n; ++i) due[i].fn(r, due[i].number, due[i].user);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  sPxlReporter* r;
};

sPxlReporter* self(sPxlReporterBase* r) { return static_cast<sPxlReporter*>(r); }

bool is_queueing(const sPxlAction* a) {
  return a->kind == PXL_ACTION_QUEUE_TEXT || a->kind == PXL_ACTION_QUEUE ||
         a->kind == PXL_ACTION_QUEUE_CATALOG_TEXT || a->kind == PXL_ACTION_QUEUE_CATALOG;
}

// Binary search, so the entries must be sorted by ascending code. With codes -113, -102 and 5, a
// lookup of 5 tests -102 first and then 5. An empty table starts with hi at -1 and gives null.
const sPxlErrorEntry* find_entry(const sPxlReporterConfig* c, int16_t code) {
  int lo = 0, hi = static_cast<int>(c->entry_count) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const sPxlErrorEntry* e = c->entries[mid];
    if (e->code == code) return e;
    if (e->code < code)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

// Skips register actions ahead of the queueing one, so the text and number are found wherever that
// action stands in the list.
const sPxlAction* first_queueing(const sPxlReporterConfig* c, int16_t code) {
  const sPxlErrorEntry* e = find_entry(c, code);
  if (!e) return nullptr;
  for (const sPxlAction* a = e->action; a; a = a->next)
    if (is_queueing(a)) return a;
  return nullptr;
}

// Gives an empty string instead of null when there is no text, because copy_cut measures its
// source without a check.
const char* action_text(sPxlReporter* r, const sPxlAction* a) {
  if (a->kind == PXL_ACTION_QUEUE_CATALOG_TEXT || a->kind == PXL_ACTION_QUEUE_CATALOG) {
    if (r->mcat && a->catalog) {
      const char* t = r->mcat->text(r->mcat, *a->catalog);
      return t ? t : "";
    }
    return "";
  }
  return a->text ? a->text : "";
}

// ---- registers ------------------------------------------------------------------------------

sPxlRegisterState* state_of(sPxlReporter* r, pxl_register reg) {
  if (!reg || !r->registers || reg->index >= r->config->register_count) return nullptr;
  sPxlRegisterState* s = r->registers[reg->index];
  // The index alone could also fit a definition that is not the one registered here, so the
  // pointer must match too.
  return s && s->def == reg ? s : nullptr;
}

bool is_status_byte(sPxlReporter* r, pxl_register reg) { return reg == r->config->status_byte; }

void propagate(sPxlReporter* r, sPxlRegisterState* s);

// Latches an event only on a 0 to 1 change that ptr lets through. With ptr 0x0010 and condition 0,
// setting bit 4 gives event 0x0010; setting it again adds nothing, as the condition bit is already
// 1. The status byte is held by the stream instead.
void set_condition(sPxlReporter* r, pxl_register reg, int bit) {
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  if (is_status_byte(r, reg)) {
    if (r->stream) r->stream->ops->spollSet(r->stream, static_cast<uint8_t>(mask));
    return;
  }
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return;
  uint16_t events = s->ptr & ~s->condition & mask;
  if (events) {
    s->event |= events;
    propagate(r, s);
  }
  s->condition |= mask;
}

// The counterpart for the 1 to 0 change, filtered by ntr. A falling condition can thus add an
// event to this register, but it does not remove one that is latched.
void clear_condition(sPxlReporter* r, pxl_register reg, int bit) {
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  if (is_status_byte(r, reg)) {
    if (r->stream) r->stream->ops->spollClear(r->stream, static_cast<uint8_t>(mask));
    return;
  }
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return;
  uint16_t events = s->ntr & s->condition & mask;
  if (events) {
    s->event |= events;
    propagate(r, s);
  }
  s->condition &= static_cast<uint16_t>(~mask);
}

// Recomputes the one summary bit this register feeds in its parent: set while an enabled event is
// latched, clear otherwise. If that latches an event in the parent, the parent propagates in turn,
// so a change can climb as far as the status byte.
void propagate(sPxlReporter* r, sPxlRegisterState* s) {
  pxl_register parent = s->def->parent;
  if (!parent) return;
  if (s->event & s->enable)
    set_condition(r, parent, s->def->parent_bit);
  else
    clear_condition(r, parent, s->def->parent_bit);
}

// Latches the event directly, without touching the condition or passing through the ptr and ntr
// filters.
void set_event_bit(sPxlReporter* r, pxl_register reg, int bit) {
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return;
  s->event |= static_cast<uint16_t>(1u << bit);
  propagate(r, s);
}

// Maps an error number to an event bit by hundreds: -113 gives 5, -222 gives 4, -410 gives 2.
// Positive numbers share bit 3 with the -300s. For 0 to -99 the result is -1 and pxl_queue_error
// sets no event bit. Each test relies on the earlier ones having taken the higher numbers.
int esr_bit_for(int16_t number) {
  if (number > 0) return 3;
  if (number >= -99) return -1;
  if (number >= -199) return 5;
  if (number >= -299) return 4;
  if (number >= -399) return 3;
  if (number >= -499) return 2;
  if (number >= -599) return 7;
  if (number >= -699) return 6;
  if (number >= -799) return 1;
  if (number >= -899) return 0;
  return 1;
}

// ---- queue and text ring --------------------------------------------------------------------

void reset_ring(sPxlReporter* r) {
  // Equal pointers occur both in an empty and in a completely full ring; ring_empty tells the two
  // apart.
  r->ring_read = r->ring_write = r->ring_first;
  r->ring_empty = 1;
}

void reset_queue(sPxlReporter* r) {
  // Equal indices mean an empty queue. Each index is advanced before its slot is used, so starting
  // at the last slot puts the first error into slot 0.
  r->write_index = r->read_index = static_cast<int16_t>(r->queue_size - 1);
  reset_ring(r);
}

// Copies an explanation into the ring and returns the state that read_head relies on: 0 for no
// text, 1 for one piece, 2 for a text split over the end, 3 for no room. A text that does not fit
// is not written in part.
uint16_t store_text(sPxlReporter* r, const char* text) {
  if (!text || !r->ring_first) return 0;
  if (r->ring_write == r->ring_read && !r->ring_empty) return 3;
  size_t n = std::strlen(text);
  if (r->ring_write < r->ring_read) {
    // The gap must hold the text and its terminator: with write at 4 and read at 10, 5 characters
    // fit and 6 are refused. An exact fit makes the pointers equal with ring_empty at 0, which
    // marks the ring as full.
    if (static_cast<size_t>(r->ring_read - r->ring_write - 1) < n) return 3;
    std::memcpy(r->ring_write, text, n + 1);
    r->ring_write += n + 1;
    r->ring_empty = 0;
    return 1;
  }
  size_t to_end = static_cast<size_t>(r->ring_last - r->ring_write + 1);
  if (to_end >= n) {
    // A text that ends on the last usable byte is terminated by the permanent 0 after it.
    std::memcpy(r->ring_write, text, n + 1);
    r->ring_write += n + 1;
    // advance_ring_read wraps by the same rule, so the read pointer later arrives at the same
    // place.
    if (r->ring_write > r->ring_last) r->ring_write = r->ring_first;
    r->ring_empty = 0;
    return 1;
  }
  // Room is the tail plus the bytes before the read position, less one for the terminator. With 10
  // usable bytes, write at 6 and read at 4, to_end is 4 and total is 7. A text of 6 then puts 4
  // characters at the end and 2 at the start, and write becomes 3.
  size_t total = static_cast<size_t>(r->ring_read - r->ring_first) + to_end - 1;
  if (total < n) return 3;
  // The tail runs to the last usable byte, whose follower stays 0; the rest starts the ring.
  std::memcpy(r->ring_write, text, to_end);
  size_t rest = n - to_end;
  std::memcpy(r->ring_first, text + to_end, rest);
  r->ring_first[rest] = '\0';
  r->ring_write = r->ring_first + rest + 1;
  r->ring_empty = 0;
  return 2;
}

void notify(sPxlReporter* r, int16_t number) {
  if (!r->errorNotify) return;
  // Under a Locked guard the call is put off, so the hook does not run while the registers or the
  // queue are half updated.
  if (r->lock_depth == 0) {
    r->errorNotify(r, number, r->notify_user);
    return;
  }
  // The hook as it stands now: a report that switched it off for its own codes stays unheard.
  // A full list keeps the latest in its last place.
  const int32_t at =
      r->pending_count < kPxlPendingNotifyMax ? r->pending_count++ : kPxlPendingNotifyMax - 1;
  r->pending[at] = {r->errorNotify, r->notify_user, number};
}

// Runs when the last error has been read or the queue has been cleared. The hook gets number 0,
// and bit 2 of the status byte, set by pxl_queue_error, is taken back.
void queue_emptied(sPxlReporter* r) {
  notify(r, 0);
  if (r->config->error_available && r->config->status_byte)
    clear_condition(r, r->config->status_byte, 2);
}

void pxl_queue_error(sPxlReporter* r, const sPxlAction* action, int16_t code, const char* text) {
  // Counts free slots, including the one that has to stay unused. With 5 slots an empty queue
  // gives 0 + 5 = 5; after three errors write is 2 and read is 4, which leaves 2.
  int free_slots = r->read_index - r->write_index;
  if (free_slots <= 0) free_slots += r->queue_size;
  if (free_slots > 1) {
    r->write_index = static_cast<int16_t>((r->write_index + 1) % r->queue_size);
    sPxlQueueRecord& rec = r->queue[r->write_index];
    rec.code = static_cast<uint16_t>(code);
    // The last usable slot goes to the overflow entry, which keeps only the code of the new
    // report. In the example above, the fourth report is stored as -350, and a fifth finds 1 free
    // slot and is not stored.
    if (free_slots == 2) {
      rec.action = &kOverflowAction;
      rec.text_state = 0;
    } else {
      rec.action = action;
      rec.text_state = store_text(r, text);
    }
  }
  // This part runs even if the error was replaced or not stored, so status bits and the hook still
  // follow the number of the reported action.
  int16_t number = action->number;
  if (r->config->register_count) {
    int bit = esr_bit_for(number);
    if (bit >= 0 && r->config->standard_event) set_event_bit(r, r->config->standard_event, bit);
    if (r->config->error_available && r->config->status_byte)
      set_condition(r, r->config->status_byte, 2);
  }
  notify(r, r->config->register_count ? number : 0);
}

// Works through the action list in order under one lock. A code that is not in the table has no
// effect. The two text kinds pass the explanation on, while the plain queue kinds drop it.
void run_code(sPxlReporter* r, int16_t code, const char* text) {
  Locked lock(r);
  const sPxlErrorEntry* e = find_entry(r->config, code);
  if (!e) return;
  for (const sPxlAction* a = e->action; a; a = a->next) {
    switch (a->kind) {
      case PXL_ACTION_SET_EVENT:
        if (a->bit) set_event_bit(r, a->bit->reg, a->bit->bit);
        break;
      case PXL_ACTION_SET_CONDITION:
        if (a->bit) set_condition(r, a->bit->reg, a->bit->bit);
        break;
      case PXL_ACTION_CLEAR_CONDITION:
        if (a->bit) clear_condition(r, a->bit->reg, a->bit->bit);
        break;
      case PXL_ACTION_QUEUE_TEXT:
      case PXL_ACTION_QUEUE_CATALOG_TEXT:
        pxl_queue_error(r, a, code, text);
        break;
      case PXL_ACTION_QUEUE:
      case PXL_ACTION_QUEUE_CATALOG:
        pxl_queue_error(r, a, code, nullptr);
        break;
      default:
        break;
    }
  }
}

// ---- operations -----------------------------------------------------------------------------

int32_t rep_version(sPxlReporterBase*) { return 312; }

// Also cleans up a half-built reporter after a failed creation. It reads register_count from the
// configuration, which must therefore still exist. The stream and the catalog are not freed.
void rep_destroy(sPxlReporterBase* base) {
  sPxlReporter* r = self(base);
  if (!r) return;
  pxl_memmgr* m = r->memmgr;
  os_deleteSemaphore(r->lock);
  pxl_free(m, r->queue);
  pxl_free(m, r->text_buffer);
  if (r->registers) {
    for (uint16_t i = 0; i < r->config->register_count; ++i) pxl_free(m, r->registers[i]);
    pxl_free(m, r->registers);
  }
  pxl_free(m, r);
}

int32_t rep_report(sPxlReporterBase* base, int16_t code) {
  if (!base) return 0;
  run_code(self(base), code, nullptr);
  return 0;
}

int32_t rep_vreport(sPxlReporterBase* base, int16_t code, const char* format, va_list args) {
  sPxlReporter* r = self(base);
  if (!r || !format) return 1;
  // Without a text buffer the format is ignored, and the error is still reported with its standard
  // text.
  if (!r->text_buffer) {
    run_code(r, code, nullptr);
    return 0;
  }
  // The formatting area at the front of text_buffer is shared by all reports, so the lock must
  // last until store_text has copied the result into the ring.
  Locked lock(r);
  char* area = r->text_buffer;
  // The extra byte is for the terminator: with max_text 80, a text of 80 characters is kept and
  // one of 81 takes the branch below.
  size_t room = r->config->max_text + 1;
  int n = std::vsnprintf(area, room, format, args);
  if (n < 0 || static_cast<uint32_t>(n) > r->config->max_text) {
    // Too long to keep: queued errors keep their standard texts but lose the explanations.
    reset_ring(r);
    // The records must give up their texts together with the ring, or read_head would attach a
    // later explanation to an older error.
    for (int16_t i = 0; i < r->queue_size; ++i) r->queue[i].text_state = 0;
    run_code(r, code, nullptr);
    return 1;
  }
  run_code(r, code, area);
  return 0;
}

int32_t rep_reportf(sPxlReporterBase* base, int16_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = rep_vreport(base, code, format, args);
  va_end(args);
  return result;
}

int32_t rep_vreport_catalog(sPxlReporterBase* base, int16_t code, int32_t catalog, va_list args) {
  sPxlReporter* r = self(base);
  if (!r) return 1;
  const char* format = r->mcat ? r->mcat->text(r->mcat, catalog) : nullptr;
  // Without a catalog, or without a text for this number, the error is still reported, just with
  // no explanation.
  if (!format) return rep_report(base, code);
  return rep_vreport(base, code, format, args);
}

int32_t rep_report_catalogf(sPxlReporterBase* base, int16_t code, int32_t catalog, ...) {
  va_list args;
  va_start(args, catalog);
  int32_t result = rep_vreport_catalog(base, code, catalog, args);
  va_end(args);
  return result;
}

// Null means that the code is unknown or queues nothing, whereas a queueing action without a text
// gives an empty string. Code 0 is answered even without a reporter.
const char* rep_text_of(sPxlReporter* r, int16_t code) {
  if (code == 0) return kNoError;
  if (!r) return nullptr;
  const sPxlAction* a = first_queueing(r->config, code);
  return a ? action_text(r, a) : nullptr;
}

int16_t rep_standard_number(sPxlReporter* r, int16_t code) {
  if (!r) return 0;
  const sPxlAction* a = first_queueing(r->config, code);
  return a ? a->number : 0;
}

int32_t rep_is_command_error(sPxlReporter* r, int16_t code) {
  if (!r || code >= 0) return 0;
  const sPxlErrorEntry* e = find_entry(r->config, code);
  // Looks at the first action alone, unlike rep_standard_number, so a list that opens with a
  // register action gives 0. The range test is on the action's number, not on the code.
  if (!e || !e->action || !is_queueing(e->action)) return 0;
  return e->action->number >= -199 && e->action->number <= -100;
}

int32_t rep_is_control_code(sPxlReporter*, int16_t code) { return code >= -105 && code <= -96; }

// Copies at most `room - 1` characters of `src` to `dst` (terminated); the count copied.
size_t copy_cut(char* dst, size_t room, const char* src) {
  if (!dst || room == 0) return 0;
  size_t n = std::strlen(src);
  if (n > room - 1) n = room - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

void advance_ring_read(sPxlReporter* r, char* past) {
  // A text that reached the last usable byte leaves past beyond ring_last, and reading goes on at
  // the start. When read catches up with write after a removal, the ring is empty, not full.
  r->ring_read = past > r->ring_last ? r->ring_first : past;
  if (r->ring_read == r->ring_write) r->ring_empty = 1;
}

// The head of the queue into (number, text, code); with `pop` it leaves the queue.
void read_head(sPxlReporter* r, size_t room, int16_t* number, char* text, int16_t* code,
               bool pop) {
  // The queue must not be empty; both callers check that. The oldest record is in the slot after
  // read_index.
  const int16_t index = static_cast<int16_t>((r->read_index + 1) % r->queue_size);
  const sPxlQueueRecord& rec = r->queue[index];
  if (number) *number = rec.action->number;
  if (code) *code = static_cast<int16_t>(rec.code);
  size_t used = copy_cut(text, room, action_text(r, rec.action));
  // Adds what fits and keeps the result terminated. With room 8 and "Data" already there, ";" and
  // then "abcdef" give "Data;ab".
  auto append = [&](const char* s, size_t n) {
    if (!text || used + 1 >= room) return;
    if (n > room - 1 - used) n = room - 1 - used;
    std::memcpy(text + used, s, n);
    used += n;
    text[used] = '\0';
  };
  // The end of the explanation is worked out from the ring, not from what was copied, so a short
  // or null text buffer still releases all of it.
  char* past = nullptr;
  if (rec.text_state == 1 || rec.text_state == 2) {
    char* tail = r->ring_read;
    size_t tail_len = std::strlen(tail);  // a wrapped text stops at the permanent terminator
    if (used > 0) append(";", 1);
    append(tail, tail_len);
    if (rec.text_state == 1) {
      past = tail + tail_len + 1;
    } else {
      char* head = r->ring_first;
      size_t head_len = std::strlen(head);
      append(head, head_len);
      past = head + head_len + 1;
    }
  } else if (rec.text_state == 3) {
    if (used > 0) append(";", 1);
    append(kNoRoom, sizeof kNoRoom - 1);
  }
  // A peek ends here, with queue and ring unchanged.
  if (!pop) return;
  // Index and ring move on together, because the next stored explanation begins where this one
  // ended.
  r->read_index = index;
  if (past) advance_ring_read(r, past);
  if (r->write_index == r->read_index) queue_emptied(r);
}

pxl_status rep_read_error_code(sPxlReporter* r, int32_t size, int16_t* number, char* text,
                               int16_t* code) {
  if (!r) return kBad;
  Locked lock(r);
  // A size of 0 or less copies no text, but the error still leaves the queue.
  size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  if (text && room) text[0] = '\0';
  if (r->write_index == r->read_index) {
    if (number) *number = 0;
    if (code) *code = 0;
    copy_cut(text, room, kNoError);
    return 0;
  }
  read_head(r, room, number, text, code, true);
  return 0;
}

pxl_status rep_read_error(sPxlReporter* r, int32_t size, int16_t* number, char* text) {
  return rep_read_error_code(r, size, number, text, nullptr);
}

// Tells whether the effect of reporting this code is already in place: for a set action the flag
// is 1 while the bit is set, for a clear action while it is clear. Only the first action counts,
// and in other cases the flag stays 0.
int32_t rep_condition_of(sPxlReporter* r, int16_t code, int32_t* flag) {
  if (flag) *flag = 0;
  if (!r) return kBad;
  Locked lock(r);
  const sPxlErrorEntry* e = find_entry(r->config, code);
  if (!e || !e->action || !e->action->bit) return 0;
  const sPxlAction* a = e->action;
  if (a->kind != PXL_ACTION_SET_CONDITION && a->kind != PXL_ACTION_CLEAR_CONDITION) return 0;
  sPxlRegisterState* s = state_of(r, a->bit->reg);
  if (!s) return 0;
  bool set = (s->condition >> a->bit->bit) & 1;
  if (flag) *flag = a->kind == PXL_ACTION_SET_CONDITION ? set : !set;
  return 0;
}

pxl_status rep_set_enable(sPxlReporter* r, pxl_register reg, uint16_t value) {
  if (!r) return kBad;
  Locked lock(r);
  if (is_status_byte(r, reg)) {
    // Bit 6 is masked out before the stream sees the value, so 0xFF arrives as 0xBF.
    if (r->stream) r->stream->ops->spollEnSet(r->stream, static_cast<uint8_t>(value & ~0x40));
    return 0;
  }
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  s->enable = value;
  // A new mask can switch the summary bit without a new event, so the parent is updated at once.
  propagate(r, s);
  return 0;
}

pxl_status rep_get_enable(sPxlReporter* r, pxl_register reg, uint16_t* value) {
  if (!r || !value) return kBad;
  Locked lock(r);
  if (is_status_byte(r, reg)) {
    *value = r->stream ? static_cast<uint16_t>(r->stream->ops->spollEnRead(r->stream) & 0xFF) : 0;
    return 0;
  }
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  *value = s->enable;
  return 0;
}

// Reading an event register clears it, and propagate then withdraws its summary bit from the
// parent. The status byte comes from the stream, with no clearing step here.
pxl_status rep_read_event(sPxlReporter* r, pxl_register reg, uint16_t* value) {
  if (!r || !value) return kBad;
  Locked lock(r);
  if (is_status_byte(r, reg)) {
    *value = r->stream ? static_cast<uint16_t>(r->stream->ops->spollRead(r->stream) & 0xFF) : 0;
    return 0;
  }
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  *value = s->event;
  s->event = 0;
  propagate(r, s);
  return 0;
}

pxl_status rep_clear_status(sPxlReporter* r) {
  if (!r) return kBad;
  Locked lock(r);
  // A queue that is already empty causes no notification.
  if (r->write_index != r->read_index) {
    reset_queue(r);
    queue_emptied(r);
  }
  // Entry 0 is not read. Clearing a child can latch an event in its parent through ntr; going
  // downwards clears that one too when the parent has the lower index. Enable masks and filters
  // keep their values.
  for (int i = static_cast<int>(r->config->register_count) - 1; i >= 1; --i) {
    uint16_t ignored;
    if (r->registers[i]) rep_read_event(r, r->registers[i]->def, &ignored);
  }
  return 0;
}

pxl_status rep_get_condition(sPxlReporter* r, pxl_register reg, uint16_t* value) {
  if (!r || !value) return kBad;
  Locked lock(r);  // events reach the registers from other threads through the tee
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  *value = s->condition;
  return 0;
}

// A new filter applies to later transitions only: latched events stay, and nothing is propagated.
pxl_status rep_set_filter(sPxlReporter* r, pxl_register reg, uint16_t value, bool positive) {
  if (!r) return kBad;
  Locked lock(r);
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  (positive ? s->ptr : s->ntr) = value;
  return 0;
}
pxl_status rep_set_ptr(sPxlReporter* r, pxl_register reg, uint16_t v) {
  return rep_set_filter(r, reg, v, true);
}
pxl_status rep_set_ntr(sPxlReporter* r, pxl_register reg, uint16_t v) {
  return rep_set_filter(r, reg, v, false);
}

pxl_status rep_get_filter(sPxlReporter* r, pxl_register reg, uint16_t* value, bool positive) {
  if (!r || !value) return kBad;
  Locked lock(r);
  sPxlRegisterState* s = state_of(r, reg);
  if (!s) return kBad;
  *value = positive ? s->ptr : s->ntr;
  return 0;
}
pxl_status rep_get_ptr(sPxlReporter* r, pxl_register reg, uint16_t* v) {
  return rep_get_filter(r, reg, v, true);
}
pxl_status rep_get_ntr(sPxlReporter* r, pxl_register reg, uint16_t* v) {
  return rep_get_filter(r, reg, v, false);
}

// The pointers are stored and rep_destroy does not free them, so the caller keeps ownership. With
// a null stream, writes to the status byte are skipped and reads give 0.
pxl_status rep_set_component(sPxlReporter* r, const char* name, void* object) {
  if (!r || !name) return kBad;
  Locked lock(r);
  if (std::strcmp(name, "stream") == 0) {
    r->stream = static_cast<pxl_stream*>(object);
  } else if (std::strcmp(name, "mcat") == 0) {
    r->mcat = static_cast<sPxlCatalog*>(object);
  } else {
    return kBad;
  }
  return 0;
}

void* rep_get_component(sPxlReporter* r, const char* name) {
  if (!r || !name) return nullptr;
  if (std::strcmp(name, "stream") == 0) return r->stream;
  if (std::strcmp(name, "mcat") == 0) return r->mcat;
  return nullptr;
}

pxl_status rep_set_notify(sPxlReporter* r, const char* name, pxl_fn fn, intptr_t user) {
  if (!r || !name || std::strcmp(name, "errorNotify") != 0) return kBad;
  // Notifications already pending keep the function and user value they were recorded with; the
  // change applies to later ones.
  Locked lock(r);
  r->errorNotify = reinterpret_cast<pxl_error_notify_fn>(fn);
  r->notify_user = user;
  return 0;
}

pxl_fn rep_get_notify(sPxlReporter* r, const char* name, intptr_t* user) {
  if (!r || !name || std::strcmp(name, "errorNotify") != 0) return nullptr;
  if (user) *user = r->notify_user;
  return reinterpret_cast<pxl_fn>(r->errorNotify);
}

pxl_status rep_error_count(sPxlReporter* r, int16_t* count) {
  if (!r || !count) return kBad;
  Locked lock(r);
  // With 5 slots, write at 1 and read at 3 give -2 + 5 = 3 errors. An overflow entry counts as one
  // of them.
  int n = r->write_index - r->read_index;
  if (n < 0) n += r->queue_size;
  *count = static_cast<int16_t>(n);
  return 0;
}

// Saving and restoring the status needs an archive object that this instrument never defines.
pxl_status rep_save_state(sPxlReporter*, void*, void*, uint32_t) { return PXL_ERR_BAD_CALL; }
pxl_status rep_restore_state(sPxlReporter*, void*, uint32_t) { return PXL_ERR_BAD_CALL; }

}  // namespace

sPxlReporter* pxl_create_reporter(pxl_memmgr* memmgr, const sPxlReporterConfig* config) {
  if (!memmgr || !config || !config->version) return nullptr;
  if (!pxl_version_compatible(312, config->version(config))) return nullptr;
  if (config->queue_length == 0) return nullptr;
  auto* r = static_cast<sPxlReporter*>(pxl_alloc(memmgr, sizeof(sPxlReporter)));
  if (!r) return nullptr;
  r->memmgr = memmgr;
  r->config = config;
  r->destroy = rep_destroy;
  r->lock = os_createLockingSemaphore("shrLk");
  r->lock_depth = 0;
  r->pending_count = 0;
  bool ok = r->lock != nullptr;
  // One slot more than the configured length, because equal indices are reserved for the empty
  // queue: a length of 4 needs 5 slots.
  r->queue_size = static_cast<int16_t>(config->queue_length + 1);
  if (ok) {
    r->queue = static_cast<sPxlQueueRecord*>(
        memmgr->allocate_zeroed(memmgr, r->queue_size, sizeof(sPxlQueueRecord)));
    ok = r->queue != nullptr;
  }
  if (ok && config->max_text > 0 && config->ring_size > 1) {
    // The formatting area comes first, then the ring. With max_text 80 and ring_size 200 the block
    // has 281 bytes: the area is 0 to 80, the ring runs from 81 to ring_last at 279, and byte 280
    // is the terminator behind it.
    size_t size = static_cast<size_t>(config->max_text) + config->ring_size + 1;
    r->text_buffer = static_cast<char*>(pxl_alloc(memmgr, size));
    ok = r->text_buffer != nullptr;
    if (ok) {
      r->ring_first = r->text_buffer + config->max_text + 1;
      r->ring_last = r->ring_first + config->ring_size - 2;
    }
  }
  if (ok && config->register_count) {
    r->registers = static_cast<sPxlRegisterState**>(
        memmgr->allocate_zeroed(memmgr, config->register_count, sizeof(void*)));
    ok = r->registers != nullptr;
    for (uint16_t i = 0; ok && i < config->register_count; ++i) {
      pxl_register def = config->registers[i];
      auto* s = static_cast<sPxlRegisterState*>(pxl_alloc(memmgr, sizeof(sPxlRegisterState)));
      if (!s) {
        ok = false;
        break;
      }
      r->registers[i] = s;
      s->def = def;
      s->ptr = def->ptr_default;
      s->ntr = def->ntr_default;
      s->enable = def->enable_default;
    }
  }
  // Every failed allocation ends here. Register entries not reached by the loop are still null
  // from the zeroed array.
  if (!ok) {
    rep_destroy(r);
    return nullptr;
  }
  // Has to follow the allocations, since the start positions are taken from queue_size and
  // ring_first.
  reset_queue(r);
  r->version = rep_version;
  for (auto& s : r->reserved2) s = pxl_reserved_op;
  r->report = rep_report;
  r->reportf = rep_reportf;
  r->vreport = rep_vreport;
  r->reportCatalogf = rep_report_catalogf;
  r->vreportCatalog = rep_vreport_catalog;
  r->text_of = rep_text_of;
  r->standard_number = rep_standard_number;
  r->is_command_error = rep_is_command_error;
  r->is_control_code = rep_is_control_code;
  r->read_error_code = rep_read_error_code;
  r->read_error = rep_read_error;
  r->condition_of = rep_condition_of;
  r->set_enable = rep_set_enable;
  r->get_enable = rep_get_enable;
  r->clear_status = rep_clear_status;
  r->get_condition = rep_get_condition;
  r->read_event = rep_read_event;
  r->set_ptr = rep_set_ptr;
  r->get_ptr = rep_get_ptr;
  r->set_ntr = rep_set_ntr;
  r->get_ntr = rep_get_ntr;
  r->set_component = rep_set_component;
  r->get_component = rep_get_component;
  r->set_notify = rep_set_notify;
  r->get_notify = rep_get_notify;
  r->error_count = rep_error_count;
  r->save_state = rep_save_state;
  r->restore_state = rep_restore_state;
  for (auto& s : r->reserved34) s = pxl_reserved_op;
  return r;
}

// The entries are ordered by code, not by number, so this is a linear search. If several codes
// queue the same number, the first in table order is returned; -78 means no match.
int16_t pxl_reporter_code_of_number(const sPxlReporterConfig* config, int16_t number) {
  if (!config) return -78;
  for (uint16_t i = 0; i < config->entry_count; ++i) {
    for (const sPxlAction* a = config->entries[i]->action; a; a = a->next)
      if (is_queueing(a) && a->number == number) return config->entries[i]->code;
  }
  return -78;
}

bool pxl_reporter_drop_error_if(sPxlReporter* r, int16_t number, const char* text) {
  if (!r || !text) return false;
  // One lock spans the peek, the comparison and the removal, so no other thread can change the
  // head in between.
  Locked lock(r);
  if (r->write_index == r->read_index) return false;
  char head[kPxlErrorTextMax] = {};
  int16_t head_number = 0;
  read_head(r, sizeof head, &head_number, head, nullptr, false);
  // The comparison covers the composed text, with standard text, semicolon and explanation, cut to
  // kPxlErrorTextMax - 1 characters. A longer argument cannot match.
  if (head_number != number || std::strcmp(head, text) != 0) return false;
  // Reads the same entry again, this time to remove it; if it was the last one, queue_emptied runs
  // as for a normal read.
  read_head(r, sizeof head, &head_number, head, nullptr, true);
  return true;
}
