// Lexical scanner of program messages, the token record it fills and the parse arena in which
// texts, digit strings, command records and output areas of one unit live.
#pragma once

#include <cstddef>
#include <cstdint>

#include "remote/lang/pxl_base.h"
#include "remote/lang/pxl_stream.h"

// ---- parse arena: a bump allocator over the parser's buffer --------------------------------
struct sPxlArena {
  uint8_t* top;  // next free byte
  uint8_t* end;  // one past the last usable byte
};

void pxl_arena_init(sPxlArena* a, void* buffer, size_t size);
// Remaining bytes; the current top through `top` when given.
size_t pxl_arena_free(const sPxlArena* a, uint8_t** top = nullptr);
// A block of `size` bytes (rounded up so that every block is aligned for any record), or null.
void* pxl_arena_alloc(sPxlArena* a, size_t size);
// Shrinks the last block handed out to `size` bytes.
void pxl_arena_trim(sPxlArena* a, void* block, size_t size);
uint8_t* pxl_arena_mark(const sPxlArena* a);
void pxl_arena_release(sPxlArena* a, uint8_t* mark);

// ---- tokens ---------------------------------------------------------------------------------
inline constexpr int16_t PXL_TOK_SEMICOLON = 1;
inline constexpr int16_t PXL_TOK_TERMINATOR = 2;
inline constexpr int16_t PXL_TOK_GET = 3;
inline constexpr int16_t PXL_TOK_WHITE = 4;
inline constexpr int16_t PXL_TOK_RPAREN = 5;
inline constexpr int16_t PXL_TOK_AT = 6;
inline constexpr int16_t PXL_TOK_COMMA = 9;
inline constexpr int16_t PXL_TOK_STAR = 10;
inline constexpr int16_t PXL_TOK_QUESTION = 11;
inline constexpr int16_t PXL_TOK_COLON = 12;
inline constexpr int16_t PXL_TOK_NONDECIMAL = 13;
inline constexpr int16_t PXL_TOK_DECIMAL = 14;
inline constexpr int16_t PXL_TOK_STRING = 15;
inline constexpr int16_t PXL_TOK_LPAREN = 16;
inline constexpr int16_t PXL_TOK_DOLLAR = 17;
inline constexpr int16_t PXL_TOK_BLOCK = 18;
inline constexpr int16_t PXL_TOK_MNEMONIC = 19;
inline constexpr int16_t PXL_TOK_MNEMONIC_QUERY = 20;
inline constexpr int16_t PXL_TOK_MNEMONIC_COLON = 21;

// Scanner statuses (mapped to standard errors by the error table).
inline constexpr pxl_status PXL_ERR_OUT_OF_RANGE = -11;
inline constexpr pxl_status PXL_ERR_QUERY_UNTERMINATED = -12;
inline constexpr pxl_status PXL_ERR_QUERY_INTERRUPTED = -13;
inline constexpr pxl_status PXL_ERR_MNEMONIC_TOO_LONG = -16;
inline constexpr pxl_status PXL_ERR_BAD_NUMBER = -17;
inline constexpr pxl_status PXL_ERR_BAD_BLOCK = -18;
inline constexpr pxl_status PXL_ERR_BAD_HASH = -19;
inline constexpr pxl_status PXL_ERR_BAD_NONDECIMAL = -20;
inline constexpr pxl_status PXL_ERR_BAD_STRING = -21;
inline constexpr pxl_status PXL_ERR_TOO_MANY_DIGITS = -23;
inline constexpr pxl_status PXL_ERR_INVALID_CHAR = -39;
inline constexpr pxl_status PXL_ERR_TOO_MUCH_DATA = -52;
inline constexpr pxl_status PXL_ERR_SUFFIX_TOO_LONG = -53;
inline constexpr pxl_status PXL_ERR_EXPONENT_TOO_LARGE = -58;
inline constexpr pxl_status PXL_CTL_DEVICE_CLEAR = -102;
inline constexpr pxl_status PXL_CTL_STREAM_CLOSED = -103;

constexpr int kPxlMnemonicMax = 12;
constexpr int kPxlSuffixMax = 13;
constexpr int kPxlDigits = 16;

// Decimal number: value = the sixteen digits read as an integer times ten to `exponent`.
struct sDecimalNumber {
  uint16_t negative;
  uint8_t digits[kPxlDigits];
  int16_t exponent;
  const uint8_t* overflow;  // digit values beyond the sixteenth (in the arena)
  uint8_t overflow_count;
  uint16_t suffix_len;
  char suffix[kPxlSuffixMax + 1];
  int16_t suffix_power;  // filled by the conversions: power of ten of the matched suffix
  int16_t suffix_index;  // filled by the conversions: index of the matched suffix
};

struct sToken {
  int16_t kind;
  // mnemonic (19, 20, 21), letters upper-cased
  uint16_t length;
  char mnemonic[kPxlMnemonicMax + 2];
  // decimal number (14)
  sDecimalNumber number;
  // non-decimal number (13)
  uint16_t radix;
  const char* digit_text;
  uint16_t bits_per_digit;
  // string (15): length in `length`
  const char* text;
  // block header (18)
  uint32_t block_length;
  uint8_t indefinite;
  // "$" reference (17)
  uint16_t ref;
};

// The next token: its kind (positive) or a status (negative).
int16_t pxl_scan(pxl_stream* in, sToken* token, sPxlArena* arena);
// Decimal number whose first code has already been read (the sign, when any, is in token).
int16_t pxl_scan_number(sToken* token, int already, pxl_code first, pxl_stream* in,
                        sPxlArena* arena);
// Discards input to the end of the current program message.
void pxl_skip_message(pxl_stream* in);
pxl_code pxl_upcase(pxl_code c);

// Character class of an input code (0 letter, 1 digit, 3 white space, 27 stream condition...).
int pxl_char_class(pxl_code c);
// Status of a stream-condition code (class 27), 0 for any other code.
pxl_status pxl_condition_status(pxl_code c);
