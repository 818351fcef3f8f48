// The stream interface: how every component of the command language reads program messages
// and writes responses, whatever carries them (GPIB bus, LAN connection, a string in memory,
// or the debug reporter wrapping one of these).
#pragma once

#include <cstdint>

#include "remote/lang/pxl_base.h"

struct pxl_memmgr;
struct pxl_stream;

// Codes exchanged through getChar, ungetChar and putChar: 0-255 are data bytes.
using pxl_code = uint16_t;
inline constexpr pxl_code PXL_CODE_END = 256;     // the byte before was the last of the message
inline constexpr pxl_code PXL_CODE_NL_END = 257;  // line feed carrying END
inline constexpr pxl_code PXL_CODE_GET = 258;     // group execute trigger
inline constexpr pxl_code PXL_CODE_DCAS = 259;    // device clear occurred
inline constexpr pxl_code PXL_CODE_QUERY_UNTERMINATED = 260;  // bus condition: query unterminated
inline constexpr pxl_code PXL_CODE_QUERY_INTERRUPTED = 261;   // bus condition: query interrupted
inline constexpr pxl_code PXL_CODE_EOF =
    262;  // no more input (end of buffer, end-of-input, disconnect)
// On output any code of 256 or more ends the response message; the parser ends its responses
// with 266 (newline with END: its low byte is the newline a byte-wide sink keeps).
inline bool pxl_code_is_end(pxl_code c) { return c >= PXL_CODE_END; }

// Control requests (operation slot 10).
enum pxl_ioc : int32_t {
  ioc_clear_input = 0,
  ioc_clear_output = 1,
  ioc_return_to_local = 2,
  ioc_set_address = 3,
  ioc_set_input_dwell = 4,
  ioc_set_output_dwell = 5,
  ioc_release_error = 6,
  ioc_eom_parsed = 7,
  ioc_valid_query = 8,
  ioc_mepe_off = 9,
  ioc_eof_terminate = 10,  // a blocked or later read returns 262
  ioc_set_userptr = 11,
  ioc_reset_driver = 12,
  ioc_telnet_prompt = 13,
  ioc_telnet_echo_mode = 14,
  ioc_device_clear = 15,
  ioc_flush_output = 16,
};

// Status requests (operation slot 11).
enum pxl_ios : int32_t {
  ios_inbuff_count = 0,
  ios_get_input_dwell = 1,
  ios_get_output_dwell = 2,
  ios_get_address = 3,
  ios_address_status = 4,
  ios_connection_type = 5,
  ios_get_userptr = 6,
  ios_driver_status = 7,
  ios_hostname = 8,
  ios_ipaddr = 9,
  ios_sockets_portno = 10,
  ios_telnet_prompt = 11,
  ios_telnet_echo_mode = 12,
};

// A control or status request: the code and one word (a number or a pointer).
struct pxl_io_request {
  int32_t code;
  intptr_t argument;
};

using pxl_get_char_fn = pxl_code (*)(pxl_stream*);
using pxl_put_call_fn = int32_t (*)(intptr_t user);

// The 17 operations of a stream, in slot order. Statuses are 0 for success or a negative
// driver code; every operation takes the stream as its first argument.
struct pxl_stream_ops {
  pxl_stream* (*open)(pxl_memmgr*);                                 // 0: creation entry or null
  int32_t (*close)(pxl_stream*);                                    // 1
  pxl_code (*getChar)(pxl_stream*);                                 // 2
  int32_t (*ungetChar)(pxl_stream*);                                // 3
  int32_t (*getBlock)(pxl_stream*, uint8_t* dest, int32_t n);       // 4: count read
  int32_t (*putChar)(pxl_stream*, pxl_code code);                   // 5
  int32_t (*putBlock)(pxl_stream*, const uint8_t* src, int32_t n);  // 6
  int32_t (*putBlockUnbuff)(pxl_stream*, const uint8_t* src, int32_t n);  // 7
  int32_t (*putCall)(pxl_stream*, pxl_put_call_fn fn, intptr_t user);     // 8
  int32_t (*putWait)(pxl_stream*);                                        // 9
  int32_t (*control)(pxl_stream*, pxl_io_request* request);               // 10
  intptr_t (*status)(pxl_stream*, pxl_io_request* request);               // 11: the requested value
  int32_t (*spollSet)(pxl_stream*, uint8_t bits);                         // 12
  int32_t (*spollClear)(pxl_stream*, uint8_t bits);                       // 13
  int32_t (*spollRead)(pxl_stream*);                                      // 14: the status byte
  int32_t (*spollEnSet)(pxl_stream*, uint8_t mask);                       // 15
  int32_t (*spollEnRead)(pxl_stream*);                                    // 16: the enable mask
};

// The words every stream begins with. A driver's own state follows them (derive from this).
struct pxl_stream {
  pxl_get_char_fn getChar;  // the same routine as ops->getChar: one indirection per char
  const pxl_stream_ops* ops;
  uintptr_t driver;  // 0 in the string stream; the debug reporter keeps its state here
};

// Bus and network drivers continue with named registration: "hapreporter" as handle;
// "DCASNotify", "ErrorNotify", "SRQCNotify" as functions.
struct pxl_driver_stream : pxl_stream {
  int32_t (*registerHandle)(pxl_driver_stream*, const char* name, void* value);
  void* (*getHandle)(pxl_driver_stream*, const char* name);
  int32_t (*registerFunction)(pxl_driver_stream*, const char* name, pxl_fn fn, intptr_t user);
  pxl_fn (*getFunction)(pxl_driver_stream*, const char* name, intptr_t* user);
};

// Convenience calls through the table.
inline pxl_code pxl_get_char(pxl_stream* s) { return s->getChar(s); }
inline int32_t pxl_unget_char(pxl_stream* s) { return s->ops->ungetChar(s); }
inline int32_t pxl_put_char(pxl_stream* s, pxl_code c) { return s->ops->putChar(s, c); }
inline int32_t pxl_put_block(pxl_stream* s, const void* src, int32_t n) {
  return s->ops->putBlock(s, static_cast<const uint8_t*>(src), n);
}
inline int32_t pxl_stream_control(pxl_stream* s, int32_t code, intptr_t argument = 0) {
  pxl_io_request r{code, argument};
  return s->ops->control(s, &r);
}
inline intptr_t pxl_stream_status(pxl_stream* s, int32_t code, intptr_t argument = 0) {
  pxl_io_request r{code, argument};
  return s->ops->status(s, &r);
}

// ---------------------------------------------------------------------------------------------
// The string stream "strdrv": reads a program message from a character buffer and writes the
// response into another; the internal session executes remote commands through it.

struct strdrv_stream;

struct strdrv_stream : pxl_stream {
  const uint8_t* in_cursor;  // next input unit (bytes; two per unit in 16-bit mode)
  int32_t in_left;           // input units not yet read
  uint8_t* out_cursor;       // where the next output unit goes
  int32_t out_capacity;      // size - 1 units
  int32_t out_count;         // units written since the output buffer was set
  pxl_memmgr* memmgr;
  int32_t wide;      // 0: 8-bit units, 1: 16-bit units
  int32_t last_get;  // what the last getChar did: 0 nothing to push back, 1 a unit, 2 262
  // The string stream's own operations, in their order.
  int32_t (*output_count)(strdrv_stream*);
  void (*set_output_buffer)(strdrv_stream*, char* buffer, int32_t size);
  void (*set_input_text)(strdrv_stream*, const char* text);
  void (*set_input_buffer)(strdrv_stream*, const char* buffer, int32_t length);
  void (*set_output_buffer_w)(strdrv_stream*, uint16_t* buffer, int32_t size);
  void (*set_input_text_w)(strdrv_stream*, const uint16_t* text);
  void (*set_input_buffer_w)(strdrv_stream*, const uint16_t* buffer, int32_t length);
};

// A new, empty string stream (no input, no output buffer, 8-bit), or null.
strdrv_stream* strdrv_open(pxl_memmgr* memmgr);

// The same operations as free functions.
int32_t strdrv_output_count(strdrv_stream* s);
void strdrv_set_output_buffer(strdrv_stream* s, char* buffer, int32_t size);
void strdrv_set_input_text(strdrv_stream* s, const char* text);
void strdrv_set_input_buffer(strdrv_stream* s, const char* buffer, int32_t length);
void strdrv_set_output_buffer_w(strdrv_stream* s, uint16_t* buffer, int32_t size);
void strdrv_set_input_text_w(strdrv_stream* s, const uint16_t* text);
void strdrv_set_input_buffer_w(strdrv_stream* s, const uint16_t* buffer, int32_t length);
