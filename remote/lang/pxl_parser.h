// The parser component "scpi", the language handle that binds the command tables to it, and
// the records of one parsed program message unit (op-info record, command record).
//
// A session is joined by name:
//   mm = pxl_create_memmgr(0, 0, 0, 0);
//   lang = pxl_create_language(mm, &mainRecord, &commonRecord);
//   eval = se_create(mm, &semevalConfig);            // then "hapreporter", "scpi", "istate"...
//   rep = pxl_create_reporter(mm, pxl_standard_reporter_config());  // then "stream"
//   p = pxl_create_parser(mm, 32768);
//   p->register_component(p, "semeval" | "hapreporter" | "scpiHapreporter" | "inStream" |
//                            "outStream" | "languageHandle" | "scpiDebug", object);
//   p->process(p, &status);  // runs program messages until the input stream reports 262
// Every parsed unit goes to the execute step (DispatchParsedUnit unless the session sets its
// own, which hands the unit to the user-interface thread); replies go to "outStream".
#pragma once

#include <cstddef>
#include <cstdint>

#include "remote/lang/pxl_base.h"
#include "remote/lang/pxl_scan.h"
#include "remote/lang/pxl_tables.h"

struct pxl_memmgr;
struct pxl_stream;
struct sPxlParam;
struct sPxlReporterBase;
struct sPxlReporter;
struct sPxlSemeval;
struct sPxlParser;

// Parser statuses and the control codes that steer it (never reported as errors).
inline constexpr pxl_status PXL_ERR_SYNTAX = -6;
inline constexpr pxl_status PXL_ERR_QUERY_DEADLOCKED = -14;
inline constexpr pxl_status PXL_ERR_QUERY_AFTER_INDEFINITE = -15;
inline constexpr pxl_status PXL_ERR_DOLLAR = -30;
inline constexpr pxl_status PXL_ERR_UNDEFINED_HEADER = -32;
inline constexpr pxl_status PXL_ERR_NO_FORM = -33;
inline constexpr pxl_status PXL_ERR_MISSING_PARAMETER = -37;
inline constexpr pxl_status PXL_ERR_PARAMETER_NOT_ALLOWED = -38;
inline constexpr pxl_status PXL_ERR_BLOCK_LENGTH = -40;
inline constexpr pxl_status PXL_ERR_INVALID_SEPARATOR = -43;
inline constexpr pxl_status PXL_ERR_NUMERIC_NOT_ALLOWED = -46;
inline constexpr pxl_status PXL_ERR_CHARACTER_NOT_ALLOWED = -47;
inline constexpr pxl_status PXL_ERR_STRING_NOT_ALLOWED = -48;
inline constexpr pxl_status PXL_ERR_BLOCK_NOT_ALLOWED = -49;
inline constexpr pxl_status PXL_ERR_EXPRESSION_NOT_ALLOWED = -50;
inline constexpr pxl_status PXL_ERR_GET_NOT_ALLOWED = -54;
inline constexpr pxl_status PXL_ERR_NO_COLLECTOR = PXL_ERR_BAD_CALL;  // -56
inline constexpr pxl_status PXL_ERR_ILLEGAL_VALUE = -57;
inline constexpr pxl_status PXL_ERR_COLLECTOR_BUSY = PXL_ERR_ILLEGAL_VALUE;  // a plain value
                                                                             // while one gathers
inline constexpr pxl_status PXL_CTL_END_RUN = -96;
inline constexpr pxl_status PXL_CTL_RESET_CONTEXT = -97;
inline constexpr pxl_status PXL_CTL_TRIGGER = -98;
inline constexpr pxl_status PXL_CTL_INDEFINITE_SENT = -99;
inline constexpr pxl_status PXL_CTL_EMPTY_UNIT = -100;
inline constexpr pxl_status PXL_CTL_GET = -101;
inline constexpr pxl_status PXL_CTL_ALREADY_REPORTED = -104;
inline constexpr pxl_status PXL_CTL_PENDING = -105;
// From the execute step: the query was not run (nobody reads its reply), so none is formatted.
inline constexpr pxl_status PXL_CTL_QUERY_SKIPPED = -106;

constexpr int kPxlMaxHeaderValues = 9;
constexpr int kPxlMaxPathLevels = 8;

// ---- language handle ------------------------------------------------------------------------
struct sPxlLanguage {
  int32_t (*version)(sPxlLanguage*);                                                      // 0
  void (*destroy)(sPxlLanguage*);                                                         // 1
  pxl_reserved_fn reserved2[4];                                                           // 2-5
  pxl_status (*register_hook)(sPxlLanguage*, int32_t which, const char* name, void* fn);  // 6
  void* (*get_hook)(sPxlLanguage*, int32_t which, const char* name);                      // 7
  pxl_reserved_fn reserved8[8];                                                           // 8-15
  const sCmdLanguage* main;
  const sCmdLanguage* common;  // may be null
  int32_t flag;
  void* owned_block;  // released on destroy when `flag` is set
  pxl_memmgr* memmgr;
  void** main_hooks;  // one per hook name of the main record, or null
  void** common_hooks;
};

// Null when the manager or the main record is missing, a record is not of version 3.xx, or an
// allocation fails.
sPxlLanguage* pxl_create_language(pxl_memmgr* memmgr, const sCmdLanguage* main,
                                  const sCmdLanguage* common);

// ---- parsed unit records --------------------------------------------------------------------
struct sHeaderPathEntry {
  const sCmdNode* node;
  const char* keyword;
};

struct sHeaderContext {
  const sKeywordTable* table;  // level at which a header without leading ":" is looked up
  uint16_t count;              // suffix values collected down to that level
  int16_t values[kPxlMaxHeaderValues];
  int16_t path_depth;  // header-path levels that lead to that level
};

struct sPxlCommand {
  const sFcodeRecord* fcode;  // null: end-of-message processing only
  uint32_t query;
  const int16_t* headerValues;  // in header order
  uint16_t paramCount;          // parameter positions of the matched form
  uint16_t headerCount;         // number of header values
  sPxlParam** params;
  struct sPxlOpInfo* opInfo;
  int16_t* kinds;  // data kind written per position, -1 omitted
};

struct sPxlOpInfo {
  const sCmdNode* node;
  sPxlArena* arena;
  sPxlCommand* command;
  void** outputs;
  pxl_stream* inStream;
  pxl_stream* outStream;
  sPxlReporter* scpiHapreporter;
  sPxlReporterBase* hapreporter;
  sPxlSemeval* semeval;
  void* scum;
  sPxlParser* parser;
  const void* const* descriptor_list;
  int32_t language_flag;
  uint16_t param_cursor;  // next parameter position to fill
  uint8_t query;
  sHeaderPathEntry path[kPxlMaxPathLevels];
  int16_t path_depth;
  // Implementation: where the running parse keeps its state.
  const sCmdLanguage* main_language;
  sPxlLanguage* language;
  pxl_stream* debug;
  uint8_t eom;  // the unit ends the program message
};

using pxl_pmt_notify_fn = pxl_status (*)(sPxlOpInfo*, pxl_status status, intptr_t user);
using pxl_dcas_notify_fn = void (*)(sPxlOpInfo*, intptr_t user);
// The execute step: runs one parsed unit (on the instrument's user-interface thread).
using pxl_execute_fn = pxl_status (*)(sPxlOpInfo*, uint8_t end_of_message);

// Collector: gathers one or more consecutive values of one parameter, for the data kinds its
// descriptor routes to it (hook index and flags). `add` clears `close` to take the next
// comma-separated value as well. Collectors are the language's named hooks.
struct sPxlCollector {
  pxl_status (*begin)(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void* storage);
  pxl_status (*add)(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void* storage,
                    uint8_t* close, const sPxlParam* value);
  pxl_status (*end)(sPxlCollector*, sPxlOpInfo*, const sParamDesc*, void* storage);
  pxl_status (*abort)(sPxlCollector*, sPxlOpInfo*, void* storage, pxl_status status);
};

// ---- one message unit ------------------------------------------------------------------------
// What the parse step of one program message unit works with; filled once per run of the
// command driver. The header path and the unit record carry over from unit to unit, so that a
// header without a leading colon continues from the previous unit of the same message.
struct sPxlUnitContext {
  pxl_stream* in;
  uint8_t converter_flag;  // for the expression and block converters; the driver sets 0
  sHeaderContext* header_path;
  sPxlOpInfo* unit;
  sPxlArena* arena;
  const sKeywordTable* tree_root;    // where a leading colon restarts the header path
  const sKeywordTable* common_root;  // null: the language has no common commands
  int32_t block_arg;                 // for the block converter; the driver sets 0
};

void pxl_init_unit_context(sPxlUnitContext* context, pxl_stream* in, uint8_t converter_flag,
                           sHeaderContext* header_path, sPxlOpInfo* unit, sPxlArena* arena,
                           int32_t block_arg, const sKeywordTable* tree_root,
                           const sKeywordTable* common_root);

// Parses one message unit into the unit record's command. 0: parsed; -100: empty unit; -101: a
// GET stood in its place; otherwise an error or control code. `end_of_message` becomes 1 when the
// unit ended with the message terminator and 0 when it ended with ";"; it is left as it was on
// -101, on control codes, on -12 and -13 and on command errors (whose rest of message the driver
// discards; a GET in hand is pushed back). `collectors` (may be null) receives the collector
// table of the resolved header's language.
pxl_status pxl_parse_unit(sPxlUnitContext* context, uint8_t* end_of_message, pxl_stream* debug,
                          void* const** collectors);

// ---- parser object --------------------------------------------------------------------------
struct sPxlParser {
  int32_t (*version)(sPxlParser*);                                                         // 0
  void (*destroy)(sPxlParser*);                                                            // 1
  pxl_reserved_fn reserved2[4];                                                            // 2-5
  pxl_status (*register_component)(sPxlParser*, const char* name, void* object);           // 6
  void* (*get_component)(sPxlParser*, const char* name);                                   // 7
  pxl_status (*register_notify)(sPxlParser*, const char* name, pxl_fn fn, intptr_t user);  // 8
  pxl_fn (*get_notify)(sPxlParser*, const char* name, intptr_t* user);                     // 9
  pxl_status (*process)(sPxlParser*, int32_t* status);                                     // 10
  pxl_status (*set_buffer_size)(sPxlParser*, uint32_t size);                               // 11
  uint32_t (*get_buffer_size)(sPxlParser*);                                                // 12
  void* (*allocate)(sPxlParser*, uint32_t size);                                           // 13
  pxl_reserved_fn reserved14[8];                                                           // 14-21
  pxl_pmt_notify_fn PMTNotify;
  pxl_dcas_notify_fn DCASNotify;
  pxl_memmgr* memmgr;
  sPxlSemeval* semeval;
  sPxlReporterBase* hapreporter;
  sPxlReporter* scpiHapreporter;
  void* scum;
  pxl_stream* inStream;
  pxl_stream* outStream;
  pxl_stream* scpiDebug;
  sPxlLanguage* languageHandle;
  sPxlOpInfo* opInfo;
  intptr_t pmt_user;
  intptr_t dcas_user;
  uint8_t* buffer;
  uint32_t buffer_size;
  // The execute step; DispatchParsedUnit (on the calling thread) unless a session sets its own.
  pxl_execute_fn execute;
};

sPxlParser* pxl_create_parser(pxl_memmgr* memmgr, uint32_t buffer_size);
void pxl_set_execute_step(sPxlParser* parser, pxl_execute_fn execute);

// The parser's "process" operation: runs program messages until the input stream closes.
pxl_status pxl_process(sPxlParser* parser, int32_t* status);

// Runs one parsed unit on the calling thread: lays out a query's output table and calls the
// evaluator; -104 and -105 count as success.
pxl_status DispatchParsedUnit(sPxlOpInfo* op, uint8_t end_of_message);

// Table walking shared with the response-header builder and the header listing: the pointer to
// use for a table pointer taken from a record (through the record's translation hook).
const sKeywordTable* pxl_translate_table(const sCmdLanguage* language, const sKeywordTable* t);
