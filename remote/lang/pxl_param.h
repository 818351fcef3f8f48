// Parameter value records and the conversions that turn a parameter token into one.
#pragma once

#include <cstdint>

#include "remote/lang/pxl_scan.h"
#include "remote/lang/pxl_tables.h"

// Value classes.
inline constexpr uint32_t PXL_PARAM_BLOCK = 0;
inline constexpr uint32_t PXL_PARAM_STRING = 1;
inline constexpr uint32_t PXL_PARAM_EXPRESSION = 2;
inline constexpr uint32_t PXL_PARAM_CHARACTER = 5;
inline constexpr uint32_t PXL_PARAM_MIN = 6;
inline constexpr uint32_t PXL_PARAM_MAX = 7;
inline constexpr uint32_t PXL_PARAM_STEP = 8;
inline constexpr uint32_t PXL_PARAM_DEFAULT = 9;
inline constexpr uint32_t PXL_PARAM_NUMBER = 11;
inline constexpr uint32_t PXL_PARAM_ENUM = 12;
inline constexpr uint32_t PXL_PARAM_BOOL = 13;

// Numeric types of class 11.
inline constexpr uint32_t PXL_NUM_INT8 = 0;
inline constexpr uint32_t PXL_NUM_INT16 = 1;
inline constexpr uint32_t PXL_NUM_INT32 = 2;
inline constexpr uint32_t PXL_NUM_UINT8 = 4;
inline constexpr uint32_t PXL_NUM_UINT16 = 5;
inline constexpr uint32_t PXL_NUM_UINT32 = 6;
inline constexpr uint32_t PXL_NUM_FLOAT = 9;
inline constexpr uint32_t PXL_NUM_DOUBLE = 10;

// Conversion statuses.
inline constexpr pxl_status PXL_ERR_SUFFIX_NOT_ALLOWED = -9;
inline constexpr pxl_status PXL_ERR_EXPRESSION_TOO_LONG = -24;
inline constexpr pxl_status PXL_ERR_EXPRESSION_NESTING = -25;
inline constexpr pxl_status PXL_ERR_EXPRESSION_CHAR = -26;
inline constexpr pxl_status PXL_ERR_ILLEGAL_KEYWORD = -27;
inline constexpr pxl_status PXL_ERR_NO_KEYWORD_LIST = -28;
inline constexpr pxl_status PXL_ERR_INVALID_SUFFIX = -31;

struct sPxlBlock {
  uint32_t length;
  const uint8_t* data;
};

struct sPxlNumber {
  uint32_t numeric_type;
  uint16_t suffix_index;
  union {
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    float f;
    double d;
  } value;
};

// The value record a conversion writes (and the output record a query's stub fills).
struct sPxlParam {
  uint32_t type;      // value class
  int32_t choice;     // class 12 (s32) and 13 (low byte 0 or 1)
  uint16_t length;    // text length of classes 1, 2 and 5
  const char* text;   // classes 1, 2, 5; query replies store their text here
  sPxlBlock block;    // class 0; block replies
  sPxlNumber number;  // class 11; numeric replies (number.value.i32)
  int16_t direction;  // class 8: +1 UP, -1 DOWN
};

// The record every omitted optional parameter points at.
extern const sPxlParam kPxlDefaultParam;

// Compact pairs written by the "pair" conversions.
struct sPxlNumberPair {
  decltype(sPxlNumber::value) value;
  uint16_t suffix_index;
};
struct sPxlTextPair {
  uint16_t length;
  const char* text;
};

// Units converter "scum": slot 6 converts a value between units.
struct sPxlUnitsConverter {
  pxl_reserved_fn reserved[6];
  pxl_status (*convert)(sPxlUnitsConverter*, void* dest, const void* src, uint32_t dest_type,
                        const void* dest_unit, uint32_t src_type, const void* src_unit);
};
constexpr uint32_t kPxlUnitsDecimalSource = 8;

// Suffix of a decimal number against a parameter's suffix list (power of ten and index).
pxl_status pxl_match_suffix(const sDecimalNumber* d, const sSuffixEntry* list, int16_t* power,
                            int16_t* index);
// Power of ten of an SI multiplier prefix ("M", "MA", "PE", ...); false when it is none.
bool pxl_multiplier(const char* prefix, int length, int16_t* power);

// ---- conversions (pxl_convert_fn) -----------------------------------------------------------
#define PXL_CONVERSION(name) \
  pxl_status name(const sToken* token, sPxlOpInfo* op, void* storage, const sParamDesc* desc)

PXL_CONVERSION(pxl_dec_to_int8);
PXL_CONVERSION(pxl_dec_to_uint8);
PXL_CONVERSION(pxl_dec_to_int16);
PXL_CONVERSION(pxl_dec_to_uint16);
PXL_CONVERSION(pxl_dec_to_int32);  // overloads the record-to-integer conversion
PXL_CONVERSION(pxl_dec_to_uint32);
PXL_CONVERSION(pxl_dec_to_float);
PXL_CONVERSION(pxl_dec_to_double);  // overloads the record-to-double conversion
PXL_CONVERSION(pxl_dec_to_int16_pair);
PXL_CONVERSION(pxl_dec_to_uint16_pair);
PXL_CONVERSION(pxl_dec_to_int32_pair);
PXL_CONVERSION(pxl_dec_to_uint32_pair);
PXL_CONVERSION(pxl_dec_to_float_pair);
PXL_CONVERSION(pxl_dec_to_double_pair);
PXL_CONVERSION(pxl_dec_to_bool);
PXL_CONVERSION(pxl_dec_to_bool_enum);
PXL_CONVERSION(pxl_str_to_text);
PXL_CONVERSION(pxl_str_to_text_pair);
PXL_CONVERSION(pxl_chr_to_enum);
PXL_CONVERSION(pxl_chr_to_enum_pair);
PXL_CONVERSION(pxl_chr_to_int_keyword);
PXL_CONVERSION(pxl_chr_to_float_keyword);
PXL_CONVERSION(pxl_chr_to_double_keyword);
PXL_CONVERSION(pxl_chr_to_bool);
PXL_CONVERSION(pxl_chr_to_bool_pair);
PXL_CONVERSION(pxl_chr_to_text);
PXL_CONVERSION(pxl_blk_to_data);
PXL_CONVERSION(pxl_blk_to_data_pair);
PXL_CONVERSION(pxl_nondec_to_int8);
PXL_CONVERSION(pxl_nondec_to_uint8);
PXL_CONVERSION(pxl_nondec_to_int16);
PXL_CONVERSION(pxl_nondec_to_uint16);
PXL_CONVERSION(pxl_nondec_to_int32);
PXL_CONVERSION(pxl_nondec_to_uint32);
PXL_CONVERSION(pxl_nondec_to_float);
PXL_CONVERSION(pxl_nondec_to_double);
PXL_CONVERSION(pxl_nondec_raw);
PXL_CONVERSION(pxl_expr_to_text);
PXL_CONVERSION(pxl_expr_to_text_pair);

// Value and radix written by pxl_nondec_raw.
struct sPxlNondecRaw {
  uint32_t value;
  uint16_t radix;
};
