/*
 * Turns stored keywords into the spellings replies use, writing into buffers the caller supplies.
 * Table keywords are held as a short form, a NUL and the rest, and the long form is made by
 * joining both parts. ShortenHeaderKeyword goes the other way, deriving a short form by rule from
 * a plain word without consulting a table.
 */
#include "remote/reply_keywords.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_tables.h"
#include "remote/reply.h"

namespace {

constexpr size_t kShortLetters = 4;

bool IsVowel(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
      return true;
    default:
      return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts the value to size - 1 characters so that the NUL fits, and returns the address of that NUL.
// With size 0 nothing is touched.
char* CopyBounded(char* text, size_t size, const std::string& value) {
  if (!text || size == 0) return text;
  const size_t n = std::min(value.size(), size - 1);
  std::memcpy(text, value.data(), n);
  text[n] = 0;
  return text + n;
}

}  // namespace

char* LowerKeywordTail(char* text, size_t size, const char* keyword) {
  if (!keyword) return CopyBounded(text, size, "");
  std::string value(keyword);
  for (const char* c = keyword + std::strlen(keyword) + 1; *c; ++c)
    value += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return CopyBounded(text, size, value);
}

char* UpperCaseText(char* text) {
  if (!text) return text;
  for (char* c = text; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return text;
}

char* EnumValueKeyword(char* text, size_t size, int32_t n, int32_t key, const sPxlOpInfo* op) {
  char* end = CopyBounded(text, size, "");
  if (!op || !op->node || !op->node->syntax || n < 0) return end;
  const sCmdSyntax& syntax = *op->node->syntax;
  const sParamDesc* const* params = op->query ? syntax.query_params : syntax.command_params;
  if (!params) return end;
  // The parameter list ends at a null entry, so each earlier entry is checked before params[n] is
  // read.
  for (int32_t i = 0; i < n; ++i)
    if (!params[i]) return end;
  const sParamDesc* desc = params[n];
  if (!desc || !desc->keywords || !desc->keywords->keywords || !desc->keywords->values) return end;
  const sKeywordList& list = *desc->keywords;
  for (int32_t i = 0; list.keywords[i]; ++i) {
    // The first entry with this value wins when several keywords share it.
    if (list.values[i] != key) continue;
    std::string value(list.keywords[i]);
    // value still holds just the short form when the offset is computed, so the pointer lands one
    // past its NUL, on the rest. Without a parser the short form is used.
    if (op->parser && LongFormOn(op->parser)) value += list.keywords[i] + value.size() + 1;
    return CopyBounded(text, size, value);
  }
  return end;
}

char* ShortenHeaderKeyword(char* text) {
  if (!text) return text;
  char* word = text[0] == ':' ? text + 1 : text;
  // The keyword ends at a blank; the rest (a number) stays.
  char* blank = std::strchr(word, ' ');
  const std::string rest = blank ? std::string(blank) : std::string();
  std::string keyword(word, blank ? static_cast<size_t>(blank - word) : std::strlen(word));
  // For "CHANNEL1 5" this leaves 7 letters, with "1" as digits and " 5" as rest, giving "CHAN1 5".
  size_t letters = keyword.size();
  while (letters > 0 && IsDigit(keyword[letters - 1])) --letters;
  const std::string digits = keyword.substr(letters);
  size_t keep = std::min(letters, kShortLetters);
  // Applies only when four letters were kept: "MODE" becomes "MOD", while "RUN" stays whole.
  if (keep == kShortLetters && IsVowel(keyword[kShortLetters - 1])) keep = kShortLetters - 1;
  // The result is never longer than the text it replaces.
  const std::string result = keyword.substr(0, keep) + digits + rest;
  std::memcpy(word, result.c_str(), result.size() + 1);
  return text;
}
