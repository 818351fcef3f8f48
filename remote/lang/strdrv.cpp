/*
 * Presents memory buffers as a stream: input units come from one buffer of the caller, output
 * units go to another that is kept NUL-terminated. A unit is 8 or 16 bits wide; the setters choose
 * the width, load_unit and store_unit hide it, and one flag covers both directions, so input and
 * output have to be set with the same width. Lengths and counts are in units, not bytes. Output
 * beyond the buffer is dropped without an error.
 */
#include <cstring>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_stream.h"

namespace {

// What the last read delivered; sd_unget_char steps back after kGotUnit alone.
enum : int32_t { kNoGet = 0, kGotUnit = 1, kGotEof = 2 };

strdrv_stream* StrdrvSelf(pxl_stream* s) { return static_cast<strdrv_stream*>(s); }
int32_t unit_size(const strdrv_stream* s) { return s->wide ? 2 : 1; }

uint16_t load_unit(const strdrv_stream* s, const uint8_t* p) {
  if (!s->wide) return *p;
  // Copied bytewise, since a uint8_t pointer promises no alignment for a 16-bit read; the unit is
  // in the machine's own byte order.
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

void store_unit(strdrv_stream* s, uint8_t* p, uint16_t v) {
  if (!s->wide) {
    *p = static_cast<uint8_t>(v);
  } else {
    std::memcpy(p, &v, 2);
  }
}

pxl_code sd_get_char(pxl_stream* ps) {
  strdrv_stream* s = StrdrvSelf(ps);
  // End of input leaves the cursor alone, so further reads give PXL_CODE_EOF again until new input
  // is set.
  if (s->in_left <= 0 || !s->in_cursor) {
    s->last_get = kGotEof;
    return PXL_CODE_EOF;
  }
  uint16_t u = load_unit(s, s->in_cursor);
  s->in_cursor += unit_size(s);
  --s->in_left;
  s->last_get = kGotUnit;
  return u;
}

int32_t sd_unget_char(pxl_stream* ps) {
  strdrv_stream* s = StrdrvSelf(ps);
  // Only the unit delivered last can be pushed back, and only once; after 262 the cursor
  // stays so that 262 comes again.
  if (s->last_get == kGotUnit) {
    s->in_cursor -= unit_size(s);
    ++s->in_left;
  }
  s->last_get = kNoGet;
  return 0;
}

// Reads up to n units and returns how many it stored. Wide input 65, 66, 262 with n = 8 is cut to
// 3 units, stores 2 and leaves 262 for the next sd_get_char. Nothing read here can be pushed back.
int32_t sd_get_block(pxl_stream* ps, uint8_t* dest, int32_t n) {
  strdrv_stream* s = StrdrvSelf(ps);
  if (n <= 0 || !s->in_cursor) return 0;
  if (n > s->in_left) n = s->in_left;
  int32_t i = 0;
  for (; i < n; ++i) {
    uint16_t u = load_unit(s, s->in_cursor);
    if (u > 255) break;  // a bus code (END, device clear...) is no data byte
    dest[i] = static_cast<uint8_t>(u);
    s->in_cursor += unit_size(s);
  }
  s->in_left -= i;
  s->last_get = kNoGet;
  return i;
}

// A full or missing output drops the unit and still returns 0. The terminator written after each
// unit is overwritten by the next one.
int32_t sd_put_char(pxl_stream* ps, pxl_code code) {
  strdrv_stream* s = StrdrvSelf(ps);
  if (!s->out_cursor || s->out_count >= s->out_capacity) return 0;
  store_unit(s, s->out_cursor, s->wide ? code : static_cast<uint8_t>(code));
  s->out_cursor += unit_size(s);
  store_unit(s, s->out_cursor, 0);
  ++s->out_count;
  return 0;
}

int32_t sd_put_block(pxl_stream* ps, const uint8_t* src, int32_t n) {
  strdrv_stream* s = StrdrvSelf(ps);
  if (!s->out_cursor || n <= 0) return 0;
  // With capacity 3 and 1 unit already written, a block of 5 is cut to 2.
  int32_t room = s->out_capacity - s->out_count;
  if (room <= 0) return 0;
  if (n > room) n = room;
  for (int32_t i = 0; i < n; ++i) {
    store_unit(s, s->out_cursor, src[i]);
    s->out_cursor += unit_size(s);
  }
  store_unit(s, s->out_cursor, 0);
  s->out_count += n;
  return 0;
}

int32_t sd_put_call(pxl_stream*, pxl_put_call_fn fn, intptr_t user) { return fn ? fn(user) : 0; }
int32_t sd_nothing(pxl_stream*) { return 0; }
int32_t sd_nothing_bits(pxl_stream*, uint8_t) { return 0; }
int32_t sd_control(pxl_stream*, pxl_io_request*) { return 0; }
intptr_t sd_status(pxl_stream*, pxl_io_request*) { return 0; }

// Frees the record only; both buffers stay with the caller.
int32_t sd_close(pxl_stream* ps) {
  strdrv_stream* s = StrdrvSelf(ps);
  pxl_free(s->memmgr, s);
  return 0;
}

pxl_stream* sd_open(pxl_memmgr* m) { return strdrv_open(m); }

// Filled by position, so the order has to follow the members of pxl_stream_ops. sd_put_block
// stands twice because memory output makes no difference between buffered and unbuffered blocks.
const pxl_stream_ops kStringStreamOps = {
    sd_open,         sd_close,        sd_get_char, sd_unget_char,   sd_get_block, sd_put_char,
    sd_put_block,    sd_put_block,    sd_put_call, sd_nothing,      sd_control,   sd_status,
    sd_nothing_bits, sd_nothing_bits, sd_nothing,  sd_nothing_bits, sd_nothing,
};

void set_output(strdrv_stream* s, uint8_t* buffer, int32_t size, int32_t wide) {
  s->wide = wide;
  s->out_count = 0;
  if (!buffer || size <= 0) {
    s->out_cursor = nullptr;
    s->out_capacity = 0;
    return;
  }
  s->out_cursor = buffer;
  // One unit is kept back for the terminator: size 4 takes 3 units, size 1 takes none.
  s->out_capacity = size - 1;
  store_unit(s, buffer, 0);  // an empty response is an empty text
}

void set_input(strdrv_stream* s, const uint8_t* buffer, int32_t length, int32_t wide) {
  s->wide = wide;
  s->in_cursor = buffer;
  s->in_left = buffer && length > 0 ? length : 0;
  s->last_get = kNoGet;
}

}  // namespace

int32_t strdrv_output_count(strdrv_stream* s) { return s->out_count; }

void strdrv_set_output_buffer(strdrv_stream* s, char* buffer, int32_t size) {
  set_output(s, reinterpret_cast<uint8_t*>(buffer), size, 0);
}
// The text ends at its first NUL; data that contains NULs needs strdrv_set_input_buffer.
void strdrv_set_input_text(strdrv_stream* s, const char* text) {
  set_input(s, reinterpret_cast<const uint8_t*>(text),
            text ? static_cast<int32_t>(std::strlen(text)) : 0, 0);
}
void strdrv_set_input_buffer(strdrv_stream* s, const char* buffer, int32_t length) {
  set_input(s, reinterpret_cast<const uint8_t*>(buffer), length, 0);
}
void strdrv_set_output_buffer_w(strdrv_stream* s, uint16_t* buffer, int32_t size) {
  set_output(s, reinterpret_cast<uint8_t*>(buffer), size, 1);
}
void strdrv_set_input_text_w(strdrv_stream* s, const uint16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  set_input(s, reinterpret_cast<const uint8_t*>(text), n, 1);
}
void strdrv_set_input_buffer_w(strdrv_stream* s, const uint16_t* buffer, int32_t length) {
  set_input(s, reinterpret_cast<const uint8_t*>(buffer), length, 1);
}

strdrv_stream* strdrv_open(pxl_memmgr* memmgr) {
  if (!memmgr) return nullptr;
  auto* s = static_cast<strdrv_stream*>(pxl_alloc(memmgr, sizeof(strdrv_stream)));
  if (!s) return nullptr;
  s->getChar = sd_get_char;
  s->ops = &kStringStreamOps;
  s->driver = 0;
  s->memmgr = memmgr;
  s->output_count = strdrv_output_count;
  s->set_output_buffer = strdrv_set_output_buffer;
  s->set_input_text = strdrv_set_input_text;
  s->set_input_buffer = strdrv_set_input_buffer;
  s->set_output_buffer_w = strdrv_set_output_buffer_w;
  s->set_input_text_w = strdrv_set_input_text_w;
  s->set_input_buffer_w = strdrv_set_input_buffer_w;
  return s;
}
