/*
 * Runs three keyword matchers over one small keyword list and checks the status they return and
 * the fields they leave in a result owned by the caller. Results start out filled with marker
 * numbers, so a field left alone can be told from one that was written. One test puts the same
 * tokens through all three variants; the other feeds missing lists, an empty list and malformed
 * tokens, where -28 means the list is unusable and -27 that nothing matched.
 */
#include "remote/enum_keyword_match.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A NUL inside a keyword ends its short form, and the long form continues past it: "CHAN\0NEL"
// matches CHAN and CHANNEL. The null pointer ends the list; kValues runs parallel by index and has
// no end mark of its own.
const char* const kKeywords[] = {"CHAN\0NEL", "AUTO", "CHAN\0GE", nullptr};
const int16_t kValues[] = {4, -3, 9};
const sEnumKeywordList kList{kKeywords, kValues};

sEnumMatchResult Fresh() { return sEnumMatchResult{-1, -1, 0x5A5A, 77, 88}; }

TEST(MatchEnumKeyword, FirstMatchingKeywordGivesItsValue) {
  using Fn = int16_t (*)(const sEnumToken*, int32_t, sEnumMatchResult*, int32_t, const sEnumKeywordList*);
  const Fn variants[] = {MatchEnumKeyword, MatchEnumKeyword2, MatchEnumKeyword3};
  for (int v = 0; v < 3; ++v) {
    struct Case {
      const char* text;
      int16_t status;
      int32_t value;
    };
    // "CHAN" matches the short forms of the first and the third keyword: the first wins.
    const Case cases[] = {{"CHAN", 0, 4}, {"CHANNEL", 0, 4}, {"CHANGE", 0, 9}, {"AUTO", 0, -3},
                          {"CHA", -27, -1}, {"OFF", -27, -1}, {"", -27, -1}};
    // CHANGE passes over the first keyword, as it is neither CHAN nor CHANNEL, and reaches the
    // third for 9. CHA is shorter than the short form and matches nothing.
    for (const Case& c : cases) {
      const sEnumToken token{static_cast<int16_t>(std::strlen(c.text)), c.text};
      sEnumMatchResult r = Fresh();
      EXPECT_EQ(variants[v](&token, 0, &r, 0, &kList), c.status) << v << " " << c.text;
      EXPECT_EQ(r.value, c.value) << v << " " << c.text;
      EXPECT_EQ(r.kept, 0x5A5A);
      if (c.status == 0) {
        EXPECT_EQ(r.type, kMatchResultEnum);
        EXPECT_EQ(r.cleared, 0);
        // Index 2 is MatchEnumKeyword3, which zeroes this field as well; the other two leave the
        // marker 88.
        EXPECT_EQ(r.cleared2, v == 2 ? 0 : 88) << v;
      } else {
        EXPECT_EQ(r.type, -1);
        EXPECT_EQ(r.cleared, 77);
      }
    }
  }
}

TEST(MatchEnumKeyword, MissingOrEmptyListsAndBadTokens) {
  const sEnumToken token{4, "AUTO"};
  sEnumMatchResult r = Fresh();
  EXPECT_EQ(MatchEnumKeyword(&token, 0, &r, 0, nullptr), -28);
  const sEnumKeywordList noKeywords{nullptr, kValues};
  EXPECT_EQ(MatchEnumKeyword3(&token, 0, &r, 0, &noKeywords), -28);
  const sEnumKeywordList noValues{kKeywords, nullptr};
  EXPECT_EQ(MatchEnumKeyword2(&token, 0, &r, 0, &noValues), -28);
  const char* const empty[] = {nullptr};
  const sEnumKeywordList emptyList{empty, kValues};
  // A list with no keywords is valid and simply matches nothing, unlike a null keyword or value
  // array.
  EXPECT_EQ(MatchEnumKeyword(&token, 0, &r, 0, &emptyList), -27);
  const sEnumToken negative{-4, "AUTO"};
  EXPECT_EQ(MatchEnumKeyword(&negative, 0, &r, 0, &kList), -27);
  const sEnumToken noChars{4, nullptr};
  EXPECT_EQ(MatchEnumKeyword(&noChars, 0, &r, 0, &kList), -27);
  EXPECT_EQ(MatchEnumKeyword(nullptr, 0, &r, 0, &kList), -27);
  // The failing calls above share one result, so this shows that none of them stored a value.
  EXPECT_EQ(r.value, -1);
  // The count bounds the comparison: the characters after it are not part of the token.
  const sEnumToken cut{4, "AUTOMATIC"};
  EXPECT_EQ(MatchEnumKeyword(&cut, 0, &r, 0, &kList), 0);
  EXPECT_EQ(r.value, -3);
}

}  // namespace
