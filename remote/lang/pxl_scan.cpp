/*
 * Splits a stream of input codes into tokens and hands out the memory that their texts need.
 * pxl_scan reads one code, looks up its class in a constant table and passes control to the
 * routine for that kind of token, which mostly reads until a code no longer fits and puts that one
 * back for the next call. Results go into the caller's sToken, while strings, non-decimal digits
 * and surplus decimal digits go into the arena and last until it is released below them. Stream
 * conditions share the code range above 255 and come back as negative statuses.
 */
#include "remote/lang/pxl_scan.h"

#include <cstring>

// ---- arena ----------------------------------------------------------------------------------

namespace {
constexpr size_t kArenaAlign = alignof(std::max_align_t);
// The mask works because an alignment is a power of two. With an alignment of 16, 13 becomes 16
// and 17 becomes 32. A size close to the top of size_t wraps to a small value, which
// pxl_arena_alloc checks for.
size_t round_up(size_t n) { return (n + kArenaAlign - 1) & ~(kArenaAlign - 1); }
}  // namespace

void pxl_arena_init(sPxlArena* a, void* buffer, size_t size) {
  auto* b = static_cast<uint8_t*>(buffer);
  auto start = reinterpret_cast<uintptr_t>(b);
  uintptr_t aligned = (start + kArenaAlign - 1) & ~(uintptr_t)(kArenaAlign - 1);
  // A null buffer, or one with no byte left after alignment, gives an arena whose top equals its
  // end, so each later allocation returns null without a special case.
  if (!b || aligned - start >= size) {
    a->top = a->end = b;
    return;
  }
  a->top = b + (aligned - start);
  a->end = b + size;
}

size_t pxl_arena_free(const sPxlArena* a, uint8_t** top) {
  if (top) *top = a->top;
  return static_cast<size_t>(a->end - a->top);
}

void* pxl_arena_alloc(sPxlArena* a, size_t size) {
  // Zero is treated as one byte, so two blocks never share an address.
  size_t n = round_up(size ? size : 1);
  // The first test catches the wrap in round_up, the second compares with the space left instead
  // of moving the pointer first. On failure top stays where it was.
  if (n < size || n > static_cast<size_t>(a->end - a->top)) return nullptr;
  uint8_t* block = a->top;
  a->top += n;
  return block;
}

// Moves top back to just behind this block, so a block allocated after it would be handed out
// again; hence the rule that it must be the last one. Scan routines reserve the longest text they
// accept and trim once the real length is known. A size of 0 still keeps one alignment unit.
void pxl_arena_trim(sPxlArena* a, void* block, size_t size) {
  auto* b = static_cast<uint8_t*>(block);
  size_t n = round_up(size ? size : 1);
  if (b + n <= a->end) a->top = b + n;
}

uint8_t* pxl_arena_mark(const sPxlArena* a) { return a->top; }
// Gives back every block allocated since the mark in one step. Token pointers into that space must
// not be used afterwards, because the next allocation reuses it.
void pxl_arena_release(sPxlArena* a, uint8_t* mark) { a->top = mark; }

// ---- character classes ----------------------------------------------------------------------

namespace {

enum : int {
  C_LETTER = 0,
  C_DIGIT = 1,
  C_UNDERSCORE = 2,
  C_WHITE = 3,
  C_HASH = 4,
  C_QUOTE = 5,
  C_OTHER = 6,
  C_COLON = 7,
  C_SEMI = 8,
  C_QUESTION = 9,
  C_LPAREN = 10,
  C_RPAREN = 11,
  C_STAR = 15,
  C_PLUS = 16,
  C_MINUS = 17,
  C_POINT = 18,
  C_SLASH = 19,
  C_COMMA = 20,
  C_NEWLINE = 25,
  C_END = 26,
  C_CONDITION = 27,
  C_GET = 28,
  C_DOLLAR = 30,
  C_AT = 31,
};

// One class per code, worked out at compile time: 0 to 255 are input bytes, 256 to 263 are special
// codes of the stream. The assignments go from general to specific, and later ones replace earlier
// ones.
struct ClassTable {
  uint8_t cls[264];
  constexpr ClassTable() : cls{} {
    for (int c = 0; c < 264; ++c) cls[c] = C_OTHER;
    for (int c = 0; c <= 32; ++c) cls[c] = C_WHITE;
    // Must come after the white-space loop, which also covers code 10. Otherwise a newline would
    // be skipped as white space and would not end a message.
    cls[10] = C_NEWLINE;
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = C_LETTER;
    for (int c = 'a'; c <= 'z'; ++c) cls[c] = C_LETTER;
    for (int c = '0'; c <= '9'; ++c) cls[c] = C_DIGIT;
    cls[static_cast<int>('_')] = C_UNDERSCORE;
    cls[static_cast<int>('#')] = C_HASH;
    cls[static_cast<int>('"')] = C_QUOTE;
    cls[static_cast<int>('\'')] = C_QUOTE;
    cls[static_cast<int>(':')] = C_COLON;
    cls[static_cast<int>(';')] = C_SEMI;
    cls[static_cast<int>('?')] = C_QUESTION;
    cls[static_cast<int>('(')] = C_LPAREN;
    cls[static_cast<int>(')')] = C_RPAREN;
    cls[static_cast<int>('*')] = C_STAR;
    cls[static_cast<int>('+')] = C_PLUS;
    cls[static_cast<int>('-')] = C_MINUS;
    cls[static_cast<int>('.')] = C_POINT;
    cls[static_cast<int>('/')] = C_SLASH;
    cls[static_cast<int>(',')] = C_COMMA;
    cls[static_cast<int>('$')] = C_DOLLAR;
    cls[static_cast<int>('@')] = C_AT;
    cls[256] = C_END;
    cls[257] = C_END;
    cls[258] = C_GET;
    cls[259] = C_CONDITION;
    cls[260] = C_CONDITION;
    cls[261] = C_CONDITION;
    cls[262] = C_CONDITION;
    cls[263] = C_OTHER;
  }
};

constexpr ClassTable kClasses;

inline pxl_code next(pxl_stream* in) { return in->getChar(in); }
// ungetChar is given no code, so the stream itself must know what was read last. Use this only
// after a next().
inline void unget(pxl_stream* in) { in->ops->ungetChar(in); }

bool is_digit(pxl_code c) { return c >= '0' && c <= '9'; }

// Stream condition of `c` or, for any other code, `otherwise`.
pxl_status condition_or(pxl_code c, pxl_status otherwise) {
  pxl_status s = pxl_condition_status(c);
  return s ? s : otherwise;
}

// Upper-cases and collects letters, digits and underscores. A directly following '?' or ':' is
// consumed and shows only in the returned kind: "volt?" gives the text "VOLT", length 4 and
// PXL_TOK_MNEMONIC_QUERY.
int16_t scan_mnemonic(pxl_code first, pxl_stream* in, sToken* t) {
  t->length = 0;
  t->mnemonic[t->length++] = static_cast<char>(pxl_upcase(first));
  for (;;) {
    pxl_code c = next(in);
    int cls = pxl_char_class(c);
    if (cls == C_LETTER || cls == C_DIGIT || cls == C_UNDERSCORE) {
      // Twelve characters fit; the thirteenth ends the scan with an error, and the rest of the
      // word stays in the stream.
      if (t->length >= kPxlMnemonicMax) return PXL_ERR_MNEMONIC_TOO_LONG;
      t->mnemonic[t->length++] = static_cast<char>(pxl_upcase(c));
      continue;
    }
    t->mnemonic[t->length] = '\0';
    if (c == '?') return PXL_TOK_MNEMONIC_QUERY;
    if (c == ':') return PXL_TOK_MNEMONIC_COLON;
    if (cls == C_CONDITION) return pxl_condition_status(c);
    unget(in);
    return PXL_TOK_MNEMONIC;
  }
}

int digit_value(pxl_code c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = pxl_upcase(c);
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any radix used here, so the caller's range check refuses it.
  return 99;
}

// Reads the digits after "#H", "#Q" or "#B" as text, without computing a value. "#H00ff" gives
// radix 16, 4 bits per digit, the text "FF" and length 2.
int16_t scan_nondecimal(pxl_code letter, pxl_stream* in, sToken* t, sPxlArena* arena) {
  letter = pxl_upcase(letter);
  t->radix = letter == 'H' ? 16 : letter == 'Q' ? 8 : 2;
  t->bits_per_digit = letter == 'H' ? 4 : letter == 'Q' ? 3 : 1;
  constexpr int kMaxDigits = 255;
  auto* text = static_cast<char*>(pxl_arena_alloc(arena, kMaxDigits + 1));
  if (!text) return PXL_ERR_NO_MEMORY;
  int n = 0;
  pxl_code c = next(in);
  int cls = pxl_char_class(c);
  if (cls != C_LETTER && cls != C_DIGIT) return condition_or(c, PXL_ERR_BAD_NONDECIMAL);
  while (cls == C_LETTER || cls == C_DIGIT) {
    int v = digit_value(c);
    if (v >= t->radix) return PXL_ERR_BAD_NONDECIMAL;
    // Leading zeros are dropped, so the limit of 255 counts significant digits only.
    if (v != 0 || n > 0) {
      if (n >= kMaxDigits) return PXL_ERR_OUT_OF_RANGE;
      text[n++] = static_cast<char>(pxl_upcase(c));
    }
    c = next(in);
    cls = pxl_char_class(c);
  }
  unget(in);
  // Zeros alone stored nothing above; one '0' keeps the text from being empty.
  if (n == 0) text[n++] = '0';
  text[n] = '\0';
  pxl_arena_trim(arena, text, n + 1);
  t->digit_text = text;
  t->length = static_cast<uint16_t>(n);
  return PXL_TOK_NONDECIMAL;
}

// The first digit tells how many length digits follow: for "#3128" count is 3 and block_length
// becomes 128. Only the header is read, so the data bytes are still in the stream and the caller
// must take them before it scans the next token.
int16_t scan_block_header(pxl_code digit, pxl_stream* in, sToken* t) {
  int count = digit - '0';
  uint32_t length = 0;
  for (int i = 0; i < count; ++i) {
    pxl_code c = next(in);
    if (!is_digit(c)) return condition_or(c, PXL_ERR_BAD_BLOCK);
    length = length * 10 + (c - '0');  // at most nine digits: fits 32 bits
  }
  t->block_length = length;
  t->indefinite = 0;
  return PXL_TOK_BLOCK;
}

// Accepts either quote character, and the same one must close the string. A doubled quote stands
// for one: 'it''s' becomes it's. Zero bytes are stored like others, so rely on the length and not
// on the terminator.
int16_t scan_string(pxl_code quote, pxl_stream* in, sToken* t, sPxlArena* arena) {
  constexpr int kMaxString = 254;
  auto* text = static_cast<char*>(pxl_arena_alloc(arena, kMaxString + 1));
  int n = 0;
  bool too_long = false;
  for (;;) {
    pxl_code c = next(in);
    // A special code arrived before the closing quote. A newline byte is below 256 and is taken as
    // text.
    if (c > 255) return condition_or(c, PXL_ERR_BAD_STRING);
    if (c == quote) {
      // One code of lookahead tells a closing quote from a doubled one. If it is doubled, c still
      // holds the quote and is stored below.
      pxl_code after = next(in);
      if (after != quote) {
        unget(in);
        break;
      }
    }
    if (n < kMaxString && text) {
      text[n++] = static_cast<char>(c);
    } else {
      too_long = true;  // read on to the closing quote, then refuse
    }
  }
  if (too_long || !text) {
    if (text) pxl_arena_trim(arena, text, 0);
    return PXL_ERR_TOO_MUCH_DATA;
  }
  text[n] = '\0';
  pxl_arena_trim(arena, text, n + 1);
  t->text = text;
  t->length = static_cast<uint16_t>(n);
  return PXL_TOK_STRING;
}

}  // namespace

int pxl_char_class(pxl_code c) {
  return c < 264 ? static_cast<int>(kClasses.cls[c]) : static_cast<int>(C_OTHER);
}

pxl_status pxl_condition_status(pxl_code c) {
  switch (c) {
    case PXL_CODE_DCAS:
      return PXL_CTL_DEVICE_CLEAR;
    case PXL_CODE_QUERY_UNTERMINATED:
      return PXL_ERR_QUERY_UNTERMINATED;
    case PXL_CODE_QUERY_INTERRUPTED:
      return PXL_ERR_QUERY_INTERRUPTED;
    case PXL_CODE_EOF:
      return PXL_CTL_STREAM_CLOSED;
    default:
      return 0;
  }
}

pxl_code pxl_upcase(pxl_code c) {
  return (c >= 'a' && c <= 'z') ? static_cast<pxl_code>(c - 'a' + 'A') : c;
}

// Returns the kind, or a negative status, in which case t->kind stays 0. Only the fields belonging
// to the returned kind are filled; others may hold values from an earlier token.
int16_t pxl_scan(pxl_stream* in, sToken* t, sPxlArena* arena) {
  pxl_code c = next(in);
  t->kind = 0;
  int16_t kind;
  switch (pxl_char_class(c)) {
    case C_LETTER:
      kind = scan_mnemonic(c, in, t);
      break;
    case C_DIGIT:
    case C_POINT:
      // pxl_scan_number leaves the sign alone, so it must be set before the call, or the sign of
      // an earlier number would remain.
      t->number.negative = 0;
      kind = pxl_scan_number(t, 1, c, in, arena);
      break;
    case C_WHITE:
      // A run of white space becomes one token. Newline has its own class and ends the run.
      do {
        c = next(in);
      } while (pxl_char_class(c) == C_WHITE);
      unget(in);
      kind = PXL_TOK_WHITE;
      break;
    case C_HASH: {
      pxl_code d = next(in);
      if (d >= '1' && d <= '9') {
        kind = scan_block_header(d, in, t);
      } else if (d == '0') {
        // "#0" announces a block without a length, so the indefinite mark, not the zero length,
        // tells the caller how to read it.
        t->block_length = 0;
        t->indefinite = 1;
        kind = PXL_TOK_BLOCK;
      } else if (pxl_upcase(d) == 'H' || pxl_upcase(d) == 'Q' || pxl_upcase(d) == 'B') {
        kind = scan_nondecimal(d, in, t, arena);
      } else {
        kind = condition_or(d, PXL_ERR_BAD_HASH);
      }
      break;
    }
    case C_QUOTE:
      kind = scan_string(c, in, t, arena);
      break;
    case C_COLON:
      kind = PXL_TOK_COLON;
      break;
    case C_SEMI:
      kind = PXL_TOK_SEMICOLON;
      break;
    case C_QUESTION:
      kind = PXL_TOK_QUESTION;
      break;
    case C_LPAREN:
      kind = PXL_TOK_LPAREN;
      break;
    case C_RPAREN:
      kind = PXL_TOK_RPAREN;
      break;
    case C_STAR:
      kind = PXL_TOK_STAR;
      break;
    case C_COMMA:
      kind = PXL_TOK_COMMA;
      break;
    case C_AT:
      kind = PXL_TOK_AT;
      break;
    case C_NEWLINE:
    case C_END:
      kind = PXL_TOK_TERMINATOR;
      break;
    case C_GET:
      kind = PXL_TOK_GET;
      break;
    case C_CONDITION:
      kind = pxl_condition_status(c);
      break;
    case C_PLUS:
    case C_MINUS: {
      t->number.negative = c == '-';
      pxl_code d = next(in);
      int cls = pxl_char_class(d);
      if (cls == C_DIGIT || cls == C_POINT) {
        kind = pxl_scan_number(t, 1, d, in, arena);
      } else if (cls == C_CONDITION) {
        // The condition code is consumed here, so its status has to be passed on instead of a
        // plain number error.
        kind = pxl_condition_status(d);
      } else {
        unget(in);
        kind = PXL_ERR_BAD_NUMBER;
      }
      break;
    }
    case C_DOLLAR: {
      pxl_code d = next(in);
      if (d >= '1' && d <= '9') {
        t->ref = d - '0';
        kind = PXL_TOK_DOLLAR;
      } else {
        unget(in);
        kind = PXL_ERR_INVALID_CHAR;
      }
      break;
    }
    default:
      kind = PXL_ERR_INVALID_CHAR;
      break;
  }
  if (kind > 0) t->kind = kind;
  return kind;
}

// Collects up to sixteen significant digits and adjusts the exponent so that they can be read as
// one integer. "12.5" stores 1, 2, 5 with exponent -1; filling the other thirteen places lowers it
// to -14, and 1250000000000000 times ten to -14 is 12.5 again.
int16_t pxl_scan_number(sToken* t, int, pxl_code c, pxl_stream* in, sPxlArena* arena) {
  sDecimalNumber& d = t->number;
  std::memset(d.digits, 0, sizeof d.digits);
  d.overflow = nullptr;
  d.overflow_count = 0;
  d.suffix_len = 0;
  d.suffix[0] = '\0';
  d.suffix_power = 0;
  d.suffix_index = 0;

  constexpr int kMaxOverflow = 255;
  int32_t exp = 0;  // counted wide, checked against the 16-bit range below
  bool point = false, any_digit = false;
  int n = 0;
  uint8_t* overflow = nullptr;
  int overflow_n = 0;
  bool significant = false;

  for (;; c = next(in)) {
    if (c == '.') {
      if (point) {
        unget(in);
        return PXL_ERR_BAD_NUMBER;
      }
      point = true;
      continue;
    }
    if (!is_digit(c)) break;
    any_digit = true;
    int v = c - '0';
    if (!significant && v == 0) {  // leading zero
      // A zero right after the point is not stored but still moves the value: "0.05" reaches its 5
      // with the exponent already at -1.
      if (point) --exp;
      continue;
    }
    significant = true;
    if (n < kPxlDigits) {
      d.digits[n++] = static_cast<uint8_t>(v);
      if (point) --exp;
    } else {
      // Surplus digits go to the arena, which is asked for space only when the seventeenth digit
      // appears. Before the point each one raises the exponent, even beyond the 255 that are kept,
      // so the magnitude stays right.
      if (!overflow && overflow_n == 0) {
        overflow = static_cast<uint8_t*>(pxl_arena_alloc(arena, kMaxOverflow));
        if (!overflow) return PXL_ERR_NO_MEMORY;
      }
      if (overflow_n < kMaxOverflow) overflow[overflow_n++] = static_cast<uint8_t>(v);
      if (!point) ++exp;
    }
    if (exp < -32767 || exp > 32766) return PXL_ERR_TOO_MANY_DIGITS;
  }
  if (!any_digit) {
    pxl_status s = pxl_condition_status(c);
    if (s) return s;
    unget(in);
    return PXL_ERR_BAD_NUMBER;
  }
  if (overflow) {
    pxl_arena_trim(arena, overflow, overflow_n);
    d.overflow = overflow;
    d.overflow_count = static_cast<uint8_t>(overflow_n);
  }
  if (n == 0) n = 1;      // only zeros: position 0 holds 0
  exp -= kPxlDigits - n;  // fill the remaining positions with zeros
  // Checked again because leading zeros skip the test in the loop and the filling has just lowered
  // the exponent by up to 15.
  if (exp < -32767 || exp > 32766) return PXL_ERR_TOO_MANY_DIGITS;

  while (pxl_char_class(c) == C_WHITE) c = next(in);

  int32_t written = 0;
  bool e_is_suffix = false;
  if (pxl_upcase(c) == 'E') {
    pxl_code e = next(in);
    int cls = pxl_char_class(e);
    // An 'E' starts an exponent only before white space, a sign or a digit. Otherwise it is the
    // first letter of a suffix: "5E3" has exponent 3, "5EV" has the suffix "EV".
    if (cls == C_WHITE || cls == C_PLUS || cls == C_MINUS || cls == C_DIGIT) {
      while (pxl_char_class(e) == C_WHITE) e = next(in);
      bool neg = false;
      if (e == '+' || e == '-') {
        neg = e == '-';
        e = next(in);
      }
      if (!is_digit(e)) {
        pxl_status s = pxl_condition_status(e);
        if (s) return s;
        unget(in);
        return PXL_ERR_BAD_NUMBER;
      }
      while (is_digit(e)) {
        // Tested before multiplying: 3275 can still grow to 32759, while 3276 followed by another
        // digit is refused.
        if (written > 3275) return PXL_ERR_EXPONENT_TOO_LARGE;
        written = written * 10 + (e - '0');
        e = next(in);
      }
      if (neg) written = -written;
      c = e;
    } else {
      e_is_suffix = true;
      unget(in);
    }
  }
  int32_t total = exp + written;
  if (total < -32768 || total > 32767) return PXL_ERR_EXPONENT_TOO_LARGE;
  d.exponent = static_cast<int16_t>(total);

  if (e_is_suffix) {
    // The 'E' was already consumed and only the code after it was put back, so it is stored by
    // hand before reading goes on.
    d.suffix[d.suffix_len++] = 'E';
    c = next(in);
  } else {
    while (pxl_char_class(c) == C_WHITE) c = next(in);
  }
  if (e_is_suffix || pxl_char_class(c) == C_LETTER || c == '/') {
    for (;; c = next(in)) {
      int cls = pxl_char_class(c);
      if (cls != C_LETTER && cls != C_DIGIT && cls != C_MINUS && cls != C_POINT && cls != C_SLASH)
        break;
      if (d.suffix_len >= kPxlSuffixMax) return PXL_ERR_SUFFIX_TOO_LONG;
      d.suffix[d.suffix_len++] = static_cast<char>(pxl_upcase(c));
    }
    d.suffix[d.suffix_len] = '\0';
  }
  // Puts back the one code that ended the number. White space in front of that code has been
  // consumed, so no white-space token follows for it.
  unget(in);
  return PXL_TOK_DECIMAL;
}

void pxl_skip_message(pxl_stream* in) {
  for (;;) {
    pxl_code c = next(in);
    if (c == '\n' || c == PXL_CODE_END || c == PXL_CODE_NL_END) return;
    // Other special codes are left in the stream, so that the next scan sees them and can return
    // their status. PXL_CODE_GET is skipped like message text.
    if (c > 255 && c != PXL_CODE_GET) {
      unget(in);
      return;
    }
  }
}
