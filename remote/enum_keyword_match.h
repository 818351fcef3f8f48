// The keyword-list match callbacks of the remote command parser's enumerated arguments: a parse
// node that takes one of a list of keywords calls one of these with the token it read, and gets
// the keyword's value back in its result record.
#pragma once
#include <cstdint>

// Parser statuses.
constexpr int16_t kMatchIllegalKeyword = -27;
constexpr int16_t kMatchNoKeywordList = -28;
// The result type of an enumerated value.
constexpr int32_t kMatchResultEnum = 12;

// The keyword list of a parse node: keyword texts up to a null entry (short form, NUL, rest of the
// long form, as the parser's keyword tables keep them) and one value per keyword.
struct sEnumKeywordList {
  const char* const* keywords;
  const int16_t* values;
};

// A token as the parser hands it: a signed 16-bit character count, then the characters (not
// terminated).
struct sEnumToken {
  int16_t count;
  const char* chars;
};

// The result record, fields in order.
struct sEnumMatchResult {
  int32_t type;
  int32_t value;
  int16_t kept;     // left alone
  int32_t cleared;  // cleared on a match
  int32_t cleared2; // cleared by the third variant
};

// Matches the token against the list: at the first keyword that matches, the result's value is
// the keyword's value, its type 12 and its first cleared word 0, and the status is 0. No list:
// -28; no keyword matches (also an empty list): -27. A token with a negative count matches
// nothing. The two ignored words are the parser's.
int16_t MatchEnumKeyword(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                         int32_t ignored2, const sEnumKeywordList* list);
// The same.
int16_t MatchEnumKeyword2(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                          int32_t ignored2, const sEnumKeywordList* list);
// The same, also clearing the second word.
int16_t MatchEnumKeyword3(const sEnumToken* token, int32_t ignored1, sEnumMatchResult* result,
                          int32_t ignored2, const sEnumKeywordList* list);
