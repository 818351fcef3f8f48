/*
 * Turns scanned parameter tokens into typed values, with the parameter's description supplying the
 * allowed suffixes and keywords. A decimal number first has its suffix matched, giving a power of
 * ten and a list index, and is then either handed to the units converter or rounded and
 * range-checked here. Block and expression conversions take their content from op->inStream rather
 * than from the token, so they must run while the stream stands at that content, and they keep it
 * in the arena. Plain conversions write a full sPxlParam, while the pair and raw ones write a
 * smaller type through the same untyped pointer, so the storage must fit the conversion chosen.
 * Storage is written on failure too; only the returned status tells whether it holds a value.
 */
#include "remote/lang/pxl_param.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "remote/lang/pxl_numeric.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_stream.h"

// The extern declaration in the header gives this const external linkage; without that include it
// would be local to this source. Apart from the class its fields are zero or null, so a reader
// must test type first.
const sPxlParam kPxlDefaultParam = {PXL_PARAM_DEFAULT, 0, 0, nullptr, {}, {}, 0};

namespace {

// Clears the whole record before a conversion starts, so a conversion that fails early leaves null
// pointers and zero lengths instead of old contents.
sPxlParam* rec(void* storage) {
  auto* p = static_cast<sPxlParam*>(storage);
  *p = sPxlParam{};
  return p;
}

// Power of ten by prefix. M is 10^-3 and MA is 10^6, so a prefix must be compared at its full
// length.
struct Multiplier {
  const char* prefix;
  int16_t power;
};
constexpr Multiplier kMultipliers[] = {
    {"M", -3},  {"K", 3},  {"U", -6},  {"MA", 6},  {"N", -9},  {"G", 9},
    {"P", -12}, {"T", 12}, {"F", -15}, {"A", -18}, {"PE", 15}, {"EX", 18},
};

}  // namespace

bool pxl_multiplier(const char* prefix, int length, int16_t* power) {
  for (const Multiplier& m : kMultipliers) {
    // The length test keeps "M" from matching "MA". The prefix is the front part of a longer
    // suffix and need not be terminated, hence the bounded compare. On no match *power is left
    // untouched.
    if (static_cast<int>(std::strlen(m.prefix)) == length &&
        std::strncmp(m.prefix, prefix, length) == 0) {
      *power = m.power;
      return true;
    }
  }
  return false;
}

// Entry 0 of the list may be a marker instead of a suffix: exponent 127 or 126 says what to do
// when no suffix was sent. The index returned is 1-based, so 0 means that no entry was matched.
// Entries are tried in list order and the first that fits wins.
pxl_status pxl_match_suffix(const sDecimalNumber* d, const sSuffixEntry* list, int16_t* power,
                            int16_t* index) {
  *power = 0;
  *index = 0;
  const char* suffix = d->suffix;
  int len = d->suffix_len;
  if (len == 0) {
    if (!list) return 0;
    // With 127 a missing suffix counts as the entry at list[1], reported 1-based as index 2, with
    // power 0.
    if (list[0].exponent == 127) {
      *index = 2;
      return 0;
    }
    // With 126 the text of entry 0 stands in for the missing suffix and goes through the same
    // matching as a sent one. It is read forwards, unlike the entries it is compared with.
    if (list[0].exponent == 126 && list[0].text) {
      suffix = list[0].text;
      len = static_cast<int>(std::strlen(suffix));
    }
    if (len == 0) return 0;
  }
  if (!list) return PXL_ERR_SUFFIX_NOT_ALLOWED;
  // Skips entry 0 when it is a marker or has no text; otherwise the null text would end the loop
  // at once.
  int i = (list[0].exponent > 125 || !list[0].text) ? 1 : 0;
  for (; list[i].text; ++i) {
    const char* k = list[i].text;  // stored reversed
    int klen = static_cast<int>(std::strlen(k));
    if (klen > len) continue;
    bool tail = true;
    // Compares from the end of the suffix, which is why the entries are stored reversed. Whatever
    // is left in front may be a multiplier.
    for (int j = 0; j < klen && tail; ++j) tail = suffix[len - 1 - j] == k[j];
    if (!tail) continue;
    int before = len - klen;
    if (before == 0) {
      *power = list[i].exponent == -128 ? 0 : list[i].exponent;
      *index = static_cast<int16_t>(i + 1);
      return 0;
    }
    int16_t m;
    // Exponent -128 marks an entry that accepts a multiplier. For "MAHZ" against the stored "ZH",
    // two characters remain in front, "MA" gives power 6, and the number is scaled by 10^6. If the
    // remainder is no multiplier, later entries still get their chance.
    if (before <= 2 && list[i].exponent == -128 && pxl_multiplier(suffix, before, &m)) {
      *power = m;
      *index = static_cast<int16_t>(i + 1);
      return 0;
    }
  }
  return PXL_ERR_INVALID_SUFFIX;
}

namespace {

// Suffix matching and, when the list names a unit, conversion by the units converter.
// `converted` is set when the converter already wrote the value.
pxl_status decimal_prologue(const sToken* token, sPxlOpInfo* op, const sParamDesc* desc,
                            sDecimalNumber* d, uint32_t type, void* dest, bool* converted) {
  *d = token->number;
  *converted = false;
  int16_t power, index;
  pxl_status s = pxl_match_suffix(d, desc ? desc->suffixes : nullptr, &power, &index);
  if (s) return s;
  d->suffix_power = power;
  d->suffix_index = index;
  const sSuffixEntry* list = desc ? desc->suffixes : nullptr;
  // A unit on entry 0 is the target unit and makes the converter mandatory: without op or its scum
  // the call is refused.
  if (list && list[0].unit) {
    auto* scum = op ? static_cast<sPxlUnitsConverter*>(op->scum) : nullptr;
    if (!scum) return PXL_ERR_BAD_CALL;
    sDecimalNumber scaled = *d;
    // The sum is formed in int and clamped to the 16-bit exponent field, so a huge exponent cannot
    // wrap round to a small one.
    int e = scaled.exponent + power;
    scaled.exponent = static_cast<int16_t>(e < -32768 ? -32768 : e > 32767 ? 32767 : e);
    // The index is 1-based, so the matched entry is list[index - 1]. Without a matched suffix the
    // source unit is passed as null.
    const void* src_unit = index > 0 ? list[index - 1].unit : nullptr;
    s = scum->convert(scum, dest, &scaled, type, list[0].unit, kPxlUnitsDecimalSource, src_unit);
    *converted = true;
    return s;
  }
  return 0;
}

// Integer of at most `max_digits` digits, rounded half up; range checked by the caller.
bool decimal_integer(const sDecimalNumber* d, int power, int max_digits, int64_t* out) {
  *out = 0;
  if (d->digits[0] == 0) return true;
  int k = d->exponent + power + kPxlDigits;
  if (k > max_digits) return false;
  int64_t v = 0;
  // With k zero or negative the loop does not run and v stays 0.
  for (int i = 0; i < k; ++i) v = v * 10 + d->digits[i];
  // The first dropped digit decides the rounding. Digits 1 2 5 with k = 2 give 12, then 13. With k
  // = 0 a leading 5 rounds up to 1, while a negative k stays 0. The sign is applied afterwards, so
  // -12.5 becomes -13.
  if (k >= 0 && k < kPxlDigits && d->digits[k] >= 5) ++v;
  *out = d->negative ? -v : v;
  return true;
}

pxl_status dec_integer(const sToken* token, sPxlOpInfo* op, const sParamDesc* desc, int64_t lo,
                       int64_t hi, int max_digits, uint32_t type, sPxlNumber* out) {
  sDecimalNumber d;
  bool converted;
  pxl_status s = decimal_prologue(token, op, desc, &d, type, &out->value, &converted);
  // Type and suffix index are stored before the status is tested, so they are set for converted
  // values too; the converter has written only the value.
  out->numeric_type = type;
  out->suffix_index = static_cast<uint16_t>(d.suffix_index);
  if (s || converted) return s;
  int64_t v;
  // The range is tested after rounding: for an 8-bit signed target 127.4 becomes 127 and passes,
  // while 127.5 becomes 128 and is refused.
  if (!decimal_integer(&d, d.suffix_power, max_digits, &v) || v < lo || v > hi)
    return PXL_ERR_OUT_OF_RANGE;
  switch (type) {
    case PXL_NUM_INT8:
      out->value.i8 = static_cast<int8_t>(v);
      break;
    case PXL_NUM_UINT8:
      out->value.u8 = static_cast<uint8_t>(v);
      break;
    case PXL_NUM_INT16:
      out->value.i16 = static_cast<int16_t>(v);
      break;
    case PXL_NUM_UINT16:
      out->value.u16 = static_cast<uint16_t>(v);
      break;
    case PXL_NUM_INT32:
      out->value.i32 = static_cast<int32_t>(v);
      break;
    default:
      out->value.u32 = static_cast<uint32_t>(v);
      break;
  }
  return 0;
}

pxl_status dec_real(const sToken* token, sPxlOpInfo* op, const sParamDesc* desc, bool single,
                    sPxlNumber* out) {
  sDecimalNumber d;
  bool converted;
  uint32_t type = single ? PXL_NUM_FLOAT : PXL_NUM_DOUBLE;
  pxl_status s = decimal_prologue(token, op, desc, &d, type, &out->value, &converted);
  out->numeric_type = type;
  out->suffix_index = static_cast<uint16_t>(d.suffix_index);
  if (s || converted) return s;
  double v = 0;
  // Zero is kept away from the ranged conversion and is set below, where its sign is preserved.
  if (d.digits[0] != 0 && pxl_dec_to_double_ranged(&d, &v, d.suffix_power))
    return PXL_ERR_OUT_OF_RANGE;
  if (d.digits[0] == 0) v = d.negative ? -0.0 : 0.0;
  double a = std::fabs(v);
  // Magnitudes from 9.9e37 to 9.9001e37 stand for infinity; the narrow band absorbs conversion
  // error. These and the not-a-number test come before the size limit, so that a reserved value is
  // not refused as too large.
  if (v >= 9.9e37 && v <= 9.9001e37) {
    v = std::numeric_limits<double>::infinity();
  } else if (v <= -9.9e37 && v >= -9.9001e37) {
    v = -std::numeric_limits<double>::infinity();
  } else if (pxl_is_nan(v) && !std::isinf(v)) {
    v = std::numeric_limits<double>::quiet_NaN();
  } else if (a > 9.9001e37) {
    return PXL_ERR_OUT_OF_RANGE;
  }
  if (single) {
    // Results below the smallest normal float become plain zero, which also drops the sign of a
    // negative zero. The limit above lies below the largest float, so the cast cannot overflow.
    if (std::fabs(v) < 1.17549435e-38) v = 0;
    out->value.f = static_cast<float>(v);
  } else {
    out->value.d = v;
  }
  return 0;
}

sPxlNumber* number_of(void* storage) {
  sPxlParam* p = rec(storage);
  p->type = PXL_PARAM_NUMBER;
  return &p->number;
}

// Pair variants write {value, suffix index} only.
pxl_status to_pair(pxl_status s, const sPxlNumber& n, void* storage) {
  auto* pair = static_cast<sPxlNumberPair*>(storage);
  *pair = sPxlNumberPair{};
  pair->value = n.value;
  pair->suffix_index = n.suffix_index;
  return s;
}

}  // namespace

// The digit limit of 5 is wider than the type on purpose of the range test: 300 has three digits,
// is built in full and then fails against 127, while 100000 is refused before any digit is read.
pxl_status pxl_dec_to_int8(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, -128, 127, 5, PXL_NUM_INT8, number_of(st));
}
pxl_status pxl_dec_to_uint8(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, 0, 255, 5, PXL_NUM_UINT8, number_of(st));
}
pxl_status pxl_dec_to_int16(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, -32768, 32767, 5, PXL_NUM_INT16, number_of(st));
}
pxl_status pxl_dec_to_uint16(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, 0, 65535, 5, PXL_NUM_UINT16, number_of(st));
}
// Ten digits are enough for 4294967295, and the 64-bit intermediate holds any ten-digit value
// before the range test.
pxl_status pxl_dec_to_int32(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, INT32_MIN, INT32_MAX, 10, PXL_NUM_INT32, number_of(st));
}
pxl_status pxl_dec_to_uint32(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_integer(t, op, d, 0, UINT32_MAX, 10, PXL_NUM_UINT32, number_of(st));
}
pxl_status pxl_dec_to_float(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_real(t, op, d, true, number_of(st));
}
pxl_status pxl_dec_to_double(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  return dec_real(t, op, d, false, number_of(st));
}

pxl_status pxl_dec_to_int16_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  // The number is passed by reference, so to_pair reads it only after dec_integer has filled it,
  // whichever argument is evaluated first.
  return to_pair(dec_integer(t, op, d, -32768, 32767, 5, PXL_NUM_INT16, &n), n, st);
}
pxl_status pxl_dec_to_uint16_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  return to_pair(dec_integer(t, op, d, 0, 65535, 5, PXL_NUM_UINT16, &n), n, st);
}
pxl_status pxl_dec_to_int32_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  return to_pair(dec_integer(t, op, d, INT32_MIN, INT32_MAX, 10, PXL_NUM_INT32, &n), n, st);
}
pxl_status pxl_dec_to_uint32_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  return to_pair(dec_integer(t, op, d, 0, UINT32_MAX, 10, PXL_NUM_UINT32, &n), n, st);
}
pxl_status pxl_dec_to_float_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  return to_pair(dec_real(t, op, d, true, &n), n, st);
}
pxl_status pxl_dec_to_double_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlNumber n{};
  return to_pair(dec_real(t, op, d, false, &n), n, st);
}

namespace {
// Boolean of a number: its magnitude rounded half up is not 0; the sign does not matter.
pxl_status decimal_bool(const sToken* t, int32_t* value) {
  const sDecimalNumber& d = t->number;
  if (d.suffix_len) return PXL_ERR_SUFFIX_NOT_ALLOWED;
  // k counts the digits before the decimal point. With k of 1 or more the magnitude is at least 1;
  // with k = 0 it lies between 0.1 and 1, so the first digit settles it: 0.5 gives 1, 0.49 gives 0
  // and -0.7 gives 1.
  int k = d.exponent + kPxlDigits;
  if (d.digits[0] == 0)
    *value = 0;
  else if (k >= 1)
    *value = 1;
  else
    *value = (k == 0 && d.digits[0] >= 5) ? 1 : 0;
  return 0;
}
}  // namespace

pxl_status pxl_dec_to_bool(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_BOOL;
  return decimal_bool(t, &p->choice);
}

pxl_status pxl_dec_to_bool_enum(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_ENUM;
  return decimal_bool(t, &p->choice);
}

// ---- strings, character data ----------------------------------------------------------------

pxl_status pxl_str_to_text(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_STRING;
  // A length mismatch means the string contains a zero byte, which would cut it short for readers
  // of C strings.
  if (!t->text || std::strlen(t->text) != t->length) return PXL_ERR_BAD_STRING;
  p->length = t->length;
  // The text is not copied, so the record is valid only as long as the token's text buffer.
  p->text = t->text;
  return 0;
}

pxl_status pxl_str_to_text_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlParam p;
  pxl_status s = pxl_str_to_text(t, op, &p, d);
  *static_cast<sPxlTextPair*>(st) = {p.length, p.text};
  return s;
}

namespace {
// Returns the list's value for the first keyword that matches, or its position from 0 when the
// list has no values. *value is untouched on failure, so callers that store it regardless must
// preset it.
pxl_status match_keyword(const sToken* t, const sParamDesc* d, int16_t* value) {
  const sKeywordList* list = d ? d->keywords : nullptr;
  if (!list || !list->keywords) return PXL_ERR_NO_KEYWORD_LIST;
  for (int i = 0; list->keywords[i]; ++i) {
    if (pxl_keyword_compare(t->mnemonic, t->length, list->keywords[i]) == 0) {
      *value = list->values ? list->values[i] : static_cast<int16_t>(i);
      return 0;
    }
  }
  return PXL_ERR_ILLEGAL_KEYWORD;
}

// The keyword's code selects the value class. real_type is the numeric type for codes 6 to 8, or
// -1 for integer parameters, which cannot hold those values. On failure type can still be 0, which
// equals PXL_PARAM_BLOCK.
pxl_status numeric_keyword(const sToken* t, const sParamDesc* d, void* st, int real_type) {
  int16_t code;
  sPxlParam* p = rec(st);
  pxl_status s = match_keyword(t, d, &code);
  if (s) return s;
  switch (code) {
    case 1:
      p->type = PXL_PARAM_MIN;
      return 0;
    case 2:
      p->type = PXL_PARAM_MAX;
      return 0;
    case 3:
      p->type = PXL_PARAM_STEP;
      p->direction = 1;
      return 0;
    case 4:
      p->type = PXL_PARAM_STEP;
      p->direction = -1;
      return 0;
    case 5:
      p->type = PXL_PARAM_DEFAULT;
      return 0;
    case 6:
    case 7:
    case 8: {
      if (real_type < 0) return PXL_ERR_ILLEGAL_KEYWORD;
      double v = code == 6   ? std::numeric_limits<double>::quiet_NaN()
                 : code == 7 ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
      p->type = PXL_PARAM_NUMBER;
      p->number.numeric_type = static_cast<uint32_t>(real_type);
      p->number.suffix_index = 0;
      if (real_type == PXL_NUM_FLOAT)
        p->number.value.f = static_cast<float>(v);
      else
        p->number.value.d = v;
      return 0;
    }
    default:
      return PXL_ERR_ILLEGAL_KEYWORD;
  }
}
}  // namespace

pxl_status pxl_chr_to_enum(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc* d) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_ENUM;
  int16_t v = 0;
  pxl_status s = match_keyword(t, d, &v);
  p->choice = v;
  return s;
}

// Writes a bare 32-bit integer, not a record; it is 0 when no keyword matched.
pxl_status pxl_chr_to_enum_pair(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc* d) {
  int16_t v = 0;
  pxl_status s = match_keyword(t, d, &v);
  *static_cast<int32_t*>(st) = v;
  return s;
}

pxl_status pxl_chr_to_int_keyword(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc* d) {
  return numeric_keyword(t, d, st, -1);
}
pxl_status pxl_chr_to_float_keyword(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc* d) {
  return numeric_keyword(t, d, st, PXL_NUM_FLOAT);
}
pxl_status pxl_chr_to_double_keyword(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc* d) {
  return numeric_keyword(t, d, st, PXL_NUM_DOUBLE);
}

pxl_status pxl_chr_to_bool(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_BOOL;
  // An exact, case-sensitive comparison, unlike the keyword lists, which go through
  // pxl_keyword_compare.
  if (std::strcmp(t->mnemonic, "ON") == 0)
    p->choice = 1;
  else if (std::strcmp(t->mnemonic, "OFF") == 0)
    p->choice = 0;
  else
    return PXL_ERR_ILLEGAL_KEYWORD;
  return 0;
}

// Writes a single byte, 0 on failure, since the cleared record has choice 0.
pxl_status pxl_chr_to_bool_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlParam p;
  pxl_status s = pxl_chr_to_bool(t, op, &p, d);
  *static_cast<uint8_t*>(st) = static_cast<uint8_t>(p.choice);
  return s;
}

pxl_status pxl_chr_to_text(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_CHARACTER;
  // Copied into the arena, so the record does not depend on the token. The 14 bytes hold 13
  // characters and the terminator, so t->length must not exceed 13.
  auto* text = static_cast<char*>(op ? pxl_arena_alloc(op->arena, 14) : nullptr);
  if (!text) return PXL_ERR_NO_MEMORY;
  std::memcpy(text, t->mnemonic, t->length);
  text[t->length] = '\0';
  p->length = t->length;
  p->text = text;
  return 0;
}

// ---- blocks ---------------------------------------------------------------------------------

pxl_status pxl_blk_to_data(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_BLOCK;
  if (!op || !op->inStream) return PXL_ERR_BAD_CALL;
  pxl_stream* in = op->inStream;
  if (!t->indefinite) {
    uint32_t n = t->block_length;
    auto* data = static_cast<uint8_t*>(pxl_arena_alloc(op->arena, n + 1));
    if (!data) {
      // Refused, but read past: its bytes must not be taken for program message syntax.
      uint8_t scratch[256];
      for (uint32_t left = n; left > 0;) {
        int32_t r = in->ops->getBlock(in, scratch, left > sizeof scratch ? sizeof scratch : left);
        if (r <= 0) break;
        left -= static_cast<uint32_t>(r);
      }
      return PXL_ERR_TOO_MUCH_DATA;
    }
    uint32_t got = 0;
    // getBlock may deliver less than asked, so it is repeated until the block is full or it
    // returns zero or less.
    while (got < n) {
      int32_t chunk = n - got > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n - got);
      int32_t r = in->ops->getBlock(in, data + got, chunk);
      if (r <= 0) break;
      got += static_cast<uint32_t>(r);
    }
    // Reads one code past the data to notice a pending condition or the end of the message. It is
    // put back below, so the parser still sees it.
    pxl_code c = in->getChar(in);
    if (pxl_status s = pxl_condition_status(c)) return s;
    if (got < n) {
      // A newline carrying END may be the block's last byte; it also ends the message.
      if (got + 1 == n && c == PXL_CODE_NL_END) {
        data[got++] = '\n';
      } else {
        in->ops->ungetChar(in);
        return PXL_ERR_BAD_BLOCK;
      }
    }
    in->ops->ungetChar(in);
    p->block.length = n;
    p->block.data = data;
    return 0;
  }
  constexpr uint32_t kMax = 511;
  auto* data = static_cast<uint8_t*>(pxl_arena_alloc(op->arena, kMax));
  if (!data) return PXL_ERR_TOO_MUCH_DATA;
  // A network connection delivers no END: there the message terminator (a newline) ends the
  // block, which would otherwise never end.
  const bool newlineEnds = pxl_stream_status(in, ios_connection_type) != 0;
  // On other connections a plain newline is ordinary block data and only a newline with END stops
  // the block.
  auto ends = [newlineEnds](pxl_code c) {
    return c == PXL_CODE_NL_END || (newlineEnds && c == '\n');
  };
  uint32_t n = 0;
  for (;;) {
    pxl_code c = in->getChar(in);
    if (ends(c)) {
      in->ops->ungetChar(in);  // the parser sees the end of the message
      break;
    }
    if (pxl_status s = pxl_condition_status(c)) return s;
    if (c > 255) {
      in->ops->ungetChar(in);
      return PXL_ERR_BAD_BLOCK;
    }
    // Tested after the end check, so a block of exactly 511 bytes is accepted and only a further
    // data byte is refused.
    if (n == kMax) {
      // Too long: the rest of the block is read past up to its end (or up to a code that is
      // not data), keeping nothing.
      pxl_code d = c;
      while (d <= 255 && !ends(d)) d = in->getChar(in);
      in->ops->ungetChar(in);
      return PXL_ERR_TOO_MUCH_DATA;
    }
    data[n++] = static_cast<uint8_t>(c);
  }
  // The largest size was reserved up front because the length is unknown until the end; the
  // reservation is now cut to the bytes used.
  pxl_arena_trim(op->arena, data, n);
  p->block.length = n;
  p->block.data = data;
  return 0;
}

pxl_status pxl_blk_to_data_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlParam p;
  pxl_status s = pxl_blk_to_data(t, op, &p, d);
  *static_cast<sPxlBlock*>(st) = p.block;
  return s;
}

// ---- non-decimal numbers --------------------------------------------------------------------

namespace {
// Builds the value from digit characters, which must be valid for the radix and in upper case, as
// they are not checked here. A missing digit text gives 0, and a bits_per_digit of 0 is taken as
// 4.
pxl_status nondec_value(const sToken* t, uint32_t* out) {
  uint32_t v = 0;
  int bits = t->bits_per_digit ? t->bits_per_digit : 4;
  for (const char* p = t->digit_text; p && *p; ++p) {
    int digit = (*p >= '0' && *p <= '9') ? *p - '0' : *p - 'A' + 10;
    // Tests the top bits before they are shifted out, so leading zeros do no harm. In hex a ninth
    // significant digit is refused; in octal 37777777777 fits and 40000000000 does not.
    if (v >> (32 - bits)) return PXL_ERR_OUT_OF_RANGE;
    v = (v << bits) | static_cast<uint32_t>(digit);
  }
  *out = v;
  return 0;
}

pxl_status nondec(const sToken* t, void* st, uint32_t type) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_NUMBER;
  p->number.numeric_type = type;
  p->number.suffix_index = 0;
  uint32_t v;
  if (pxl_status s = nondec_value(t, &v)) return s;
  switch (type) {
    // Signed and unsigned types share the limit because the digits are a bit pattern: hex FF is
    // accepted for an 8-bit signed target and reads back as -1.
    case PXL_NUM_INT8:
    case PXL_NUM_UINT8:
      if (v > 0xFF) return PXL_ERR_OUT_OF_RANGE;
      p->number.value.u8 = static_cast<uint8_t>(v);
      break;
    case PXL_NUM_INT16:
    case PXL_NUM_UINT16:
      if (v > 0xFFFF) return PXL_ERR_OUT_OF_RANGE;
      p->number.value.u16 = static_cast<uint16_t>(v);
      break;
    case PXL_NUM_FLOAT:
      // Real targets take the unsigned value, so hex FFFFFFFF is a large positive number and not
      // -1.
      p->number.value.f = static_cast<float>(v);
      break;
    case PXL_NUM_DOUBLE:
      p->number.value.d = static_cast<double>(v);
      break;
    default:
      p->number.value.u32 = v;
      break;
  }
  return 0;
}
}  // namespace

pxl_status pxl_nondec_to_int8(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_INT8);
}
pxl_status pxl_nondec_to_uint8(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_UINT8);
}
pxl_status pxl_nondec_to_int16(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_INT16);
}
pxl_status pxl_nondec_to_uint16(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_UINT16);
}
pxl_status pxl_nondec_to_int32(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_INT32);
}
pxl_status pxl_nondec_to_uint32(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_UINT32);
}
pxl_status pxl_nondec_to_float(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_FLOAT);
}
pxl_status pxl_nondec_to_double(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  return nondec(t, st, PXL_NUM_DOUBLE);
}
pxl_status pxl_nondec_raw(const sToken* t, sPxlOpInfo*, void* st, const sParamDesc*) {
  auto* raw = static_cast<sPxlNondecRaw*>(st);
  *raw = sPxlNondecRaw{};
  // Set before the digits are evaluated, so the radix is stored even when the value overflows and
  // stays 0.
  raw->radix = t->radix;
  return nondec_value(t, &raw->value);
}

// ---- expressions ----------------------------------------------------------------------------

namespace {
// Bounded writer: put refuses the 256th character. The buffer must hold kMax + 1 bytes, which
// leaves room for the terminator.
struct ExprWriter {
  char* text;
  int n = 0;
  static constexpr int kMax = 255;
  bool put(pxl_code c) {
    if (n >= kMax) return false;
    text[n++] = static_cast<char>(c);
    return true;
  }
};
}  // namespace

// Copies an expression up to its closing parenthesis. The opening one must already have been read,
// since a ')' at depth 0 ends the text; that ')' is consumed but not stored. On failure reading
// stops where it is, and length and text stay empty.
pxl_status pxl_expr_to_text(const sToken*, sPxlOpInfo* op, void* st, const sParamDesc*) {
  sPxlParam* p = rec(st);
  p->type = PXL_PARAM_EXPRESSION;
  if (!op || !op->inStream) return PXL_ERR_BAD_CALL;
  pxl_stream* in = op->inStream;
  ExprWriter w{static_cast<char*>(pxl_arena_alloc(op->arena, ExprWriter::kMax + 1))};
  if (!w.text) return PXL_ERR_TOO_MUCH_DATA;
  constexpr int kMaxNesting = 6;
  int depth = 0;
  for (;;) {
    pxl_code c = in->getChar(in);
    if (pxl_status s = pxl_condition_status(c)) return s;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c == '(') {
      if (++depth > kMaxNesting) return PXL_ERR_EXPRESSION_NESTING;
    } else if (c == '"' || c == '\'') {
      if (!w.put(c)) return PXL_ERR_EXPRESSION_TOO_LONG;
      for (;;) {
        pxl_code q = in->getChar(in);
        if (pxl_status s = pxl_condition_status(q)) return s;
        if (q > 255) return PXL_ERR_EXPRESSION_CHAR;
        if (!w.put(q)) return PXL_ERR_EXPRESSION_TOO_LONG;
        if (q == c) break;
      }
      continue;
    } else if (c == '#') {
      if (!w.put(c)) return PXL_ERR_EXPRESSION_TOO_LONG;
      pxl_code d = in->getChar(in);
      if (pxl_status s = pxl_condition_status(d)) return s;
      if (!w.put(d)) return PXL_ERR_EXPRESSION_TOO_LONG;
      pxl_code u = pxl_upcase(d);
      // For these headers only the prefix is special; the digits that follow are plain characters
      // for the main loop.
      if (u == 'H' || u == 'Q' || u == 'B') continue;
      if (d < '1' || d > '9') return PXL_ERR_EXPRESSION_NESTING;  // indefinite or bad header
      uint32_t length = 0;
      // The first digit says how many length digits follow. In #15AB)CD the 1 announces one digit,
      // the 5 announces five bytes, and the ')' among them is copied as data. Nine length digits
      // at most fit in 32 bits.
      for (int i = 0; i < d - '0'; ++i) {
        pxl_code g = in->getChar(in);
        if (pxl_status s = pxl_condition_status(g)) return s;
        if (g < '0' || g > '9') return PXL_ERR_EXPRESSION_NESTING;
        if (!w.put(g)) return PXL_ERR_EXPRESSION_TOO_LONG;
        length = length * 10 + (g - '0');
      }
      for (uint32_t i = 0; i < length; ++i) {
        pxl_code b = in->getChar(in);
        if (pxl_status s = pxl_condition_status(b)) return s;
        if (b > 255) return PXL_ERR_EXPRESSION_CHAR;
        if (!w.put(b)) return PXL_ERR_EXPRESSION_TOO_LONG;
      }
      continue;
    } else if (c < 32 || c > 126) {
      return PXL_ERR_EXPRESSION_CHAR;
    }
    if (!w.put(c)) return PXL_ERR_EXPRESSION_TOO_LONG;
  }
  w.text[w.n] = '\0';
  pxl_arena_trim(op->arena, w.text, w.n + 1);
  // Quoted text and blocks may contain zero bytes, so this length is the true size and strlen may
  // report less.
  p->length = static_cast<uint16_t>(w.n);
  p->text = w.text;
  return 0;
}

// The local record is cleared before anything can fail, so a failed conversion writes length 0 and
// a null text.
pxl_status pxl_expr_to_text_pair(const sToken* t, sPxlOpInfo* op, void* st, const sParamDesc* d) {
  sPxlParam p;
  pxl_status s = pxl_expr_to_text(t, op, &p, d);
  *static_cast<sPxlTextPair*>(st) = {p.length, p.text};
  return s;
}
