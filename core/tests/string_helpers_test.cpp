/*
 * Checks the text helpers: bounded copying, capitalising, cutting to a pixel width, number
 * formatting, folding of reply keywords and splitting of resource strings. Three of them depend on
 * a function installed globally, for text width, reply case and resource loading. The tests that
 * install one put nullptr back when done, which restores the default behaviour for whatever runs
 * next.
 */
#include "core/string_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringHelpers, CopyToEndAppendsAndCuts) {
  char text[8];
  char* end = CopyToEnd(text, sizeof(text), "abc");
  EXPECT_EQ(end, text + 3);
  // The returned end points at the NUL, so an append continues from there. Five bytes are left,
  // which hold "defg" and the NUL, and the h is cut.
  end = CopyToEndFrom("defgh", end, sizeof(text) - (end - text));
  EXPECT_STREQ(text, "abcdefg");
  EXPECT_EQ(end, text + 7);
  EXPECT_EQ(*end, '\0');
  // A null source empties the buffer and returns its start.
  EXPECT_EQ(CopyToEnd(text, sizeof(text), nullptr), text);
  EXPECT_STREQ(text, "");
}

TEST(StringHelpers, CapitalizeWords) {
  // Only the first character of a word can change, so "1st" stays as it is, and with firstOnly it
  // uses up the one chance and "time" stays small.
  const struct {
    const char* text;
    bool firstOnly;
    const char* expected;
  } cases[] = {{"time base", false, "Time Base"},   {"time base", true, "Time base"},
               {"  time  base", false, "  Time  Base"}, {"  time base", true, "  Time base"},
               {"1st time", false, "1st Time"},       {"1st time", true, "1st time"},
               {"\xB5sec x", false, "\xB5sec X"},     {"", false, ""}};
  char text[32];
  for (const auto& c : cases)
    EXPECT_STREQ(CapitalizeWords(text, sizeof(text), c.text, c.firstOnly), c.expected) << c.text;
  char small[5];
  EXPECT_STREQ(CapitalizeWords(small, sizeof(small), "time base", false), "Time");
}

int EightPixelsFont1TenOthers(const char* text, int font) {
  return static_cast<int>(std::strlen(text)) * (font == 1 ? 8 : 10);
}

TEST(StringHelpers, TruncateToPixelWidth) {
  SetTextPixelWidthProvider(EightPixelsFont1TenOthers);
  char text[32] = "channel 1";
  // Nine characters of 10 pixels are exactly 90, and a text that just fits is not cut.
  EXPECT_TRUE(TruncateToWidth(text, 0, 90));
  EXPECT_STREQ(text, "channel 1");
  // At 45 pixels four characters fit, taking 40.
  EXPECT_FALSE(TruncateToWidth(text, 0, 45));
  EXPECT_STREQ(text, "chan");
  std::strcpy(text, "channel 1");
  // This variant returns how many characters were kept: 40 pixels at 8 each give 5.
  EXPECT_EQ(TruncateToWidthFont1(text, 40), 5);
  EXPECT_FALSE(TruncateToWidth(text, 2, -1));
  EXPECT_STREQ(text, "");
  SetTextPixelWidthProvider(nullptr);
  std::strcpy(text, "abcdef");
  EXPECT_FALSE(TruncateToWidth(text, 0, 3));  // without fonts a character counts one pixel
  EXPECT_STREQ(text, "abc");
}

TEST(StringHelpers, NumbersIntoBuffers) {
  char text[16];
  char* end = UIntToDecimal(0, text, sizeof(text));
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(end, text + 1);
  // The largest 32-bit value takes ten digits, the longest result possible.
  end = UIntToDecimal(4294967295u, text, sizeof(text));
  EXPECT_STREQ(text, "4294967295");
  EXPECT_EQ(end, text + 10);
  EXPECT_STREQ(FormatHex8Into(0xBEEF, text, sizeof(text)), "0000BEEF");
}

struct Session {
  bool longForm;
};

// Drops spaces, and lower-case letters too in the short form, then raises what is left: "RISing"
// becomes "RIS" or "RISING". It can work in place because out never gets ahead of p.
void FoldLikeASession(const void* session, char* text) {
  const bool longForm = static_cast<const Session*>(session)->longForm;
  char* out = text;
  for (char* p = text; *p; ++p) {
    if (*p == ' ' || (!longForm && *p >= 'a' && *p <= 'z')) continue;
    *out++ = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  }
  *out = '\0';
}

TEST(StringHelpers, ResponseKeywordsFoldedForTheSession) {
  char reply[64];
  // The default folding also drops the trailing space, so eight characters become seven.
  char* end = AppendResponseKeyword(nullptr, reply, sizeof(reply), "RISing, ");
  EXPECT_STREQ(reply, "RISING,");  // default: the long form
  EXPECT_EQ(end, reply + 7);

  SetReplyCaseFolder(FoldLikeASession);
  const Session shortForm{false}, longForm{true};
  end = AppendResponseKeyword(&shortForm, reply, sizeof(reply), "RISing");
  // Each append folds only its own keyword, so the "RIS" already written stays short although this
  // session uses the long form.
  end = AppendResponseKeyword(&longForm, end, sizeof(reply) - (end - reply), ",FALLing");
  EXPECT_STREQ(reply, "RIS,FALLING");
  SetReplyCaseFolder(nullptr);

  // Far longer than the reply buffer: 63 characters and the NUL must be kept, and the returned end
  // must point at that NUL.
  std::string longKeyword(400, 'A');
  end = AppendResponseKeyword(nullptr, reply, sizeof(reply), longKeyword.c_str());
  EXPECT_EQ(std::strlen(reply), sizeof(reply) - 1);
  EXPECT_EQ(end, reply + sizeof(reply) - 1);
}

bool Resources(uint32_t id, std::string& text) {
  if (id == 111) text = "Lumetra\nOscilloscope document";
  else if (id == 112) text = "single line";
  else return false;
  return true;
}

TEST(StringHelpers, ResourceLines) {
  // Before a loader is installed, every id gives an empty text.
  EXPECT_EQ(GetResourceFirstLine(111), "");
  SetStringResourceLoader(Resources);
  EXPECT_EQ(GetResourceFirstLine(111), "Lumetra");
  EXPECT_EQ(GetResourceRest(111), "Oscilloscope document");
  EXPECT_EQ(GetResourceFirstLine(112), "single line");
  // Without a line break the whole text counts as both the first line and the rest.
  EXPECT_EQ(GetResourceRest(112), "single line");
  EXPECT_EQ(GetResourceRest(113), "");
  SetStringResourceLoader(nullptr);
}

}  // namespace
