/*
 * Looks a token up in a parse node's keyword list by linear search; the three callbacks differ
 * only in whether a match also clears the second word.
 */
#include "remote/enum_keyword_match.h"

#include "remote/lang/pxl_tables.h"

namespace {

int16_t Match(const sEnumToken* token, sEnumMatchResult* result, const sEnumKeywordList* list, bool clearBoth) {
  if (!list || !list->keywords || !list->values) return kMatchNoKeywordList;
  // An empty token may have null characters and still goes through the comparison. A missing list
  // was tested first, so it gives -28 even with a bad token.
  if (!token || token->count < 0 || (token->count > 0 && !token->chars)) return kMatchIllegalKeyword;
  for (int32_t i = 0; list->keywords[i]; ++i) {
    if (pxl_keyword_compare(token->chars, token->count, list->keywords[i]) != 0) continue;
    // Without a result record a match still returns 0. The first match wins, and a failed search
    // leaves the record unchanged.
    if (result) {
      result->value = list->values[i];
      result->type = kMatchResultEnum;
      result->cleared = 0;
      if (clearBoth) result->cleared2 = 0;
    }
    return 0;
  }
  return kMatchIllegalKeyword;
}

}  // namespace

int16_t MatchEnumKeyword(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                         const sEnumKeywordList* list) {
  return Match(token, result, list, false);
}

int16_t MatchEnumKeyword2(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                          const sEnumKeywordList* list) {
  return Match(token, result, list, false);
}

int16_t MatchEnumKeyword3(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                          const sEnumKeywordList* list) {
  return Match(token, result, list, true);
}
