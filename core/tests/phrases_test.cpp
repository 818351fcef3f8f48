/*
 * Checks the phrase table's contents and the two ways of changing it. SetPhrase swaps the pointer
 * in an entry, which ResetPhraseTable undoes; SetPhraseBufferText and GetPhraseBuffer change
 * characters in the entry's own storage, which a reset leaves alone. The fixture therefore saves
 * and restores the buffered texts around each test, and resets the pointers as well.
 */
#include "core/phrases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests edit source names and run-time texts, whose buffers a reset keeps: their texts are put
// back when a test ends, for the tests that read the names after it.
class PhraseTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < kPhraseCount; ++n) {
      size_t size = 0;
      // Entries without a buffer give null and are skipped. The text is copied into a string,
      // since the buffer may be overwritten during the test.
      if (const char* text = GetPhraseBuffer(n, size)) saved_.emplace_back(n, text);
    }
    ResetPhraseTable();
  }
  void TearDown() override {
    for (const auto& [n, text] : saved_) SetPhraseBufferText(n, text.c_str());
    ResetPhraseTable();
  }

 private:
  std::vector<std::pair<int, std::string>> saved_;
};

// FNV-1a over the bytes of entries 0 to 1529, each with its NUL, in number order.
uint64_t TableFingerprint() {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int n = 0; n < kConstantPhraseCount; ++n) {
    const char* text = gPhraseTable[n];
    // Running to i == len hashes the NUL too, so "ab", "c" and "a", "bc" give different
    // fingerprints.
    for (size_t i = 0, len = std::strlen(text); i <= len; ++i) {
      // Without the cast, a byte such as 0xB4 could be sign-extended and disturb the upper bits of
      // the hash.
      h ^= static_cast<unsigned char>(text[i]);
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

TEST_F(PhraseTableTest, EveryPhraseInOrderByteForByte) {
  // The fingerprint of the instrument's phrase list: any changed, missing or moved byte shows.
  EXPECT_EQ(TableFingerprint(), 0xd4072215f8f7ff2bull);
  int nonEmpty = 0;
  for (int n = 0; n < kConstantPhraseCount; ++n) nonEmpty += gPhraseTable[n][0] != '\0';
  EXPECT_EQ(nonEmpty, 1487);

  // The fingerprint tells that something changed but not where; these rows name the entry. In a
  // new row, end a \x escape before a character that is itself a hex digit, or it is read as part
  // of the escape.
  const struct {
    int n;
    const char* text;
  } samples[] = {
      {0, ""},
      {1, "time base"},
      {24, "assign"},
      {25, "                                                                                               "},
      {26, "save"},
      {137, "                   current        mean"},
      {144, "     1/\xB4X ="},
      {149, "     Edge?     "},
      {167, "   All holes   "},
      {178, "               "},
      {334, "dc 50\xCD "},
      {388, " \x88 "},
      {800, "ac15"},
      {814, "channel 1"},
      {858, "recovered clock"},
      {868, "digital marker"},
      {869, ""},
      {873, ""},
      {874, "D0"},
      {924, "dm"},
      {969, ""},
      {1327, "File && Screen"},
      {1405, ""},
      {1410, ""},
      {1465, "D\xAC\xEF\xA5"},
      {1472, "D\xA8\xA6\xEF\xA7\xA9"},
      {1504, "D\xA8\xA6"},
      {1512, "Noise Reduction"},
      {1513, ""},
      {1529, ""},
      {1530, ""},
      {1597, ""},
  };
  for (const auto& s : samples) EXPECT_STREQ(gPhraseTable[s.n], s.text) << s.n;
  EXPECT_EQ(std::strlen(gPhraseTable[25]), 95u);
  // The measurement error captions are 15 characters wide.
  for (int n = 149; n <= 186; ++n) EXPECT_EQ(std::strlen(gPhraseTable[n]), 15u) << n;
}

TEST_F(PhraseTableTest, SetPhraseWithinTheTableOnly) {
  // Static because the table keeps the pointer, not a copy; the checks against kMine compare
  // addresses.
  static const char kMine[] = "mine";
  SetPhrase(kMine, 1598);
  SetPhrase(kMine, -1);
  for (int n = 0; n < kPhraseCount; ++n) EXPECT_NE(gPhraseTable[n], kMine) << n;
  SetPhrase(kMine, 1597);
  EXPECT_EQ(gPhraseTable[1597], kMine);
  SetPhrase(kMine, 1);
  EXPECT_STREQ(GetPhrase(1), "mine");
  // A null phrase reads back as an empty string, as do numbers outside the table.
  SetPhrase(nullptr, 2);
  EXPECT_STREQ(GetPhrase(2), "");
  EXPECT_STREQ(GetPhrase(-1), "");
  EXPECT_STREQ(GetPhrase(kPhraseCount), "");
  ResetPhraseTable();
  EXPECT_STREQ(GetPhrase(1), "time base");
  EXPECT_STREQ(GetPhrase(1597), "");
}

TEST_F(PhraseTableTest, EditedSourceNamesAreSeenByEveryUserAndSurviveAReset) {
  // Taken before the edit: the new text must appear through this old pointer, so the buffer is
  // changed in place.
  const char* const seenByAMenu = gPhraseTable[814];
  EXPECT_TRUE(SetPhraseBufferText(814, "clock in"));
  EXPECT_STREQ(seenByAMenu, "clock in");
  EXPECT_STREQ(GetPhrase(814), "clock in");
  // Cutting the text still counts as success.
  EXPECT_TRUE(SetPhraseBufferText(814, "a label far too long for it"));
  EXPECT_STREQ(GetPhrase(814), "a label far too");  // 15 characters and the NUL
  ResetPhraseTable();
  EXPECT_STREQ(GetPhrase(814), "a label far too");

  size_t size = 0;
  char* runTime = GetPhraseBuffer(870, size);
  ASSERT_NE(runTime, nullptr);
  EXPECT_EQ(size, kRunTimePhraseSize);
  // Written straight into the buffer, with no further call needed before GetPhrase shows it.
  std::strcpy(runTime, "1");
  EXPECT_STREQ(GetPhrase(870), "1");
  // A phrase without a buffer also sets size to 0, replacing the value from the call above.
  EXPECT_EQ(GetPhraseBuffer(1, size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(SetPhraseBufferText(874, "x"));
  EXPECT_STREQ(GetPhrase(874), "D0");
}

}  // namespace
