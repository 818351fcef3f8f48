// The debug reporter "scpiDebug": a stream that wraps a session's stream and, while tracing,
// records what is read and written, unit by unit, for the remote debug log.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_base.h"
#include "remote/lang/pxl_stream.h"

struct pxl_memmgr;
struct sPxlReporter;

constexpr int kPxlTraceLineSize = 80;

struct sPxlTraceLine {
  char buffer[kPxlTraceLineSize];
  char* start;
  char* cursor;
  char* last;     // start + 79
  int32_t state;  // 0 empty, 1 partly filled, 2 full
};

struct sPxlLinePair {
  sPxlTraceLine input;
  sPxlTraceLine output;
  char* error_position;  // in the input line, or null
  int16_t error_code;
  uint16_t end_of_message;
};

struct sPxlDisplayTable {
  char** lines;
  int32_t input_line;  // current input line of the program message, -1 none
  int32_t error_line;
  int32_t output_line;
  int32_t next_free;
  int32_t count;  // N
  int32_t size;   // L
};

using pxl_raw_trace_fn = void (*)(pxl_stream* debug, sPxlLinePair* lines, intptr_t user);
using pxl_formatted_trace_fn = void (*)(const char* const* lines, int32_t count, intptr_t user);

enum : int32_t { PXL_TRACE_ON = 0, PXL_TRACE_OFF = 1, PXL_TRACE_RAW = 2 };

struct sPxlDebugState {
  void (*note_error)(pxl_stream*, int16_t code);                                             // 0
  int32_t (*render_input)(pxl_stream*, char* out, int32_t size);                             // 1
  void (*end_of_unit)(pxl_stream*, int32_t end_of_message);                                  // 2
  void (*set_mode)(pxl_stream*, int32_t mode);                                               // 3
  void (*close)(pxl_stream*);                                                                // 4
  pxl_fn (*get_function)(pxl_stream*, const char* name, intptr_t* user);                     // 5
  void* (*get_component)(pxl_stream*, const char* name);                                     // 6
  pxl_status (*register_function)(pxl_stream*, const char* name, pxl_fn fn, intptr_t user);  // 7
  pxl_status (*register_component)(pxl_stream*, const char* name, void* object);             // 8
  pxl_memmgr* memmgr;
  pxl_stream* traced;
  const pxl_stream_ops* traced_ops;  // the traced stream's own table before wrapping
  int16_t block_count;               // -1 when no block read is open
  sPxlReporter* hapreporter;
  int32_t mode;
  sPxlLinePair* lines;
  sPxlDisplayTable* display;
  pxl_raw_trace_fn raw;
  intptr_t raw_user;
  pxl_formatted_trace_fn formatted;
  intptr_t formatted_user;
  // Implementation.
  pxl_stream_ops* private_ops;  // the debug stream's table
  pxl_stream* own_stream;       // the stream object made by the reporter (mode 1)
  int32_t wrapping;
};

// The debug stream (a new stream in wrapping mode 1; otherwise the given stream, changed in
// place), or null.
pxl_stream* pxl_create_debug_reporter(pxl_memmgr* memmgr, pxl_stream* stream, int32_t wrapping,
                                      int32_t line_size, int32_t line_count);

// The debug state behind a debug stream.
inline sPxlDebugState* pxl_debug_state(pxl_stream* debug) {
  return debug ? reinterpret_cast<sPxlDebugState*>(debug->driver) : nullptr;
}
