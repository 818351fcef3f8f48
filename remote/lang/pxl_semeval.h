// The semantic evaluator "semeval": runs a parsed unit's command or query entry and, at the
// end of a program message, the coupling groups and the language's end-of-message hook.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_base.h"
#include "remote/lang/pxl_tables.h"

struct pxl_memmgr;
struct sPxlCommand;
struct sPxlSemeval;

// Evaluator statuses.
inline constexpr pxl_status PXL_ERR_READBACK_TYPE = -10;
inline constexpr pxl_status PXL_ERR_SUFFIX_REFUSED = -59;
inline constexpr pxl_status PXL_ERR_INVALID_ARGUMENT = -78;

// Function-code table: a chain of nodes covering consecutive codes.
struct sFcodeTableNode {
  uint32_t first;
  uint32_t count;
  const char* const* names;  // or null
  const sFcodeRecord* const* records;
  const sFcodeTableNode* next;
};

// Function-code translation object: slot 9 maps a record to another.
struct sPxlFcodeTranslation {
  pxl_reserved_fn reserved[9];
  const sFcodeRecord* (*translate)(sPxlFcodeTranslation*, const sFcodeRecord*);
};

using pxl_group_fn = int32_t (*)(void* istate, void** components, void*, void*);

struct sSemevalConfig {
  int32_t (*version)(const sSemevalConfig*);
  pxl_status (*destroy)(const sSemevalConfig*);  // refuses: static record
  sPxlFcodeTranslation* translation;
  const sFcodeTableNode* fcodes;
  uint16_t self_index, istate_index, rlock_index, memmgr_index, reporter_index, debug_index;
  pxl_group_fn end_of_message;  // or null
  const char* const* component_names;
  uint16_t component_count;
  uint16_t version_value;
};

// The standard component list: "", "istate", "rlock", "memmgr", "hapreporter", "scpiDebug",
// "scpi" (the stub reaches the parser at index 6).
extern const char* const kPxlSemevalComponentNames[7];
constexpr int kPxlComponentScpi = 6;

// ---- semantic descriptors (entry kinds 0 and 3) ---------------------------------------------
// Instrument-state component "istate": slot 12 finds the element a semantic parameter names.
struct sPxlInstrumentState {
  pxl_reserved_fn reserved[12];
  int32_t (*element)(sPxlInstrumentState*, const void* reference, const int16_t* header_values);
};

struct sSemanticCall;
using pxl_type_fn = pxl_status (*)(sSemanticCall*);
using pxl_readback_fn = pxl_status (*)(sSemanticCall*, uint32_t type, void* output);

struct sSemanticTypeRecord {
  pxl_type_fn fn;
  intptr_t argument;
  const uint32_t* flags;  // bits 0-2 become the call's booleans; null: the first two are true
  uint8_t option;
};

struct sSemanticParamDesc {
  const void* element;                   // instrument-state element reference
  const sSemanticTypeRecord* types[14];  // by value class 1-13 (index 0 unused)
  pxl_readback_fn readback;              // kind-3 queries
};

struct sSemanticDesc {
  const pxl_group_fn* groups;  // null-terminated coupling groups
  int32_t (*apply)(void* istate, void** components, sPxlCommand*, void*);
  uint16_t param_count;
  const sSemanticParamDesc* const* params;
};

struct sSemanticCall {
  sPxlSemeval* evaluator;
  void* istate;
  void* reporter;
  sPxlCommand* command;
  const void* param;  // the parameter's value record
  const sSemanticParamDesc* desc;
  const sSemanticTypeRecord* type;
  const int16_t* header_values;
  int32_t element;
  uint16_t extra;  // types 3 and 8: the u16 after the type
  bool flag0, flag1, flag2;
  uint8_t scratch[64];
};

// ---- coupling -------------------------------------------------------------------------------
constexpr int kPxlCouplingQueues = 10;
constexpr int kPxlCouplingEntries = 20;
constexpr int kPxlBumpFlags = 100;

struct sCouplingQueue {
  pxl_group_fn group;
  uint16_t count;
  const sFcodeRecord** entries;
};

struct sBumpFlag {
  const sFcodeRecord* record;
  uint32_t queue_set;
  uint8_t value;
};

struct sPxlCoupling {
  uint8_t overflow;
  uint16_t flags_in_use;
  uint16_t max_queues;
  uint16_t max_entries;
  uint16_t queues_in_use;
  uint16_t max_flags;
  sCouplingQueue* queues;
  sBumpFlag* flags;
  sPxlSemeval* owner;
  pxl_memmgr* memmgr;
};

// ---- evaluator ------------------------------------------------------------------------------
using pxl_verbose_fn = void (*)(void* context, const char* format, ...);
using pxl_start_fn = void (*)(void* context, sPxlSemeval*, const sFcodeRecord*, int mode,
                              uint8_t eom, uint8_t query);
using pxl_end_fn = void (*)(void* context, sPxlSemeval*, const sFcodeRecord*, int mode, uint8_t eom,
                            uint8_t query, pxl_status status);

struct sPxlSemeval {
  int32_t (*version)(sPxlSemeval*);  // 0
  void (*destroy)(sPxlSemeval*);     // 1
  pxl_reserved_fn reserved2[4];      // 2-5
  pxl_status (*evaluateAll)(sPxlSemeval*, sPxlCommand*, void** outputs, intptr_t user,
                            uint8_t end_of_message);                                 // 6
  pxl_status (*evaluateSome)(sPxlSemeval*, sPxlCommand*);                            // 7
  pxl_status (*set_component)(sPxlSemeval*, const char* name, void* object);         // 8
  pxl_status (*lock_entry)(sPxlSemeval*, const sFcodeRecord*, uint8_t query);        // 9
  pxl_status (*unlock_entry)(sPxlSemeval*, const sFcodeRecord*, uint8_t query);      // 10
  pxl_status (*forward)(sPxlSemeval*, intptr_t a, intptr_t b);                       // 11
  pxl_status (*get_component)(sPxlSemeval*, const char* name, void** out);           // 12
  pxl_status (*set_bump)(sPxlSemeval*, const sFcodeRecord*);                         // 13
  pxl_status (*clear_bump)(sPxlSemeval*, const sFcodeRecord*);                       // 14
  int32_t (*query_bump)(sPxlSemeval*, const sFcodeRecord*, pxl_status* status);      // 15
  void (*set_option)(sPxlSemeval*, uint8_t value);                                   // 16
  uint32_t (*fcode_of)(sPxlSemeval*, const sFcodeRecord*);                           // 17
  pxl_status (*apply_list)(sPxlSemeval*, const sFcodeRecord* const* list);           // 18
  int32_t (*is_known)(sPxlSemeval*, const sFcodeRecord*);                            // 19
  pxl_reserved_fn reserved20[6];                                                     // 20-25
  pxl_status (*set_hook)(sPxlSemeval*, const char* name, pxl_fn fn, void* context);  // 26
  pxl_fn (*get_hook)(sPxlSemeval*, const char* name, void** context);                // 27
  const char* (*name_of)(sPxlSemeval*, const sFcodeRecord*);                         // 28
  const sFcodeRecord* (*record_of)(sPxlSemeval*, const char* name);                  // 29

  void** components;
  void** istate;
  void** rlock;
  void** memmgr_slot;
  void** hapreporter;
  void** scpiDebug;
  sPxlCoupling* coupling;
  const sFcodeRecord* const* group_entries;  // view of the running coupling group
  uint16_t group_count;
  uint8_t group_bumped;
  intptr_t user;
  uint8_t option;
  const sSemevalConfig* config;
  pxl_verbose_fn verbose;
  void* verbose_context;
  pxl_start_fn start;
  void* start_context;
  pxl_end_fn end;
  void* end_context;
};

sPxlSemeval* se_create(pxl_memmgr* memmgr, const sSemevalConfig* config);

// Resource lock "rlock": slots 13 (acquire) and 14 (release) by lock id.
struct sPxlResourceLock {
  pxl_reserved_fn reserved[13];
  pxl_status (*acquire)(sPxlResourceLock*, uint32_t id);
  pxl_status (*release)(sPxlResourceLock*, uint32_t id);
};
