// Formats of the constant tables that describe one instrument's command language: the keyword
// tree, parameter and response descriptors, keyword and suffix lists and the function-code
// records that tie a header to its command and query stubs. The library walks them read-only.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_base.h"

struct pxl_stream;
struct sCmdNode;
struct sPxlOpInfo;
struct sPxlCommand;
struct sPxlParam;
struct sParamDesc;
struct sToken;

// Keyword text: the short form in capitals, NUL, the rest of the long form, NUL ("ACQ\0UIRE").
struct sKeywordEntry {
  const sCmdNode* node;
  const char* keyword;
};

struct sKeywordTable {
  uint16_t number;  // unique across the table set
  uint16_t count;
  int16_t default_index;         // entry taken when a header does not name this level, or -1
  int16_t reserved;              // always -1
  const sKeywordEntry* entries;  // sorted under pxl_keyword_compare
};

struct sFcodeRecord;

struct sCmdSyntax {
  uint16_t command_present;
  const sParamDesc* const* command_params;  // null-terminated; null: no parameters
  uint16_t query_present;
  const sParamDesc* const* query_params;
  const struct sResponseDesc* responses;  // ended by a null function; null: no query
};

struct sCmdNode {
  const sKeywordTable* children;          // null for a leaf
  const sCmdSyntax* syntax;               // never null
  int16_t word;                           // header value contributed, or -1
  const sFcodeRecord* const* fcode_cell;  // cell holding the function-code record, or null
  const sCmdNode* base;                   // first member of a generated family, or null
  int16_t reserved;
};

// Data kinds of parameters, in the order of a descriptor's conversion table.
inline constexpr int16_t PXL_DATA_DECIMAL = 0;
inline constexpr int16_t PXL_DATA_STRING = 1;
inline constexpr int16_t PXL_DATA_CHARACTER = 2;
inline constexpr int16_t PXL_DATA_BLOCK = 3;
inline constexpr int16_t PXL_DATA_NONDECIMAL = 4;
inline constexpr int16_t PXL_DATA_EXPRESSION = 5;
inline constexpr int16_t PXL_DATA_OMITTED = -1;
constexpr int kPxlDataKinds = 6;

// A conversion checks one parameter token and writes its value record at `storage`.
// The op-info record gives the input stream and the arena (blocks, expressions, texts).
using pxl_convert_fn = pxl_status (*)(const sToken* token, sPxlOpInfo* op, void* storage,
                                      const sParamDesc* desc);

struct sSuffixEntry {
  const char* text;  // reversed ("SU" for US); header entry: null or default suffix text
  const void* unit;  // unit conversion reference, or null
  int16_t exponent;  // power of ten; header: 126/127 codes; -128: any multiplier prefix
};

// A suffix list: its header entry, then the accepted suffixes, ended by a null text.
using sSuffixList = sSuffixEntry;

struct sKeywordList {
  const char* const* keywords;  // null-terminated, keyword text form
  const int16_t* values;
};

struct sParamDesc {
  uint16_t storage_size;
  uint16_t optional;
  int16_t hook_index;  // named hook post-processing this parameter, or -1
  int32_t reserved;
  const sSuffixEntry* suffixes;       // header entry first, ended by a null text; or null
  const sKeywordList* keywords;       // or null
  const pxl_convert_fn* conversions;  // six, by data kind; null: kind not accepted
  const uint8_t* hook_flags;          // six, by data kind; or null
};

// Output function: formats one response item from its output area onto the stream.
using pxl_output_fn = pxl_status (*)(pxl_stream* out, void* area, intptr_t arg1, sPxlOpInfo* op,
                                     intptr_t arg2);

struct sResponseDesc {
  pxl_output_fn output;  // null ends the list
  uint16_t size;
  intptr_t arg1;
  intptr_t arg2;
  int16_t hook_index;
  int32_t reserved;
  uint8_t hook_flag;
};

// Stub of a direct-call entry: status in the low 16 bits.
using pxl_stub_fn = int32_t (*)(void* istate, void** components, sPxlCommand* command,
                                void** outputs);
// Function of a kind-4 entry.
using pxl_direct_fn = int32_t (*)(const int16_t* header_values, void* first_output,
                                  void* after_params);

struct sSemanticDesc;

inline constexpr uint32_t PXL_ENTRY_SEMANTIC = 0;
inline constexpr uint32_t PXL_ENTRY_STUB = 1;
inline constexpr uint32_t PXL_ENTRY_READBACK = 3;
inline constexpr uint32_t PXL_ENTRY_DIRECT = 4;

struct sFcodeEntry {
  uint32_t kind;                  // low four bits select how the evaluator runs the entry
  pxl_stub_fn stub;               // kind 1
  pxl_direct_fn direct;           // kind 4
  const sSemanticDesc* semantic;  // kinds 0 and 3
  uint32_t lock_id;
};

struct sFcodeRecord {
  const sFcodeEntry* command;  // null: no command form
  const sFcodeEntry* query;    // null: no query form
  uint32_t code;
};

// Pointer-translation hook: slot 9 maps a table pointer to the pointer to use.
struct sPxlTranslationHook {
  pxl_reserved_fn reserved[9];
  pxl_status (*translate)(sPxlTranslationHook*, const void* pointer, uint16_t word,
                          const void** out);
};

struct sCmdLanguage {
  int32_t (*version)(const sCmdLanguage*);
  pxl_status (*destroy)(const sCmdLanguage*);  // refuses: the record is static
  pxl_fn unused[16];
  const sKeywordTable* root;
  uint16_t hook_count;
  const char* const* hook_names;
  const void* const* param_desc_list;  // null-terminated; kept in the op-info record
  int32_t reserved;
  sPxlTranslationHook* translation;
  uint16_t table_number_end;
  uint32_t version_value;  // version times 100
  uint32_t generator_value;
};

// Keyword comparison: <0 when the stored keyword sorts before the mnemonic, 0 when the mnemonic
// is its short form or its complete long form, >0 otherwise.
int pxl_keyword_compare(const char* mnemonic, int length, const char* keyword);
// Binary search of one table; the entry, or null.
const sKeywordEntry* pxl_find_keyword(const sKeywordTable* table, const char* mnemonic, int length);

// Helpers for records: version slot reading the record's own field and the static destroy.
int32_t pxl_language_version(const sCmdLanguage* l);
pxl_status pxl_static_destroy(const sCmdLanguage*);
