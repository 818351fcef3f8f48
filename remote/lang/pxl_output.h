// Response output: the formatting step that writes a query's response items onto the output
// stream, the library's output functions and the header help queries.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_base.h"
#include "remote/lang/pxl_tables.h"

struct pxl_stream;
struct sPxlOpInfo;

// The code that ends a response message on the output stream (newline with END; its low byte
// is the newline a string stream keeps).
constexpr uint16_t kPxlResponseEnd = 266;

// Release call queued after data that must stay valid until the stream has sent it.
using pxl_release_fn = int32_t (*)(intptr_t user);

// Output area of the application block replies (raw text, definite block).
struct sPxlAppBlockReply {
  uint8_t text;  // 1: data written without a block header
  uint8_t has_data;
  uint32_t header_length;
  const char* header;
  uint32_t data_length;
  const uint8_t* data;
  pxl_release_fn release;  // frees the handler's block once the data has gone; or null
  intptr_t release_user;
};

// Output area of the streamed block reply (waveform data and the like).
using pxl_producer_fn = int32_t (*)(uint8_t** cursor, uint32_t room, int32_t separator,
                                    int32_t text_type);
struct sStreamedBlockReply {
  uint8_t ascii;
  uint8_t hasData;
  uint32_t headerLength;
  const char* header;
  uint32_t totalBytes;
  uint8_t* stagingBuffer;
  uint8_t startGiven;
  uint32_t first;
  uint32_t count;
  pxl_producer_fn producer;
  uint32_t textRoom;  // room of an ASCii chunk (131072, or 262144 in the deep mode)
};

// Output area of the header help queries. For the listing, `text` is the comma-separated list
// of headers to leave out (":ACQ:ALLOWMAXSR" names a path from the root and what lies below it,
// "TESTLIMITS" a keyword at any level). For the syntax description, `text` is the requested
// header, optionally followed by ";" and rows "<header><<keyword>|<keyword>...>" separated by
// ",", naming keywords the model lacks for that header (an empty row header: every header).
struct sPxlHelpReply {
  uint32_t header_length;
  const char* header;
  const char* family;  // "VANTOR" selects this instrument's main tree
  const char* text;
  pxl_release_fn release;  // frees the handler's text once the reply has gone; or null
  intptr_t release_user;
};

// Response hook of a descriptor whose hook flag is set.
struct sPxlResponseHook {
  pxl_status (*begin)(sPxlResponseHook*, sPxlOpInfo*, const sResponseDesc*, void* area);
  pxl_status (*next)(sPxlResponseHook*, sPxlOpInfo*, const sResponseDesc*, void* area);
  pxl_status (*end)(sPxlResponseHook*, sPxlOpInfo*, const sResponseDesc*, void* area);
  pxl_status (*abort)(sPxlResponseHook*, sPxlOpInfo*, void* area, pxl_status status);
};

// Bytes every output area gets at least, whatever its descriptor says.
constexpr uint16_t kPxlOutputAreaMin = 96;

// The formatting step: 0, -99 after an indefinite block, or the first failing status.
pxl_status pxl_write_response(pxl_stream* out, const sResponseDesc* list, sPxlOpInfo* op,
                              void* const* hooks);

#define PXL_OUTPUT(name) \
  pxl_status name(pxl_stream* out, void* area, intptr_t arg1, sPxlOpInfo* op, intptr_t arg2)

PXL_OUTPUT(pxl_out_text);
PXL_OUTPUT(pxl_out_text_ptr);  // area holds the text pointer itself
PXL_OUTPUT(pxl_out_quoted);
PXL_OUTPUT(pxl_out_quoted_ptr);
PXL_OUTPUT(pxl_out_int32);
PXL_OUTPUT(pxl_out_uint32);
PXL_OUTPUT(pxl_out_int16);
PXL_OUTPUT(pxl_out_uint16);
PXL_OUTPUT(pxl_out_int8);
PXL_OUTPUT(pxl_out_uint8);
PXL_OUTPUT(pxl_out_int32_nr1);
PXL_OUTPUT(pxl_out_uint32_nr1);
PXL_OUTPUT(pxl_out_int16_nr1);
PXL_OUTPUT(pxl_out_uint16_nr1);
PXL_OUTPUT(pxl_out_int8_nr1);
PXL_OUTPUT(pxl_out_uint8_nr1);
PXL_OUTPUT(pxl_out_int32_nr3);
PXL_OUTPUT(pxl_out_uint32_nr3);
PXL_OUTPUT(pxl_out_int16_nr3);
PXL_OUTPUT(pxl_out_uint16_nr3);
PXL_OUTPUT(pxl_out_int8_nr3);
PXL_OUTPUT(pxl_out_uint8_nr3);
PXL_OUTPUT(pxl_out_int32_ptr);  // area holds a pointer to the value
PXL_OUTPUT(pxl_out_uint32_ptr);
PXL_OUTPUT(pxl_out_int16_ptr);
PXL_OUTPUT(pxl_out_uint16_ptr);
PXL_OUTPUT(pxl_out_block);
PXL_OUTPUT(pxl_out_block_ptr);
PXL_OUTPUT(pxl_out_block_unbuffered);
PXL_OUTPUT(pxl_out_block_unbuffered_ptr);
PXL_OUTPUT(pxl_out_indefinite);
PXL_OUTPUT(pxl_out_indefinite_ptr);
PXL_OUTPUT(pxl_out_app_raw);
PXL_OUTPUT(pxl_out_app_block);
PXL_OUTPUT(pxl_out_app_block_wait);  // area holds a pointer to the reply
PXL_OUTPUT(pxl_out_streamed);
PXL_OUTPUT(pxl_out_header_list);
PXL_OUTPUT(pxl_out_syntax);

// Helpers shared with the reply builders: NR1 and NR3 texts and a definite block header.
// `out` of pxl_format_nr1 holds kPxlNr1Size characters.
constexpr int kPxlNr1Size = 24;
int pxl_format_nr1(int64_t v, char* out);
pxl_status pxl_block_header(uint64_t length, char* out, int* n);

// Family text that selects this instrument's main tree in the help queries.
constexpr const char kPxlHelpFamily[] = "VANTOR";
