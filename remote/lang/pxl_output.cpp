/*
 * Turns the results a query handler left in its output areas into the bytes of the reply.
 * pxl_write_response walks the descriptor list and hands each area to the output function its
 * descriptor names. That function casts the area to the layout it expects, so descriptor and
 * handler must agree on the type. Text, numbers and blocks then go through the put helpers to the
 * stream's own operations. Output functions return 0 to go on, PXL_CTL_INDEFINITE_SENT to end the
 * reply after an item, or an error. The help queries walk the keyword tables instead and build
 * their text from them.
 */
#include "remote/lang/pxl_output.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_numeric.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_stream.h"

namespace {

// putBlock takes its count as an int32_t, so larger data is cut into pieces of at most 0x40000000
// bytes: 3 GiB goes out as three calls. With n equal to 0 the stream isn't called at all.
void put(pxl_stream* out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    int32_t chunk = n > 0x40000000 ? 0x40000000 : static_cast<int32_t>(n);
    out->ops->putBlock(out, p, chunk);
    p += chunk;
    n -= static_cast<size_t>(chunk);
  }
}
// A null text writes nothing and is no error, which lets handlers leave optional text unset.
void put(pxl_stream* out, const char* text) {
  if (text) put(out, text, std::strlen(text));
}
void put(pxl_stream* out, const std::string& s) { put(out, s.data(), s.size()); }

sPxlParam* param(void* area) { return static_cast<sPxlParam*>(area); }

}  // namespace

// The plus sign is forced, so 5 becomes "+5" and 0 becomes "+0". The longest result,
// "-9223372036854775808", takes 20 characters and the terminator, which fits in kPxlNr1Size.
// Returns the length without the terminator.
int pxl_format_nr1(int64_t v, char* out) {
  return std::snprintf(out, kPxlNr1Size, "%+lld", static_cast<long long>(v));
}

// Builds "#", the number of digits in the count, then the count: 1234 gives "#41234" and 0 gives
// "#10". `out` needs room for 16 characters, and *n is set only on success.
pxl_status pxl_block_header(uint64_t length, char* out, int* n) {
  char digits[24];
  int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(length));
  // The digit count is itself a single digit, so the largest block that can be announced is
  // 999999999 bytes. Callers rely on this limit when they narrow a length to int32_t.
  if (len > 9) return PXL_ERR_BLOCK_LENGTH;
  *n = std::snprintf(out, 16, "#%d%s", len, digits);
  return 0;
}

// ---- formatting step ------------------------------------------------------------------------

pxl_status pxl_write_response(pxl_stream* out, const sResponseDesc* list, sPxlOpInfo* op,
                              void* const* hooks) {
  if (!list) return 0;
  for (int i = 0; list[i].output; ++i) {
    // The separator goes out before the item is checked or formatted, so when a later item fails,
    // the stream already holds the earlier items and this comma.
    if (i > 0) pxl_put_char(out, ',');
    void* area = op && op->outputs ? op->outputs[i] : nullptr;
    if (!area) return PXL_ERR_BAD_CALL;
    const sResponseDesc& d = list[i];
    pxl_status s;
    if (d.hook_flag) {
      auto* hook = static_cast<sPxlResponseHook*>(hooks && d.hook_index >= 0 ? hooks[d.hook_index]
                                                                             : nullptr);
      if (!hook) return PXL_ERR_BAD_CALL;
      // next runs only if begin returned 0. PXL_CTL_INDEFINITE_SENT counts as progress, so the
      // item is still written and end is called. Any other status, whether from begin, next or the
      // output function, leads to abort. A hook therefore gets either end or abort for an item,
      // not both.
      s = hook->begin(hook, op, &d, area);
      if (!s) s = hook->next(hook, op, &d, area);
      if (!s || s == PXL_CTL_INDEFINITE_SENT) {
        pxl_status written = d.output(out, area, d.arg1, op, d.arg2);
        if (written) s = written;
      }
      if (!s || s == PXL_CTL_INDEFINITE_SENT) {
        pxl_status ended = hook->end(hook, op, &d, area);
        // A failing end replaces the status so far, even PXL_CTL_INDEFINITE_SENT; abort isn't
        // called after it.
        if (ended) s = ended;
      } else {
        hook->abort(hook, op, area, s);
      }
    } else {
      s = d.output(out, area, d.arg1, op, d.arg2);
    }
    // PXL_CTL_INDEFINITE_SENT is nonzero too and stops the loop here: an indefinite block runs to
    // the end of the message, so no comma or further item may follow it.
    if (s) return s;
  }
  return 0;
}

// ---- text -----------------------------------------------------------------------------------

namespace {
// A quote inside the text is doubled, so a"b is sent as "a""b". Null text comes out as an empty
// pair of quotes.
pxl_status write_quoted(pxl_stream* out, const char* text) {
  pxl_put_char(out, '"');
  for (const char* p = text; p && *p; ++p) {
    if (*p == '"') pxl_put_char(out, '"');
    pxl_put_char(out, static_cast<uint8_t>(*p));
  }
  pxl_put_char(out, '"');
  return 0;
}
}  // namespace

pxl_status pxl_out_text(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  put(out, param(area)->text);
  return 0;
}
// In the _ptr variants the area holds a pointer to the value rather than an sPxlParam, so the area
// is read through one more level.
pxl_status pxl_out_text_ptr(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  put(out, *static_cast<const char* const*>(area));
  return 0;
}
pxl_status pxl_out_quoted(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_quoted(out, param(area)->text);
}
pxl_status pxl_out_quoted_ptr(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_quoted(out, *static_cast<const char* const*>(area));
}

// ---- numbers --------------------------------------------------------------------------------

namespace {

// kAuto writes a plain integer unless the suffix list names a unit, in which case the converted
// value goes out in exponent form. kNr1 forces the integer and skips conversion; kNr3 forces the
// exponent form, with or without a unit.
enum class Form { kAuto, kNr1, kNr3 };

// Converted values and forced kNr3 values both end here, so they share one precision and exponent
// setting.
pxl_status write_nr3(pxl_stream* out, double v) {
  char text[48];
  int n = pxl_format_nr3(v, text, 9, 3, -308, 15);
  put(out, text, static_cast<size_t>(n));
  return 0;
}

// The unit a numeric reply is given in, when its suffix list names units.
pxl_status reply_unit(const sSuffixEntry* list, const void** unit) {
  // An exponent of 127 in the first entry marks a list whose reply unit is that of the second
  // entry. If the second entry has no text, the unit is null and the call still succeeds.
  if (list[0].exponent == 127) {
    *unit = list[1].text ? list[1].unit : nullptr;
    return 0;
  }
  // Otherwise the first entry's text names the reply suffix, and the later entries are searched
  // for the same text. With the texts "V", "MV", "V" the unit comes from index 2. The search
  // starts at 1 because entry 0 would match itself. No match, or no text in entry 0, is an error.
  for (int i = 1; list[0].text && list[i].text; ++i) {
    if (std::strcmp(list[i].text, list[0].text) == 0) {
      *unit = list[i].unit;
      return 0;
    }
  }
  return PXL_ERR_INVALID_SUFFIX;
}

// `type` describes how the handler stored the value and is passed on to the converter; `arg2` is
// the descriptor's suffix list, cast to an integer, and may be 0.
pxl_status write_number(pxl_stream* out, int64_t v, uint32_t type, sPxlOpInfo* op, intptr_t arg2,
                        Form form) {
  const auto* list = reinterpret_cast<const sSuffixEntry*>(arg2);
  bool unit = list && list[0].unit;
  // The unit in the first entry is the one the handler's value is in. For kNr1 that stored integer
  // is written as it is, in this unit.
  if (unit && form != Form::kNr1) {
    auto* scum = op ? static_cast<sPxlUnitsConverter*>(op->scum) : nullptr;
    if (!scum) return PXL_ERR_BAD_CALL;
    const void* dest_unit;
    if (pxl_status s = reply_unit(list, &dest_unit)) return s;
    double d = 0;
    // The converter gets the low 32 bits together with `type`, so a uint32_t above 2147483647
    // keeps its bit pattern and `type` tells how to read it.
    int32_t src = static_cast<int32_t>(v);
    if (pxl_status s = scum->convert(scum, &d, &src, PXL_NUM_DOUBLE, dest_unit, type, list[0].unit))
      return s;
    return write_nr3(out, d);
  }
  if (form == Form::kNr3) return write_nr3(out, static_cast<double>(v));
  char text[kPxlNr1Size];
  int n = pxl_format_nr1(v, text);
  put(out, text, static_cast<size_t>(n));
  return 0;
}

// Widening to int64_t keeps each type's full range: a uint32_t of 4294967295 prints as
// "+4294967295" and not as -1. A type without a case of its own is read as int32_t.
int64_t read_value(const void* p, uint32_t type) {
  switch (type) {
    case PXL_NUM_INT8:
      return *static_cast<const int8_t*>(p);
    case PXL_NUM_UINT8:
      return *static_cast<const uint8_t*>(p);
    case PXL_NUM_INT16:
      return *static_cast<const int16_t*>(p);
    case PXL_NUM_UINT16:
      return *static_cast<const uint16_t*>(p);
    case PXL_NUM_UINT32:
      return *static_cast<const uint32_t*>(p);
    default:
      return *static_cast<const int32_t*>(p);
  }
}

}  // namespace

// The type constant picks both the width read from the start of number.value and the source type
// given to the converter, so it has to match what the handler stored there.
#define PXL_NUMERIC_OUTPUT(name, type, form)                                                      \
  pxl_status name(pxl_stream* out, void* area, intptr_t, sPxlOpInfo* op, intptr_t arg2) {         \
    return write_number(out, read_value(&param(area)->number.value, type), type, op, arg2, form); \
  }
// Here the area holds the address of the value. A null address is refused, since there is no
// number to send in its place.
#define PXL_POINTER_OUTPUT(name, type)                                                    \
  pxl_status name(pxl_stream* out, void* area, intptr_t, sPxlOpInfo* op, intptr_t arg2) { \
    const void* p = *static_cast<const void* const*>(area);                               \
    if (!p) return PXL_ERR_BAD_CALL;                                                      \
    return write_number(out, read_value(p, type), type, op, arg2, Form::kAuto);           \
  }

PXL_NUMERIC_OUTPUT(pxl_out_int32, PXL_NUM_INT32, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_uint32, PXL_NUM_UINT32, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_int16, PXL_NUM_INT16, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_uint16, PXL_NUM_UINT16, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_int8, PXL_NUM_INT8, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_uint8, PXL_NUM_UINT8, Form::kAuto)
PXL_NUMERIC_OUTPUT(pxl_out_int32_nr1, PXL_NUM_INT32, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_uint32_nr1, PXL_NUM_UINT32, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_int16_nr1, PXL_NUM_INT16, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_uint16_nr1, PXL_NUM_UINT16, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_int8_nr1, PXL_NUM_INT8, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_uint8_nr1, PXL_NUM_UINT8, Form::kNr1)
PXL_NUMERIC_OUTPUT(pxl_out_int32_nr3, PXL_NUM_INT32, Form::kNr3)
PXL_NUMERIC_OUTPUT(pxl_out_uint32_nr3, PXL_NUM_UINT32, Form::kNr3)
PXL_NUMERIC_OUTPUT(pxl_out_int16_nr3, PXL_NUM_INT16, Form::kNr3)
PXL_NUMERIC_OUTPUT(pxl_out_uint16_nr3, PXL_NUM_UINT16, Form::kNr3)
PXL_NUMERIC_OUTPUT(pxl_out_int8_nr3, PXL_NUM_INT8, Form::kNr3)
PXL_NUMERIC_OUTPUT(pxl_out_uint8_nr3, PXL_NUM_UINT8, Form::kNr3)
PXL_POINTER_OUTPUT(pxl_out_int32_ptr, PXL_NUM_INT32)
PXL_POINTER_OUTPUT(pxl_out_uint32_ptr, PXL_NUM_UINT32)
PXL_POINTER_OUTPUT(pxl_out_int16_ptr, PXL_NUM_INT16)
PXL_POINTER_OUTPUT(pxl_out_uint16_ptr, PXL_NUM_UINT16)
#undef PXL_NUMERIC_OUTPUT
#undef PXL_POINTER_OUTPUT

// ---- blocks ---------------------------------------------------------------------------------

namespace {

// The header goes out first and announces b->length. A length over nine digits is refused before
// anything is written, so the narrowing to int32_t in the unbuffered call can't overflow.
pxl_status write_block(pxl_stream* out, const sPxlBlock* b, bool unbuffered) {
  char head[16];
  int n;
  if (pxl_status s = pxl_block_header(b->length, head, &n)) return s;
  put(out, head, static_cast<size_t>(n));
  if (b->length && b->data) {
    if (unbuffered)
      out->ops->putBlockUnbuff(out, b->data, static_cast<int32_t>(b->length));
    else
      put(out, b->data, b->length);
  }
  return 0;
}

const sPxlBlock* block_ptr(void* area) { return *static_cast<const sPxlBlock* const*>(area); }

// "#0" announces a block of unknown length. A null or empty block still sends those two
// characters. The status returned makes pxl_write_response stop after this item.
pxl_status write_indefinite(pxl_stream* out, const sPxlBlock* b) {
  put(out, "#0", 2);
  if (b && b->length && b->data) put(out, b->data, b->length);
  return PXL_CTL_INDEFINITE_SENT;
}

// Call this only after the data has been put: the release takes its place in the stream behind the
// bytes it frees. A null release queues nothing.
void queue_release(pxl_stream* out, pxl_release_fn release, intptr_t user) {
  if (release) out->ops->putCall(out, release, user);
}

// Does nothing when called; it gives the empty ASCII reply in pxl_out_streamed something to queue.
int32_t nothing(intptr_t) { return 0; }

}  // namespace

pxl_status pxl_out_block(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_block(out, &param(area)->block, false);
}
pxl_status pxl_out_block_ptr(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  const sPxlBlock* b = block_ptr(area);
  return b ? write_block(out, b, false) : PXL_ERR_BAD_CALL;
}
pxl_status pxl_out_block_unbuffered(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_block(out, &param(area)->block, true);
}
pxl_status pxl_out_block_unbuffered_ptr(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*,
                                        intptr_t) {
  const sPxlBlock* b = block_ptr(area);
  return b ? write_block(out, b, true) : PXL_ERR_BAD_CALL;
}
pxl_status pxl_out_indefinite(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_indefinite(out, &param(area)->block);
}
pxl_status pxl_out_indefinite_ptr(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  return write_indefinite(out, block_ptr(area));
}

// Sends header and data as they are, with no "#" length prefix, so the handler's data must already
// be in its final form.
pxl_status pxl_out_app_raw(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  auto* r = static_cast<sPxlAppBlockReply*>(area);
  if (r->header) put(out, r->header, r->header_length);
  if (r->has_data && r->data) put(out, r->data, r->data_length);
  queue_release(out, r->release, r->release_user);
  return 0;
}

// Missing data becomes a block of length 0, sent as "#10". The release is queued even if
// write_block fails, so the handler's block is given back either way.
pxl_status pxl_out_app_block(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  auto* r = static_cast<sPxlAppBlockReply*>(area);
  if (r->header) put(out, r->header, r->header_length);
  sPxlBlock b{r->has_data ? r->data_length : 0, r->has_data ? r->data : nullptr};
  pxl_status s = write_block(out, &b, false);
  queue_release(out, r->release, r->release_user);
  return s;
}

// Unlike the two functions above, this one takes a pointer to the reply and queues no release.
// `text` chooses between raw data and a definite block.
pxl_status pxl_out_app_block_wait(pxl_stream* out, void* area, intptr_t, sPxlOpInfo*, intptr_t) {
  auto* r = *static_cast<sPxlAppBlockReply* const*>(area);
  if (!r) return PXL_ERR_BAD_CALL;
  if (r->header) put(out, r->header, r->header_length);
  pxl_status s = 0;
  if (r->text) {
    if (r->has_data && r->data) put(out, r->data, r->data_length);
  } else {
    sPxlBlock b{r->has_data ? r->data_length : 0, r->has_data ? r->data : nullptr};
    s = write_block(out, &b, false);
  }
  // The wait comes after the last put and also runs when write_block failed; the status is
  // returned only afterwards.
  out->ops->putWait(out);
  return s;
}

// ---- streamed block reply -------------------------------------------------------------------

pxl_status pxl_out_streamed(pxl_stream* out, void* area, intptr_t, sPxlOpInfo* op, intptr_t) {
  // The producer is called repeatedly: it writes at the cursor, moves it forward by what it wrote
  // and returns nonzero when finished. The binary form has to deliver a count fixed in advance,
  // while the ASCII form runs until the producer is done.
  auto* r = static_cast<sStreamedBlockReply*>(area);
  pxl_memmgr* m = op && op->parser ? op->parser->memmgr : nullptr;
  if (r->header) put(out, r->header, r->headerLength);
  if (!r->ascii) {
    char head[16];
    int n;
    // Without data the block is empty, whatever count is left in the record: a count the data
    // never follow would keep the client waiting.
    const bool data = r->hasData && r->producer;
    if (pxl_status s = pxl_block_header(data ? r->totalBytes : 0, head, &n)) return s;
    put(out, head, static_cast<size_t>(n));
    if (!data || r->totalBytes == 0) return 0;
    // The block carries exactly the announced count, whatever the producer delivers.
    uint32_t left = r->totalBytes;
    uint32_t room = r->totalBytes;
    bool done = false;
    while (!done && left > 0) {
      // The header has already promised totalBytes, so a missing memory manager or a failed
      // allocation can't be reported as an error any more. The loop ends and the zero fill below
      // supplies the rest.
      auto* chunk = static_cast<uint8_t*>(m ? pxl_alloc(m, room) : nullptr);
      if (!chunk) break;
      uint8_t* cursor = chunk;
      done = r->producer(&cursor, room, 0, 1) != 0;
      uint32_t made = static_cast<uint32_t>(cursor - chunk);
      // The count is cut to the buffer and then to what is still owed. With totalBytes 1000 and a
      // producer making 400 bytes a call, 400, 400 and 200 are sent.
      if (made > room) made = room;
      if (made > left) made = left;
      put(out, chunk, made);
      left -= made;
      pxl_free(m, chunk);
      if (made == 0) break;
      // Later buffers are only as large as the last delivery, so a producer that works in small
      // pieces doesn't cause a full-size allocation each time.
      room = made;
    }
    // Pads a short delivery with zero bytes up to the announced count. Without this the client
    // would take whatever follows for block data.
    static const uint8_t kZeros[256] = {};
    while (left > 0) {
      uint32_t n2 = left > sizeof kZeros ? sizeof kZeros : left;
      put(out, kZeros, n2);
      left -= n2;
    }
    return 0;
  }
  if (!r->hasData || !r->producer) {
    // An ASCii reply without data is an empty line: the client still gets its answer.
    out->ops->putCall(out, nothing, 0);
    return 0;
  }
  uint32_t room = r->textRoom ? r->textRoom : 131072;
  // The buffer is 10 bytes longer than the room told to the producer. No count stands in the
  // output yet, so running out of memory can still be returned as an error here.
  auto* chunk = static_cast<uint8_t*>(m ? pxl_alloc(m, room + 10) : nullptr);
  if (!chunk) return PXL_ERR_NO_MEMORY;
  int idle = 0;
  for (;;) {
    // Clearing the buffer before each call makes bytes the producer skipped read as zero, which
    // the trimming of the last chunk depends on.
    std::memset(chunk, 0, room + 10);
    uint8_t* cursor = chunk;
    bool done = r->producer(&cursor, room, 0, 0) != 0;
    size_t made = static_cast<size_t>(cursor - chunk);
    if (made > room) made = room;
    // Only the last chunk is trimmed: first the trailing zero bytes, then one comma. "1,2,3,"
    // followed by two zero bytes is sent as "1,2,3". Commas at the end of earlier chunks must
    // stay, as more values follow.
    if (done) {
      while (made > 0 && chunk[made - 1] == 0) --made;
      if (made > 0 && chunk[made - 1] == ',') --made;
    }
    put(out, chunk, made);
    if (done) break;
    // A producer that makes no progress would keep the session here for ever.
    idle = made ? 0 : idle + 1;
    // The third empty delivery in a row ends the reply; one that brings data sets the count back
    // to 0.
    if (idle > 2) break;
  }
  pxl_free(m, chunk);
  return 0;
}

// ---- header help queries --------------------------------------------------------------------

namespace {

// Null becomes an empty string. The cast to unsigned char is needed because toupper is undefined
// for negative char values.
std::string upper(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Drops the digits at the end: "CHANNEL12" gives "CHANNEL", and a text made only of digits gives
// an empty string.
std::string stem_of(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && std::isdigit(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.substr(0, n);
}

// A table keyword is stored in two parts, the short form, a zero byte, then the rest: "ACQ", zero,
// "UIRE". Reading it as a C string stops at the first zero and so gives the short form.
std::string short_form(const char* kw) { return kw ? kw : ""; }
// Skips the zero byte and appends the rest, giving "ACQUIRE". A keyword with no longer form still
// needs a second zero byte, so that the rest reads as empty.
std::string long_form(const char* kw) {
  std::string s = short_form(kw);
  return s + (kw + s.size() + 1);
}

// A numbered alias of `e` in the same table: CHAN1 for CHANNEL1 and the other way round.
int alias_of(const sKeywordTable* t, int i) {
  const sKeywordEntry& e = t->entries[i];
  std::string a = long_form(e.keyword);
  for (int j = 0; j < t->count; ++j) {
    if (j == i || t->entries[j].node != e.node) continue;
    std::string b = long_form(t->entries[j].keyword);
    // Two entries are aliases if they share a node, end in the same digits, and one stem begins
    // with the other. "CHAN1" and "CHANNEL1" have the stems "CHAN" and "CHANNEL" and the digits
    // "1", so they match; "CHAN1" and "CHANNEL2" don't.
    std::string sa = stem_of(a), sb = stem_of(b);
    if (sa.size() == a.size() || sb.size() == b.size()) continue;  // not numbered
    if (a.substr(sa.size()) != b.substr(sb.size())) continue;
    if (sa.rfind(sb, 0) == 0 || sb.rfind(sa, 0) == 0) return j;
  }
  return -1;
}

// Writes the short form as stored and the rest in lower case: "ACQ" and "UIRE" give "ACQuire".
std::string mixed(const char* kw) {
  std::string s = short_form(kw);
  std::string rest = kw ? kw + s.size() + 1 : "";
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s + rest;
}

// The keyword of entry i as the listing writes it (aliases merged).
std::string listed_keyword(const sKeywordTable* t, int i) {
  int j = alias_of(t, i);
  if (j < 0) return mixed(t->entries[i].keyword);
  std::string a = long_form(t->entries[i].keyword), b = long_form(t->entries[j].keyword);
  std::string digits = a.substr(stem_of(a).size());
  std::string sa = stem_of(a), sb = stem_of(b);
  // The shorter stem plays the part of the short form and the extra letters of the longer one are
  // put in lower case, so CHAN1 and CHANNEL1 give "CHANnel1" from either entry.
  const std::string& shorter = sa.size() <= sb.size() ? sa : sb;
  const std::string& longer = sa.size() <= sb.size() ? sb : sa;
  std::string rest = longer.substr(shorter.size());
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return shorter + rest + digits;
}

// True for the later entry of an alias pair, so the pair is listed once, at its first position.
bool listed_elsewhere(const sKeywordTable* t, int i) {
  int j = alias_of(t, i);
  return j >= 0 && j < i;
}

// Names by which a walked level can be written: its forms and its alias's forms.
struct Level {
  std::string text;  // as listed: ":ACQuire" or "[:DISPlay]"
  std::vector<std::string> names;
};

bool level_named(const Level& l, const std::string& w) {
  for (const std::string& n : l.names)
    if (n == w) return true;
  return false;
}

// Parses the list once into two kinds of rule. ":ACQ:ALLOWMAXSR, TESTLIMITS" gives the path
// {"ACQ", "ALLOWMAXSR"} and the loose keyword "TESTLIMITS". The list is put in upper case because
// names are later compared exactly with the table's keywords.
struct Exclusions {
  std::vector<std::vector<std::string>> paths;  // from the root
  std::vector<std::string> anywhere;

  explicit Exclusions(const char* list) {
    std::string all = upper(list);
    size_t pos = 0;
    // The end test is `<=`, with pos set one past the end after the last item, so the item behind
    // the final comma is handled too; empty items are dropped.
    while (pos <= all.size()) {
      size_t comma = all.find(',', pos);
      std::string item =
          all.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      pos = comma == std::string::npos ? all.size() + 1 : comma + 1;
      while (!item.empty() && item.back() == ' ') item.pop_back();
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      if (item.empty()) continue;
      if (item[0] != ':') {
        anywhere.push_back(item);
        continue;
      }
      std::vector<std::string> levels;
      size_t p = 1;
      while (p <= item.size()) {
        size_t c = item.find(':', p);
        levels.push_back(item.substr(p, c == std::string::npos ? std::string::npos : c - p));
        p = c == std::string::npos ? item.size() + 1 : c + 1;
      }
      paths.push_back(levels);
    }
  }

  // A path rule needs to match only the first levels of `path`, so it also covers everything
  // below. A rule longer than the path is skipped: ":ACQ:ALLOWMAXSR" leaves ":ACQ" itself listed.
  bool excludes(const std::vector<Level>& path) const {
    for (const Level& l : path)
      for (const std::string& w : anywhere)
        if (level_named(l, w)) return true;
    for (const auto& levels : paths) {
      if (levels.size() > path.size()) continue;
      bool all = true;
      for (size_t i = 0; i < levels.size() && all; ++i) all = level_named(path[i], levels[i]);
      if (all) return true;
    }
    return false;
  }
};

// The names hold the short and long forms of the entry and of its alias, so an exclusion works
// whichever spelling it uses. The default entry of a table may be left out of a header and is
// shown in square brackets.
Level make_level(const sKeywordTable* t, int i) {
  Level l;
  std::string kw = listed_keyword(t, i);
  l.text = (i == t->default_index) ? "[:" + kw + "]" : ":" + kw;
  const char* k = t->entries[i].keyword;
  l.names = {short_form(k), long_form(k)};
  int j = alias_of(t, i);
  if (j >= 0) {
    l.names.push_back(short_form(t->entries[j].keyword));
    l.names.push_back(long_form(t->entries[j].keyword));
  }
  return l;
}

// A header with both forms gets no ending. Callers drop nodes with neither form first, as those
// would get the empty ending too.
const char* form_ending(const sCmdNode* n) {
  bool c = n->syntax && n->syntax->command_present;
  bool q = n->syntax && n->syntax->query_present;
  if (c && !q) return "/nquery/";
  if (q && !c) return "?/qonly/";
  return "";
}

bool has_any_form(const sCmdNode* n) {
  return n->syntax && (n->syntax->command_present || n->syntax->query_present);
}

// Writes (or only counts, without a stream) the listing lines below a table.
void list_tree(const sCmdLanguage* lang, const sKeywordTable* t, std::vector<Level>& path,
               const Exclusions& ex, pxl_stream* out, uint64_t* count) {
  // Stops at 16 levels, which also ends the walk if the tables refer back to themselves.
  if (!t || path.size() >= 16) return;
  for (int i = 0; i < t->count; ++i) {
    if (listed_elsewhere(t, i)) continue;
    path.push_back(make_level(t, i));
    const sCmdNode* node = t->entries[i].node;
    // An excluded level is neither listed nor entered, so its whole subtree is left out.
    if (!ex.excludes(path)) {
      if (has_any_form(node)) {
        std::string line;
        for (const Level& l : path) line += l.text;
        line += form_ending(node);
        line += '\n';
        *count += line.size();
        if (out) put(out, line);
      }
      list_tree(lang, pxl_translate_table(lang, node->children), path, ex, out, count);
    }
    // `path` is shared through the recursion, so each push is undone here. The caller gets it back
    // as it was and can use it for a second walk.
    path.pop_back();
  }
}

// Lists only the root table, as these headers have no levels: a query-only IDN gives
// "*IDN?/qonly/". Keywords that begin with an underscore are skipped, and the exclusion list isn't
// applied.
void list_common(const sCmdLanguage* lang, pxl_stream* out, uint64_t* count) {
  if (!lang) return;
  const sKeywordTable* t = pxl_translate_table(lang, lang->root);
  if (!t) return;
  for (int i = 0; i < t->count; ++i) {
    const char* kw = t->entries[i].keyword;
    if (!kw || kw[0] == '_' || !has_any_form(t->entries[i].node)) continue;
    std::string line = "*" + mixed(kw) + form_ending(t->entries[i].node) + "\n";
    *count += line.size();
    if (out) put(out, line);
  }
}

}  // namespace

// Walks the tables twice: once without a stream to count the bytes, once to write them. The block
// header needs the length in advance, so both walks must use the same tables, exclusions and
// order, or the announced count would be wrong.
pxl_status pxl_out_header_list(pxl_stream* out, void* area, intptr_t, sPxlOpInfo* op, intptr_t) {
  auto* r = static_cast<sPxlHelpReply*>(area);
  if (!op || !op->language) return PXL_ERR_BAD_CALL;
  try {
    // Another family, or none, gets only the common commands and not an error, unlike
    // pxl_out_syntax.
    bool main = r->family && std::strcmp(r->family, kPxlHelpFamily) == 0;
    const sCmdLanguage* lang = op->language->main;
    Exclusions ex(r->text);
    std::vector<Level> path;
    uint64_t length = 1;  // the leading newline
    if (main) list_tree(lang, pxl_translate_table(lang, lang->root), path, ex, nullptr, &length);
    list_common(op->language->common, nullptr, &length);
    char head[16];
    int n;
    // A listing too long for a block header fails here, before anything has been written.
    if (pxl_status s = pxl_block_header(length, head, &n)) return s;
    if (r->header) put(out, r->header, r->header_length);
    put(out, head, static_cast<size_t>(n));
    pxl_put_char(out, '\n');
    uint64_t written = 1;
    if (main) list_tree(lang, pxl_translate_table(lang, lang->root), path, ex, out, &written);
    list_common(op->language->common, out, &written);
  } catch (const std::bad_alloc&) {
    return PXL_ERR_NO_MEMORY;
  }
  queue_release(out, r->release, r->release_user);
  return 0;
}

namespace {

// Keywords the model lacks for `header`, from the rows after the ";" of the request.
std::vector<std::string> lacking(const std::string& rows, const std::string& header) {
  // For the header ":TRIG:MODE", the rows "TRIG:MODE<AUTO|NORM>,<EXT>" give AUTO, NORM and EXT. A
  // row without "<" or ">" ends the scan, and what was found before it is kept.
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < rows.size()) {
    size_t open = rows.find('<', pos);
    if (open == std::string::npos) break;
    size_t close = rows.find('>', open);
    if (close == std::string::npos) break;
    std::string row_header = rows.substr(pos, open - pos);
    while (!row_header.empty() && row_header.front() == ':') row_header.erase(0, 1);
    std::string bare = header;
    while (!bare.empty() && bare.front() == ':') bare.erase(0, 1);
    // Leading colons are ignored on both sides, but the rest is compared as typed: a row for
    // "TRIG" doesn't apply to a request for "TRIGGER".
    if (row_header.empty() || row_header == bare) {
      std::string alts = rows.substr(open + 1, close - open - 1);
      size_t p = 0;
      while (p <= alts.size()) {
        size_t bar = alts.find('|', p);
        std::string a = alts.substr(p, bar == std::string::npos ? std::string::npos : bar - p);
        if (!a.empty()) out.push_back(a);
        p = bar == std::string::npos ? alts.size() + 1 : bar + 1;
      }
    }
    pos = close + 1;
    if (pos < rows.size() && rows[pos] == ',') ++pos;
  }
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains `from` can't loop
// for ever.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// Gives the alternatives of one parameter joined by "|". A keyword list takes precedence: the data
// kinds are shown only for a parameter without one.
std::string param_syntax(const sParamDesc* d, const std::vector<std::string>& lacks) {
  std::string s;
  if (d->keywords && d->keywords->keywords) {
    bool numeric = false;
    const char* const* kws = d->keywords->keywords;
    for (int i = 0; kws[i]; ++i) {
      std::string sf = short_form(kws[i]), lf = long_form(kws[i]);
      // Noted before any skipping, so a parameter with MIN or MAX still gets "<numeric>" when the
      // model lacks that keyword.
      if (sf == "MIN" || sf == "MAX") numeric = true;
      bool skip = false;
      for (const std::string& l : lacks) skip = skip || l == sf || l == lf;
      // Numbered aliases (CHAN1, CHANNEL1) are shown once, merged.
      for (int j = 0; j < i && !skip; ++j) {
        // Keywords carry no node, so aliases are recognised by equal values together with the stem
        // and digit rule of alias_of. Without a values array nothing is merged. An alias of an
        // earlier keyword is dropped even when the earlier one was left out as lacking.
        if (!d->keywords->values || d->keywords->values[j] != d->keywords->values[i]) continue;
        std::string a = long_form(kws[j]), sa = stem_of(a), sb = stem_of(lf);
        if (sa.size() < a.size() && a.substr(sa.size()) == lf.substr(sb.size()) &&
            (sa.rfind(sb, 0) == 0 || sb.rfind(sa, 0) == 0))
          skip = true;
      }
      if (skip) continue;
      std::string text = mixed(kws[i]);
      // Looks ahead for the other spelling and, if there is one, replaces the text with the merged
      // form, as listed_keyword does.
      for (int j = i + 1; kws[j]; ++j) {
        if (!d->keywords->values || d->keywords->values[j] != d->keywords->values[i]) continue;
        std::string b = long_form(kws[j]), sa = stem_of(lf), sb = stem_of(b);
        if (sa.size() < lf.size() && lf.substr(sa.size()) == b.substr(sb.size()) &&
            (sa.rfind(sb, 0) == 0 || sb.rfind(sa, 0) == 0)) {
          const std::string& shorter = sa.size() <= sb.size() ? sa : sb;
          std::string rest = (sa.size() <= sb.size() ? sb : sa).substr(shorter.size());
          for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          text = shorter + rest + lf.substr(sa.size());
        }
      }
      if (!s.empty()) s += '|';
      s += text;
    }
    if (numeric) s += "|<numeric>";
    return s;
  }
  // The texts are indexed by the PXL_DATA_ constants, so they must stand in the order of those
  // values; kOrder alone decides the order in which they are shown.
  static const char* const kKinds[kPxlDataKinds] = {"<decimal>", "<string>",      "<character>",
                                                    "<block>",   "<non_decimal>", "<expression>"};
  static const int kOrder[kPxlDataKinds] = {PXL_DATA_DECIMAL,    PXL_DATA_STRING,
                                            PXL_DATA_CHARACTER,  PXL_DATA_BLOCK,
                                            PXL_DATA_NONDECIMAL, PXL_DATA_EXPRESSION};
  for (int k : kOrder) {
    if (!d->conversions || !d->conversions[k]) continue;
    if (!s.empty()) s += '|';
    s += kKinds[k];
  }
  return s;
}

}  // namespace

// Resolves the requested header to a node, collecting the full spelling in `path`, and then
// describes the node's parameters. All checks come before the first put, so an unknown header
// leaves the stream untouched.
pxl_status pxl_out_syntax(pxl_stream* out, void* area, intptr_t, sPxlOpInfo* op, intptr_t) {
  auto* r = static_cast<sPxlHelpReply*>(area);
  if (!op || !op->language) return PXL_ERR_BAD_CALL;
  try {
    std::string request = upper(r->text);
    std::string rows;
    // The part behind ";" has to be cut off before the test for "?", which looks at the last
    // character of the header.
    if (size_t semi = request.find(';'); semi != std::string::npos) {
      rows = request.substr(semi + 1);
      request.resize(semi);
    }
    bool query = !request.empty() && request.back() == '?';
    if (query) request.pop_back();
    std::string path;
    const sCmdNode* node = nullptr;
    if (!request.empty() && request[0] == '*') {
      const sCmdLanguage* lang = op->language->common;
      const sKeywordTable* t = lang ? pxl_translate_table(lang, lang->root) : nullptr;
      std::string m = request.substr(1);
      const sKeywordEntry* e =
          t ? pxl_find_keyword(t, m.c_str(), static_cast<int>(m.size())) : nullptr;
      if (!e) return PXL_ERR_UNDEFINED_HEADER;
      node = e->node;
      path = "*" + mixed(e->keyword);
    } else {
      const sCmdLanguage* lang = op->language->main;
      if (!r->family || std::strcmp(r->family, kPxlHelpFamily) != 0)
        return PXL_ERR_UNDEFINED_HEADER;
      const sKeywordTable* t = pxl_translate_table(lang, lang->root);
      size_t p = request.empty() || request[0] != ':' ? 0 : 1;
      while (p <= request.size()) {
        size_t c = request.find(':', p);
        std::string m = request.substr(p, c == std::string::npos ? std::string::npos : c - p);
        p = c == std::string::npos ? request.size() + 1 : c + 1;
        const sKeywordEntry* e = nullptr;
        // If the keyword isn't in this table, the default entry may have been left out of the
        // request, so the search moves into its children and adds it in brackets. With DISPlay as
        // the default, ":STAT" can resolve to "[:DISPlay]:STATe". The guard limits this to 16
        // steps.
        for (int guard = 0; t && !e && guard < 16; ++guard) {
          e = pxl_find_keyword(t, m.c_str(), static_cast<int>(m.size()));
          if (e) break;
          if (t->default_index < 0 || t->default_index >= t->count) break;
          path += make_level(t, t->default_index).text;
          t = pxl_translate_table(lang, t->entries[t->default_index].node->children);
        }
        if (!e) return PXL_ERR_UNDEFINED_HEADER;
        // The index is valid because the loop above stops as soon as it finds an entry, leaving
        // `t` on the table that entry belongs to.
        int idx = static_cast<int>(e - t->entries);
        path += make_level(t, idx).text;
        node = e->node;
        t = pxl_translate_table(lang, node->children);
      }
      // A node without the form of its own answers through its default children.
      for (int guard = 0; node && guard < 16; ++guard) {
        bool has =
            node->syntax && (query ? node->syntax->query_present : node->syntax->command_present);
        if (has || !t || t->default_index < 0 || t->default_index >= t->count) break;
        path += make_level(t, t->default_index).text;
        node = t->entries[t->default_index].node;
        t = pxl_translate_table(lang, node->children);
      }
    }
    // Reached with a node that may still lack the requested form, for example a query asked of a
    // command-only header; that counts as undefined.
    if (!node || !node->syntax ||
        !(query ? node->syntax->query_present : node->syntax->command_present))
      return PXL_ERR_UNDEFINED_HEADER;
    std::vector<std::string> lacks = lacking(rows, request);
    std::string syntax;
    const sParamDesc* const* descs =
        query ? node->syntax->query_params : node->syntax->command_params;
    // The descriptor array ends with a null entry, and a null array means no parameters; the text
    // then ends with the blank behind the header.
    for (int i = 0; descs && descs[i]; ++i) {
      if (i) syntax += ',';
      syntax += param_syntax(descs[i], lacks);
    }
    std::string text = path + (query ? "?" : "") + " " + syntax;
    // Shortens combinations in the finished text. The patterns with both MINimum and MAXimum must
    // come first: with only the single ones, "MINimum|MAXimum|<numeric>" would end as
    // "MINimum|<numeric>", because the MINimum rule has already run when MAXimum is removed.
    replace_all(text, "<decimal>|<character>", "OFF|ON|1|0");
    replace_all(text, "MINimum|MAXimum|<numeric>", "<numeric>");
    replace_all(text, "MINimum|<numeric>|MAXimum|<numeric>", "<numeric>");
    replace_all(text, "MINimum|<numeric>", "<numeric>");
    replace_all(text, "MAXimum|<numeric>", "<numeric>");
    if (r->header) put(out, r->header, r->header_length);
    write_quoted(out, text.c_str());
  } catch (const std::bad_alloc&) {
    return PXL_ERR_NO_MEMORY;
  }
  queue_release(out, r->release, r->release_user);
  return 0;
}
