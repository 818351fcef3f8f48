/*
 * Feeds short inputs to pxl_scan and compares the returned kind or status, and the token fields it
 * fills, with expected values. The fixture owns one string stream and one arena; Input and Codes
 * point the stream at text or 16-bit codes held in the fixture, and each Scan continues where the
 * previous one stopped. Token kinds and error statuses share one int16_t result, so a single
 * comparison covers both. The last two tests cover pxl_skip_message on the same stream, and the
 * character helpers without a stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/pxl_scan.h"

namespace {

class Scanner : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    s = strdrv_open(mm);
    pxl_arena_init(&arena, buffer, sizeof buffer);
  }
  // The stream was opened from the manager, so it is closed before the manager is destroyed.
  void TearDown() override {
    s->ops->close(s);
    mm->destroy(mm);
  }
  // The stream gets a pointer and a length, so the text is kept in a member that is still there
  // when Scan runs; the argument is often a temporary.
  void Input(const std::string& text) {
    held = text;
    s->set_input_buffer(s, held.data(), static_cast<int32_t>(held.size()));
  }
  // Bus conditions have codes from 256 up, which do not fit a char, so they need the 16-bit input.
  // The length counts units, not bytes.
  void Codes(const std::vector<uint16_t>& codes) {
    wide = codes;
    s->set_input_buffer_w(s, wide.data(), static_cast<int32_t>(wide.size()));
  }
  int16_t Scan() { return pxl_scan(s, &tok, &arena); }

  pxl_memmgr* mm;
  strdrv_stream* s;
  alignas(16) uint8_t buffer[32768];
  sPxlArena arena;
  sToken tok;
  std::string held;
  std::vector<uint16_t> wide;
};

struct TokenCase {
  const char* input;
  int16_t result;  // kind or status of the first token
};

TEST_F(Scanner, FirstTokenKindOrStandardError) {
  // The first two inputs end in a blank because a mnemonic that runs into the end of the input
  // yields PXL_CTL_STREAM_CLOSED instead of a token. The same holds for numbers: "." alone meets
  // the end, while ".;" is a bad number.
  const TokenCase cases[] = {
      {"ABCDEFGHIJKL ", PXL_TOK_MNEMONIC},            // 12 characters: accepted
      {"ABCDEFGHIJKLM ", PXL_ERR_MNEMONIC_TOO_LONG},  // 13: -112
      {"ACQ?", PXL_TOK_MNEMONIC_QUERY},
      {"ACQ:", PXL_TOK_MNEMONIC_COLON},
      {":ACQ", PXL_TOK_COLON},
      {";", PXL_TOK_SEMICOLON},
      {"\n", PXL_TOK_TERMINATOR},
      {"   \t x", PXL_TOK_WHITE},
      {",", PXL_TOK_COMMA},
      {"*", PXL_TOK_STAR},
      {"?", PXL_TOK_QUESTION},
      {"(", PXL_TOK_LPAREN},
      {")", PXL_TOK_RPAREN},
      {"@", PXL_TOK_AT},
      {"$1", PXL_TOK_DOLLAR},
      {"$0", PXL_ERR_INVALID_CHAR},
      {"_A", PXL_ERR_INVALID_CHAR},
      {"/", PXL_ERR_INVALID_CHAR},
      {"!", PXL_ERR_INVALID_CHAR},
      {"#H00FF", PXL_TOK_NONDECIMAL},
      {"#HG1", PXL_ERR_BAD_NONDECIMAL},
      {"#H;", PXL_ERR_BAD_NONDECIMAL},
      {"#Q78", PXL_ERR_BAD_NONDECIMAL},
      {"#B102", PXL_ERR_BAD_NONDECIMAL},
      {"#X12", PXL_ERR_BAD_HASH},
      {"#3123", PXL_TOK_BLOCK},
      {"#0", PXL_TOK_BLOCK},
      {"#2A5", PXL_ERR_BAD_BLOCK},
      {"'It''s'", PXL_TOK_STRING},
      {"\"open", PXL_CTL_STREAM_CLOSED},
      {"-.5", PXL_TOK_DECIMAL},
      {"- 5", PXL_ERR_BAD_NUMBER},
      {"1..5", PXL_ERR_BAD_NUMBER},
      {".;", PXL_ERR_BAD_NUMBER},
      {".", PXL_CTL_STREAM_CLOSED},
      {"+", PXL_CTL_STREAM_CLOSED},
      {"1E V", PXL_ERR_BAD_NUMBER},
      {"1E99999", PXL_ERR_EXPONENT_TOO_LARGE},
      {"1E32767", PXL_ERR_EXPONENT_TOO_LARGE},  // the digits' own exponent pushes it past
      {"5 ABCDEFGHIJKLMN", PXL_ERR_SUFFIX_TOO_LONG},
      {"", PXL_CTL_STREAM_CLOSED},
  };
  for (const TokenCase& c : cases) {
    // A new input also drops whatever the previous case left unread, so the cases do not affect
    // each other.
    Input(c.input);
    EXPECT_EQ(Scan(), c.result) << c.input;
  }
}

TEST_F(Scanner, MnemonicsAreUpperCasedAndEndAtTheirFollower) {
  // The ":" and "?" are consumed as part of the mnemonic token, but the blank and ";" are not:
  // each comes back as the next token.
  Input("acq_1:mode? x;");
  ASSERT_EQ(Scan(), PXL_TOK_MNEMONIC_COLON);
  EXPECT_STREQ(tok.mnemonic, "ACQ_1");
  ASSERT_EQ(Scan(), PXL_TOK_MNEMONIC_QUERY);
  EXPECT_STREQ(tok.mnemonic, "MODE");
  EXPECT_EQ(Scan(), PXL_TOK_WHITE);
  ASSERT_EQ(Scan(), PXL_TOK_MNEMONIC);
  EXPECT_EQ(Scan(), PXL_TOK_SEMICOLON);
  EXPECT_EQ(Scan(), PXL_CTL_STREAM_CLOSED);
  // A mnemonic that meets the end of the input ends with the stream's condition.
  Input("ACQ");
  EXPECT_EQ(Scan(), PXL_CTL_STREAM_CLOSED);
  // A blank between the mnemonic and "?" makes three tokens.
  Input("ACQ ?");
  EXPECT_EQ(Scan(), PXL_TOK_MNEMONIC);
  EXPECT_EQ(Scan(), PXL_TOK_WHITE);
  EXPECT_EQ(Scan(), PXL_TOK_QUESTION);
}

TEST_F(Scanner, TerminatorsAndBusCodes) {
  // The 256 after A and the 257 after B first end a mnemonic and are then reported by the
  // following scan, so a follower that is not part of the token is not lost.
  Codes({'A', 256, 'B', 257, 258, 259, 260, 261, 262});
  EXPECT_EQ(Scan(), PXL_TOK_MNEMONIC);
  EXPECT_EQ(Scan(), PXL_TOK_TERMINATOR);  // END after the last byte
  EXPECT_EQ(Scan(), PXL_TOK_MNEMONIC);
  EXPECT_EQ(Scan(), PXL_TOK_TERMINATOR);  // newline with END
  EXPECT_EQ(Scan(), PXL_TOK_GET);
  EXPECT_EQ(Scan(), PXL_CTL_DEVICE_CLEAR);
  EXPECT_EQ(Scan(), PXL_ERR_QUERY_UNTERMINATED);
  EXPECT_EQ(Scan(), PXL_ERR_QUERY_INTERRUPTED);
  EXPECT_EQ(Scan(), PXL_CTL_STREAM_CLOSED);
  // A condition inside a token ends it with its status.
  Codes({'"', 'a', 259});
  EXPECT_EQ(Scan(), PXL_CTL_DEVICE_CLEAR);
  // Unlike 259, an END inside a string has no status of its own to pass on; it makes the string
  // malformed.
  Codes({'"', 'a', 256, '"'});
  EXPECT_EQ(Scan(), PXL_ERR_BAD_STRING);
  Codes({'A', 'B', 262});
  EXPECT_EQ(Scan(), PXL_CTL_STREAM_CLOSED);
}

// The value is the sixteen digits read as an integer, times ten to the exponent. "1.5 E3 MV" gives
// 1500000000000000 with exponent -12, which is 1500; the suffix is kept as text and does not scale
// the number.
TEST_F(Scanner, DecimalNumbersKeepSixteenDigitsAndTheirExponent) {
  struct Case {
    const char* input;
    const char* digits;  // significant digits, the rest zero
    int16_t exponent;
    bool negative;
    const char* suffix;
  };
  // In "1EV" the E has no exponent digits after it and becomes part of the suffix EV. Digits after
  // the sixteenth raise the exponent and are cut, not rounded: the 6 stays 6 although a 7 follows.
  const Case cases[] = {
      {"0.000123", "123", -19, false, ""},
      {"1.5 E3 MV", "15", -12, false, "MV"},
      {"-.5", "5", -16, true, ""},
      {"2US", "2", -15, false, "US"},
      {"5 MV", "5", -15, false, "MV"},
      {"1EV", "1", -15, false, "EV"},
      {"+12e-2", "12", -16, false, ""},
      {"100", "1", -13, false, ""},
      {"12345678901234567890", "1234567890123456", 4, false, ""},
      {"0", "", -15, false, ""},
      {"7 s/div", "7", -15, false, "S/DIV"},
  };
  for (const Case& c : cases) {
    Input(c.input);
    ASSERT_EQ(Scan(), PXL_TOK_DECIMAL) << c.input;
    std::string digits;
    // The token holds digit values 0 to 9, not characters, so '0' is added before comparing.
    for (uint8_t d : tok.number.digits) digits += static_cast<char>('0' + d);
    std::string want = c.digits;
    want.resize(16, '0');
    EXPECT_EQ(digits, want) << c.input;
    EXPECT_EQ(tok.number.exponent, c.exponent) << c.input;
    EXPECT_EQ(tok.number.negative != 0, c.negative) << c.input;
    EXPECT_STREQ(tok.number.suffix, c.suffix) << c.input;
  }
  Input("12345678901234567890");
  ASSERT_EQ(Scan(), PXL_TOK_DECIMAL);
  // Twenty digits less the sixteen kept leave 7, 8, 9 and 0 in the overflow area.
  ASSERT_EQ(tok.number.overflow_count, 4);
  EXPECT_EQ(tok.number.overflow[0], 7);
}

TEST_F(Scanner, NonDecimalBlocksAndStrings) {
  // Leading zeros are dropped from the digit text, but one is kept when nothing else is left: 00FF
  // becomes FF and 000 becomes 0.
  Input("#H00FF #h000 #q17 #B0101");
  ASSERT_EQ(Scan(), PXL_TOK_NONDECIMAL);
  EXPECT_STREQ(tok.digit_text, "FF");
  EXPECT_EQ(tok.radix, 16);
  // The unchecked scans step over the white space token between two numbers.
  Scan();
  ASSERT_EQ(Scan(), PXL_TOK_NONDECIMAL);
  EXPECT_STREQ(tok.digit_text, "0");
  Scan();
  ASSERT_EQ(Scan(), PXL_TOK_NONDECIMAL);
  EXPECT_EQ(tok.radix, 8);
  EXPECT_EQ(tok.bits_per_digit, 3);
  Scan();
  ASSERT_EQ(Scan(), PXL_TOK_NONDECIMAL);
  EXPECT_STREQ(tok.digit_text, "101");

  // The 3 says that three length digits follow, giving 123. The scan stops after them without
  // reading data, so the next one starts at "#0", the form without a length.
  Input("#3123#0");
  ASSERT_EQ(Scan(), PXL_TOK_BLOCK);
  EXPECT_EQ(tok.block_length, 123u);
  EXPECT_EQ(tok.indefinite, 0);
  ASSERT_EQ(Scan(), PXL_TOK_BLOCK);
  EXPECT_EQ(tok.indefinite, 1);

  // A doubled quote stands for one, and the other kind of quote is plain text. The length leaves
  // out the terminating zero: It's counts 4.
  Input("'It''s' \"a'b\"x;");
  ASSERT_EQ(Scan(), PXL_TOK_STRING);
  EXPECT_STREQ(tok.text, "It's");
  EXPECT_EQ(tok.length, 4);
  Scan();
  ASSERT_EQ(Scan(), PXL_TOK_STRING);
  EXPECT_STREQ(tok.text, "a'b");
  EXPECT_EQ(Scan(), PXL_TOK_MNEMONIC);  // the code after the closing quote was pushed back
}

TEST_F(Scanner, OverlongStringIsReadToItsEndAndRefused) {
  // The longest accepted string is 254 characters; the second one has 255.
  Input("'" + std::string(254, 'x') + "';'" + std::string(255, 'y') + "';");
  ASSERT_EQ(Scan(), PXL_TOK_STRING);
  EXPECT_EQ(tok.length, 254);
  EXPECT_EQ(Scan(), PXL_TOK_SEMICOLON);
  EXPECT_EQ(Scan(), PXL_ERR_TOO_MUCH_DATA);
  EXPECT_EQ(Scan(), PXL_TOK_SEMICOLON);  // the rest of the string was consumed
}

TEST_F(Scanner, LongDigitStringsRefusedWithoutWritingPastTheirArea) {
  Input("#H" + std::string(300, 'F'));
  EXPECT_EQ(Scan(), PXL_ERR_OUT_OF_RANGE);
  Input(std::string(40000, '9'));
  EXPECT_EQ(Scan(), PXL_ERR_TOO_MANY_DIGITS);
  // The zeros are not significant digits, but each lowers the exponent: this value would need
  // -40016, below the range of an int16_t.
  Input("0." + std::string(40000, '0') + "1");
  EXPECT_EQ(Scan(), PXL_ERR_TOO_MANY_DIGITS);
}

// The scans here pass the 64-byte arena directly, since Scan would use the large one. A string
// that finds no room reports too much data, while numbers report missing memory.
TEST_F(Scanner, ArenaExhaustion) {
  sPxlArena tiny;
  alignas(16) uint8_t small[64];
  pxl_arena_init(&tiny, small, sizeof small);
  Input("'abc'");
  EXPECT_EQ(pxl_scan(s, &tok, &tiny), PXL_ERR_TOO_MUCH_DATA);
  Input("#HFF");
  EXPECT_EQ(pxl_scan(s, &tok, &tiny), PXL_ERR_NO_MEMORY);
  Input(std::string(20, '1'));
  EXPECT_EQ(pxl_scan(s, &tok, &tiny), PXL_ERR_NO_MEMORY);
}

TEST_F(Scanner, SkipMessageStopsAtNewlineOrCondition) {
  // The ";" does not stop the skipping, and the newline is consumed, so the next scan starts at C.
  Input("A;B\nC;");
  pxl_skip_message(s);
  EXPECT_EQ(Scan(), PXL_TOK_MNEMONIC);
  EXPECT_STREQ(tok.mnemonic, "C");
  Codes({'A', 258, 'B', 259, 'C'});
  pxl_skip_message(s);
  EXPECT_EQ(Scan(), PXL_CTL_DEVICE_CLEAR);  // GET skipped, device clear kept
}

// Only ASCII letters change; the byte 0xE9 and the code 257 pass through. The class numbers are
// compared as raw values, so renumbering the classes means changing these lines too.
TEST(ScannerClasses, UpcaseOnlyLetters) {
  EXPECT_EQ(pxl_upcase('a'), 'A');
  EXPECT_EQ(pxl_upcase('z'), 'Z');
  EXPECT_EQ(pxl_upcase('1'), '1');
  EXPECT_EQ(pxl_upcase(0xE9), 0xE9);
  EXPECT_EQ(pxl_upcase(257), 257);
  EXPECT_EQ(pxl_char_class(' '), 3);
  EXPECT_EQ(pxl_char_class(7), 3);
  EXPECT_EQ(pxl_char_class(200), 6);
  EXPECT_EQ(pxl_char_class(258), 28);
}

}  // namespace
