// Status reporting: the status reporter "hapreporter" (IEEE 488.2 status model and error queue
// of one remote session) and the tee reporter that fans reports out to several of them.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct pxl_memmgr;
struct pxl_stream;

// ---- report operations shared by the status reporter and the tee (slots 0-10) ---------------
struct sPxlReporterBase {
  int32_t (*version)(sPxlReporterBase*);                                                  // 0
  void (*destroy)(sPxlReporterBase*);                                                     // 1
  pxl_reserved_fn reserved2[4];                                                           // 2-5
  int32_t (*report)(sPxlReporterBase*, int16_t code);                                     // 6
  int32_t (*reportf)(sPxlReporterBase*, int16_t code, const char* format, ...);           // 7
  int32_t (*vreport)(sPxlReporterBase*, int16_t code, const char* format, va_list args);  // 8
  int32_t (*reportCatalogf)(sPxlReporterBase*, int16_t code, int32_t catalog, ...);       // 9
  int32_t (*vreportCatalog)(sPxlReporterBase*, int16_t code, int32_t catalog, va_list);   // 10
};

// ---- configuration records ------------------------------------------------------------------
struct sPxlRegisterDef;
using pxl_register = const sPxlRegisterDef*;  // register handle

struct sPxlRegisterDef {
  uint16_t ptr_default;  // positive-transition filter
  uint16_t ntr_default;  // negative-transition filter
  pxl_register parent;   // null for the status byte
  uint16_t parent_bit;
  uint16_t index;
  uint16_t enable_default;
};

struct sPxlBitRef {
  uint16_t bit;
  pxl_register reg;
};

inline constexpr uint16_t PXL_ACTION_SET_EVENT = 0;
inline constexpr uint16_t PXL_ACTION_SET_CONDITION = 1;
inline constexpr uint16_t PXL_ACTION_CLEAR_CONDITION = 2;
inline constexpr uint16_t PXL_ACTION_QUEUE_TEXT = 3;
inline constexpr uint16_t PXL_ACTION_QUEUE = 5;
inline constexpr uint16_t PXL_ACTION_QUEUE_CATALOG_TEXT = 6;
inline constexpr uint16_t PXL_ACTION_QUEUE_CATALOG = 7;

struct sPxlAction {
  const sPxlAction* next;
  uint16_t kind;
  const sPxlBitRef* bit;   // kinds 0-2
  int16_t number;          // kinds 3, 5-7: standard error number
  const char* text;        // kinds 3, 5
  const int32_t* catalog;  // kinds 6, 7: message catalog number
};

struct sPxlErrorEntry {
  int16_t code;
  const sPxlAction* action;
};

struct sPxlReporterConfig {
  int32_t (*version)(const sPxlReporterConfig*);
  pxl_status (*destroy)(const sPxlReporterConfig*);  // refuses: static record
  uint16_t entry_count;
  const sPxlErrorEntry* const* entries;  // sorted by code
  uint32_t max_text;                     // longest explanatory text kept
  uint32_t ring_size;                    // explanatory-text ring
  uint16_t queue_length;
  uint16_t register_count;
  const pxl_register* registers;  // by index
  pxl_register status_byte;
  pxl_register standard_event;
  uint8_t error_available;  // queued errors drive status byte bit 2
  uint16_t version_value;
};

// Message catalog "mcat": the text of a catalog number.
struct sPxlCatalog {
  const char* (*text)(sPxlCatalog*, int32_t number);
};

// ---- status reporter ------------------------------------------------------------------------
struct sPxlReporter;
using pxl_error_notify_fn = void (*)(sPxlReporter*, int16_t standard_number, intptr_t user);

struct sPxlQueueRecord {
  const sPxlAction* action;
  uint16_t code;
  uint16_t text_state;  // 0 none, 1 in one piece, 2 wrapped, 3 did not fit
};

struct sPxlRegisterState {
  uint16_t condition;
  uint16_t ptr;
  uint16_t ntr;
  uint16_t enable;
  uint16_t event;
  pxl_register def;
};

// A notification raised under the reporter's lock, made once the lock is released (the hook may
// take locks of its own that are held by whoever waits for this reporter).
struct sPxlPendingNotify {
  pxl_error_notify_fn fn;
  intptr_t user;
  int16_t number;
};
constexpr int32_t kPxlPendingNotifyMax = 8;

struct sPxlReporter : sPxlReporterBase {
  const char* (*text_of)(sPxlReporter*, int16_t code);       // 11
  int16_t (*standard_number)(sPxlReporter*, int16_t code);   // 12
  int32_t (*is_command_error)(sPxlReporter*, int16_t code);  // 13
  int32_t (*is_control_code)(sPxlReporter*, int16_t code);   // 14
  pxl_status (*read_error_code)(sPxlReporter*, int32_t size, int16_t* number, char* text,
                                int16_t* code);                                            // 15
  pxl_status (*read_error)(sPxlReporter*, int32_t size, int16_t* number, char* text);      // 16
  int32_t (*condition_of)(sPxlReporter*, int16_t code, int32_t* flag);                     // 17
  pxl_status (*set_enable)(sPxlReporter*, pxl_register, uint16_t value);                   // 18
  pxl_status (*get_enable)(sPxlReporter*, pxl_register, uint16_t* value);                  // 19
  pxl_status (*clear_status)(sPxlReporter*);                                               // 20
  pxl_status (*get_condition)(sPxlReporter*, pxl_register, uint16_t* value);               // 21
  pxl_status (*read_event)(sPxlReporter*, pxl_register, uint16_t* value);                  // 22
  pxl_status (*set_ptr)(sPxlReporter*, pxl_register, uint16_t value);                      // 23
  pxl_status (*get_ptr)(sPxlReporter*, pxl_register, uint16_t* value);                     // 24
  pxl_status (*set_ntr)(sPxlReporter*, pxl_register, uint16_t value);                      // 25
  pxl_status (*get_ntr)(sPxlReporter*, pxl_register, uint16_t* value);                     // 26
  pxl_status (*set_component)(sPxlReporter*, const char* name, void* object);              // 27
  void* (*get_component)(sPxlReporter*, const char* name);                                 // 28
  pxl_status (*set_notify)(sPxlReporter*, const char* name, pxl_fn fn, intptr_t user);     // 29
  pxl_fn (*get_notify)(sPxlReporter*, const char* name, intptr_t* user);                   // 30
  pxl_status (*error_count)(sPxlReporter*, int16_t* count);                                // 31
  pxl_status (*save_state)(sPxlReporter*, void* archive, void* archive2, uint32_t flags);  // 32
  pxl_status (*restore_state)(sPxlReporter*, void* archive, uint32_t flags);               // 33
  pxl_reserved_fn reserved34[6];                                                           // 34-39

  pxl_memmgr* memmgr;
  sPxlCatalog* mcat;
  pxl_stream* stream;
  intptr_t notify_user;
  pxl_error_notify_fn errorNotify;
  int16_t write_index;
  int16_t read_index;
  int16_t queue_size;
  char* text_buffer;  // formatting area, then the ring
  char* ring_read;
  char* ring_write;
  char* ring_first;
  char* ring_last;  // last usable byte; the byte after it stays 0
  uint8_t ring_empty;
  sPxlQueueRecord* queue;
  const sPxlReporterConfig* config;
  sPxlRegisterState** registers;
  void* lock;
  int32_t lock_depth;  // this thread's nesting of the lock; guarded by it
  int32_t pending_count;
  sPxlPendingNotify pending[kPxlPendingNotifyMax];
};

sPxlReporter* pxl_create_reporter(pxl_memmgr* memmgr, const sPxlReporterConfig* config);

// Drops the head of the error queue when it is the entry (number, text) another reporter gave;
// true when it did. Any other head stays where it is.
constexpr int32_t kPxlErrorTextMax = 261;
bool pxl_reporter_drop_error_if(sPxlReporter* r, int16_t number, const char* text);

// The reporter code whose queueing action carries `standard_number`, or -78 when none.
int16_t pxl_reporter_code_of_number(const sPxlReporterConfig* config, int16_t standard_number);

// The reporter's lock hooks; a re-entrant lock, so that clear status can read the events.
void* os_createLockingSemaphore(const char* name);
void os_deleteSemaphore(void* lock);
void os_lockSemaphore(void* lock);
void os_unlockSemaphore(void* lock);

// ---- tee reporter ---------------------------------------------------------------------------
struct sPxlTeeReporter : sPxlReporterBase {
  int32_t (*set_slot)(sPxlTeeReporter*, int32_t index, sPxlReporterBase* reporter);  // 11
  pxl_reserved_fn reserved12[8];                                                     // 12-19
  pxl_memmgr* memmgr;
  int32_t slot_count;
  sPxlReporterBase** slots;
};

sPxlTeeReporter* pxl_create_tee_reporter(pxl_memmgr* memmgr, int32_t slot_count);

// ---- this instrument's status model ---------------------------------------------------------
// The configuration of every session's reporter: error table, queue of 30, 80-character
// explanatory texts in a 512-byte ring, and the register tree below.
const sPxlReporterConfig* pxl_standard_reporter_config();

extern const pxl_register PXL_REG_STB;   // 0 status byte (enable: service request enable)
extern const pxl_register PXL_REG_TER;   // 1 trigger event register
extern const pxl_register PXL_REG_UER;   // 2 user event register
extern const pxl_register PXL_REG_3;     // 3 (summary to status byte bit 2)
extern const pxl_register PXL_REG_4;     // 4 (summary to status byte bit 4)
extern const pxl_register PXL_REG_ESR;   // 5 standard event status register
extern const pxl_register PXL_REG_OPER;  // 6 operation status register
extern const pxl_register PXL_REG_ADER;  // 7 acquisition done event register
extern const pxl_register PXL_REG_AER;   // 8 arm event register
extern const pxl_register PXL_REG_9;     // 9
extern const pxl_register PXL_REG_MTER;  // 10 mask test event register
extern const pxl_register PXL_REG_11;    // 11
extern const pxl_register PXL_REG_ATER;  // 12 auto trigger event register
extern const pxl_register PXL_REG_OVLR;  // 13 overload register
