/*
 * Checks the functions that turn one scanned token into a typed parameter value. The fixture feeds
 * a text to a string stream, scans one token from it and hands that token to the converter under
 * test, which returns a status (0 for success, negative for a refusal) and fills a result. Token,
 * arena and result are shared by the steps of a test, so a result has to be checked before the
 * next conversion overwrites it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"

namespace {

class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    s = strdrv_open(mm);
    pxl_arena_init(&arena, buffer, sizeof buffer);
    op.arena = &arena;
    op.inStream = s;
  }
  void TearDown() override {
    s->ops->close(s);
    mm->destroy(mm);
  }
  // Scans `text` as one parameter token and converts it.
  pxl_status Convert(const std::string& text, pxl_convert_fn fn, const sParamDesc* d = nullptr) {
    // The text is kept in a member because the stream is given a pointer to its bytes. The
    // semicolon ends the parameter, so the scan meets a delimiter before the input runs out.
    held = text + ";";
    s->set_input_buffer(s, held.data(), static_cast<int32_t>(held.size()));
    int16_t kind = pxl_scan(s, &tok, &arena);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function returning a status.
    EXPECT_GT(kind, 0) << text;
    // Clearing the result keeps a value left by the previous conversion from passing for a new
    // one.
    p = sPxlParam{};
    return fn(&tok, &op, &p, d ? d : &plain);
  }

  pxl_memmgr* mm;
  strdrv_stream* s;
  alignas(16) uint8_t buffer[8192];
  sPxlArena arena;
  sPxlOpInfo op{};
  sToken tok;
  sPxlParam p;
  std::string held;
  sParamDesc plain{};
};

TEST_F(Conversions, IntegerRangesAndRounding) {
  struct Case {
    const char* text;
    pxl_convert_fn fn;
    pxl_status status;
    int32_t value;
  };
  // Rounding comes before the range check, with halves going away from zero: 2.5 gives 3, -2.5
  // gives -3, and 32767.5 becomes 32768, which int16 refuses with -11. Likewise -0.4 becomes 0 and
  // suits an unsigned target, while -1 does not.
  const Case cases[] = {
      {"32767", pxl_dec_to_int16, 0, 32767},
      {"-32768", pxl_dec_to_int16, 0, -32768},
      {"32768", pxl_dec_to_int16, -11, 0},
      {"-32769", pxl_dec_to_int16, -11, 0},
      {"32767.5", pxl_dec_to_int16, -11, 0},
      {"2.5", pxl_dec_to_int16, 0, 3},
      {"-2.5", pxl_dec_to_int16, 0, -3},
      {"0.5", pxl_dec_to_int16, 0, 1},
      {"0.49", pxl_dec_to_int16, 0, 0},
      {"0.05", pxl_dec_to_int16, 0, 0},
      {"65535", pxl_dec_to_uint16, 0, 65535},
      {"65536", pxl_dec_to_uint16, -11, 0},
      {"-1", pxl_dec_to_uint16, -11, 0},
      {"-0", pxl_dec_to_uint16, 0, 0},
      {"-0.4", pxl_dec_to_uint16, 0, 0},
      {"127", pxl_dec_to_int8, 0, 127},
      {"128", pxl_dec_to_int8, -11, 0},
      {"255", pxl_dec_to_uint8, 0, 255},
      {"256", pxl_dec_to_uint8, -11, 0},
      {"2147483647", pxl_dec_to_int32, 0, 2147483647},
      {"-2147483648", pxl_dec_to_int32, 0, INT32_MIN},
      {"2147483648", pxl_dec_to_int32, -11, 0},
      {"4294967295", pxl_dec_to_uint32, 0, -1},
      {"4294967296", pxl_dec_to_uint32, -11, 0},
      {"1E10", pxl_dec_to_uint32, -11, 0},
      {"1E-400", pxl_dec_to_int32, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.text, c.fn), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(p.type, PXL_PARAM_NUMBER);
      // The numeric type tells which member holds the result. A uint32 has no branch here and is
      // read through i32, so 4294967295 is expected as -1.
      int32_t v = p.number.numeric_type == PXL_NUM_INT8     ? p.number.value.i8
                  : p.number.numeric_type == PXL_NUM_UINT8  ? p.number.value.u8
                  : p.number.numeric_type == PXL_NUM_INT16  ? p.number.value.i16
                  : p.number.numeric_type == PXL_NUM_UINT16 ? p.number.value.u16
                                                            : p.number.value.i32;
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(Conversions, SuffixesAndMultipliers) {
  // The reported suffix index is the position in this table plus one: V at position 1 gives 2, VM
  // at position 2 gives 3. The text MV matches the entry VM, whose exponent -3 turns 100 into 0.1.
  const sSuffixEntry volts[] = {
      {nullptr, nullptr, 127}, {"V", nullptr, 0}, {"VM", nullptr, -3}, {nullptr, nullptr, 0}};
  sParamDesc d{};
  d.suffixes = volts;
  EXPECT_EQ(Convert("100MV", pxl_dec_to_double, &d), 0);
  EXPECT_DOUBLE_EQ(p.number.value.d, 0.1);
  EXPECT_EQ(p.number.suffix_index, 3);
  EXPECT_EQ(Convert("100MV", pxl_dec_to_int32, &d), 0);
  EXPECT_EQ(p.number.value.i32, 0);  // 0.1 rounds to 0
  EXPECT_EQ(Convert("7", pxl_dec_to_double, &d), 0);
  EXPECT_EQ(p.number.suffix_index, 2);  // a bare number takes the first suffix
  EXPECT_EQ(Convert("7 KV", pxl_dec_to_double, &d), -31);
  EXPECT_EQ(Convert("7 V", pxl_dec_to_double), -9);  // no suffix list
  // With -128 in place of an exponent, the entry takes multipliers from the text: K is 1e3, MA is
  // 1e6, but M alone is 1e-3. An unknown letter or a repeated multiplier gives -31 below.
  const sSuffixEntry any[] = {{nullptr, nullptr, 0}, {"V", nullptr, -128}, {nullptr, nullptr, 0}};
  d.suffixes = any;
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {Case{"3KV", 3e3}, Case{"3MAV", 3e6}, Case{"3MV", 3e-3}, Case{"3PEV", 3e15},
                        Case{"3EXV", 3e18}, Case{"3V", 3}, Case{"3UV", 3e-6}}) {
    EXPECT_EQ(Convert(c.text, pxl_dec_to_double, &d), 0) << c.text;
    EXPECT_DOUBLE_EQ(p.number.value.d, c.value) << c.text;
  }
  EXPECT_EQ(Convert("3QV", pxl_dec_to_double, &d), -31);
  EXPECT_EQ(Convert("3KKKV", pxl_dec_to_double, &d), -31);
  // A suffix list naming a unit needs the units converter "scum".
  const int unit = 0;
  const sSuffixEntry unitful[] = {{nullptr, &unit, 127}, {"V", &unit, 0}, {nullptr, nullptr, 0}};
  d.suffixes = unitful;
  // The operation record holds just an arena and a stream, so no converter can be found.
  EXPECT_EQ(Convert("3V", pxl_dec_to_double, &d), -56);
}

TEST_F(Conversions, RealsAndSpecialValues) {
  // SCPI writes infinity as 9.9E37 and not-a-number as 9.91E37. 9.95E37 is neither of them, so it
  // is refused as too large.
  EXPECT_EQ(Convert("9.9E37", pxl_dec_to_double), 0);
  EXPECT_TRUE(std::isinf(p.number.value.d) && p.number.value.d > 0);
  EXPECT_EQ(Convert("-9.9E37", pxl_dec_to_double), 0);
  EXPECT_TRUE(std::isinf(p.number.value.d) && p.number.value.d < 0);
  EXPECT_EQ(Convert("9.91E37", pxl_dec_to_double), 0);
  EXPECT_TRUE(std::isnan(p.number.value.d));
  EXPECT_EQ(Convert("1E38", pxl_dec_to_double), -11);
  EXPECT_EQ(Convert("9.95E37", pxl_dec_to_double), -11);
  EXPECT_EQ(Convert("1E300", pxl_dec_to_double), -11);  // above 9.9e37
  EXPECT_EQ(Convert("1E-300", pxl_dec_to_double), 0);
  EXPECT_EQ(Convert("1E-320", pxl_dec_to_double), -11);  // the exponent limit counts 16 digits
  EXPECT_EQ(Convert("0E500", pxl_dec_to_double), 0);
  EXPECT_EQ(p.number.value.d, 0);
  // 1E-39 lies below the smallest normal float, about 1.18E-38, and comes out as zero with a
  // success status.
  EXPECT_EQ(Convert("1E-39", pxl_dec_to_float), 0);
  EXPECT_EQ(p.number.value.f, 0.0f);
  EXPECT_EQ(Convert("1.5", pxl_dec_to_float), 0);
  EXPECT_EQ(p.number.value.f, 1.5f);
  EXPECT_EQ(p.number.numeric_type, PXL_NUM_FLOAT);
}

TEST_F(Conversions, KeywordsBooleansAndNonDecimals) {
  // Each word is its short form, a NUL and the rest of the long form, so MIN and MINIMUM match but
  // MINI does not. UP has an empty rest, made by its explicit NUL and the literal's own
  // terminator. The values run in parallel with the words.
  const char* const words[] = {"MIN\0IMUM", "MAX\0IMUM", "UP\0",   "DOWN\0", "DEF\0AULT",
                               "NAN\0",     "INF\0",     "NINF\0", "BAD\0",  nullptr};
  const int16_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 99};
  const sKeywordList list = {words, values};
  sParamDesc d{};
  d.keywords = &list;
  struct Case {
    const char* text;
    pxl_convert_fn fn;
    pxl_status status;
    uint32_t type;
  };
  // The target decides whether a word is accepted: NAN has no integer value, so the integer
  // converter refuses it with -27 while the double converter takes it.
  const Case cases[] = {
      {"MIN", pxl_chr_to_int_keyword, 0, PXL_PARAM_MIN},
      {"MAXIMUM", pxl_chr_to_int_keyword, 0, PXL_PARAM_MAX},
      {"MINI", pxl_chr_to_int_keyword, -27, 0},
      {"UP", pxl_chr_to_int_keyword, 0, PXL_PARAM_STEP},
      {"DEFAULT", pxl_chr_to_int_keyword, 0, PXL_PARAM_DEFAULT},
      {"NAN", pxl_chr_to_int_keyword, -27, 0},
      {"NAN", pxl_chr_to_double_keyword, 0, PXL_PARAM_NUMBER},
      {"NINF", pxl_chr_to_float_keyword, 0, PXL_PARAM_NUMBER},
      {"BAD", pxl_chr_to_double_keyword, -27, 0},
      {"DOWN", pxl_chr_to_enum, 0, PXL_PARAM_ENUM},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.text, c.fn, &d), c.status) << c.text;
    if (!c.status) {
      EXPECT_EQ(p.type, c.type) << c.text;
    }
  }
  Convert("DOWN", pxl_chr_to_enum, &d);
  EXPECT_EQ(p.choice, 4);
  Convert("NINF", pxl_chr_to_float_keyword, &d);
  EXPECT_TRUE(std::isinf(p.number.value.f) && p.number.value.f < 0);
  EXPECT_EQ(Convert("X", pxl_chr_to_enum), -28);  // no keyword list
  for (auto [text, want] : {std::pair{"ON", 1}, std::pair{"OFF", 0}}) {
    EXPECT_EQ(Convert(text, pxl_chr_to_bool), 0);
    EXPECT_EQ(p.choice, want);
  }
  EXPECT_EQ(Convert("ONE", pxl_chr_to_bool), -27);
  EXPECT_EQ(Convert("0.5", pxl_dec_to_bool), 0);
  EXPECT_EQ(p.choice, 1);
  EXPECT_EQ(Convert("-0.49", pxl_dec_to_bool_enum), 0);
  EXPECT_EQ(p.type, PXL_PARAM_ENUM);
  EXPECT_EQ(p.choice, 0);
  EXPECT_EQ(Convert("abcdefghijkl", pxl_chr_to_text), 0);
  EXPECT_STREQ(p.text, "ABCDEFGHIJKL");
  EXPECT_EQ(Convert("#HFF", pxl_nondec_to_int8), 0);
  EXPECT_EQ(p.number.value.i8, -1);  // signed targets take the bit pattern
  EXPECT_EQ(Convert("#H100", pxl_nondec_to_uint8), -11);
  EXPECT_EQ(Convert("#HFFFFFFFF", pxl_nondec_to_uint32), 0);
  EXPECT_EQ(p.number.value.u32, 0xFFFFFFFFu);
  EXPECT_EQ(Convert("#H100000000", pxl_nondec_to_uint32), -11);
  EXPECT_EQ(Convert("#B11111111111111111111111111111111", pxl_nondec_to_double), 0);
  EXPECT_EQ(p.number.value.d, 4294967295.0);
  sPxlNondecRaw raw;
  // This call serves to scan the text and leave its token in tok; the next line converts the same
  // token into raw. Octal 777 is 511 in decimal.
  Convert("#Q777", pxl_nondec_raw);
  pxl_nondec_raw(&tok, &op, &raw, &plain);
  EXPECT_EQ(raw.value, 0777u);
  EXPECT_EQ(raw.radix, 8);
}

TEST_F(Conversions, PairVariantsWriteOnlyThePair) {
  // A bare pair is passed where the other converters get a whole sPxlParam, so a write beyond the
  // pair would overrun this local variable.
  sPxlNumberPair pair;
  held = "123;";
  s->set_input_buffer(s, held.data(), 4);
  pxl_scan(s, &tok, &arena);
  EXPECT_EQ(pxl_dec_to_int32_pair(&tok, &op, &pair, &plain), 0);
  EXPECT_EQ(pair.value.i32, 123);
  EXPECT_EQ(pxl_dec_to_double_pair(&tok, &op, &pair, &plain), 0);
  EXPECT_EQ(pair.value.d, 123.0);
  sPxlTextPair text;
  held = "'hi';";
  s->set_input_buffer(s, held.data(), 5);
  pxl_scan(s, &tok, &arena);
  EXPECT_EQ(pxl_str_to_text_pair(&tok, &op, &text, &plain), 0);
  EXPECT_EQ(text.length, 2);
  EXPECT_STREQ(text.text, "hi");
}

TEST_F(Conversions, StringWithEmbeddedNulRefused) {
  // The explicit length is needed: built from the literal alone, the string would stop at the
  // embedded NUL. The scanner still delivers a string token; it is the conversion to
  // NUL-terminated text that refuses it with -21.
  held = std::string("'a\0b';", 6);
  s->set_input_buffer(s, held.data(), 6);
  ASSERT_EQ(pxl_scan(s, &tok, &arena), PXL_TOK_STRING);
  EXPECT_EQ(pxl_str_to_text(&tok, &op, &p, &plain), -21);
}

}  // namespace
