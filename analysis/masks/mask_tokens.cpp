/*
 * Cuts a mask file's text into tokens, SETUP lines and coordinates. Both cutters skip blanks and
 * comments through the same helper and hand back a position for the next call, so a caller walks
 * the text by passing it in again. They write NULs into the text, which therefore can't be read
 * again from the start as it was.
 */
#include "analysis/masks/mask_tokens.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "measure/mask_region_map.h"

namespace mask_tokens {

constexpr size_t kKeywordLength = 4;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool StartsWith(const std::string& text, size_t pos, const char* word) {
  const size_t n = std::strlen(word);
  // The position is tested first: the unsigned subtraction would wrap beyond the end, and compare
  // would throw.
  return pos <= text.size() && text.size() - pos >= n && text.compare(pos, n, word) == 0;
}

// Skips a comment at `pos`; the position after it, or `pos` when there is none.
size_t SkipComment(const std::string& text, size_t pos) {
  const size_t end = text.size();
  if (StartsWith(text, pos, "/*")) {
    const size_t close = text.find("*/", pos + 2);
    return close == std::string::npos ? end : close + 2;
  }
  if (StartsWith(text, pos, "//")) {
    size_t p = pos + 2;
    while (p < end && !IsLineEnd(text[p])) ++p;
    // Passes one character only; the LF of a CR LF pair is left for the caller's separator loop.
    return p < end ? p + 1 : end;
  }
  return pos;
}

// Skips separators (those `separator` accepts) and comments.
template <class Pred>
size_t SkipBlank(const std::string& text, size_t pos, Pred separator) {
  const size_t end = text.size();
  while (pos < end) {
    if (separator(text[pos])) {
      ++pos;
      continue;
    }
    const size_t after = SkipComment(text, pos);
    // No separator and no comment means a token starts here; without this exit the loop would
    // never end.
    if (after == pos) break;
    pos = after;
  }
  return pos;
}

}  // namespace mask_tokens

bool IsSetupTokenAt(const std::string& text, size_t pos) {
  return mask_tokens::StartsWith(text, pos, "SETUP") || mask_tokens::StartsWith(text, pos, "setup");
}

std::string_view NextMaskToken(std::string& text, size_t pos, size_t* next) {
  const size_t end = text.size();
  // The clamp takes in the end + 1 that an earlier call may have returned.
  pos = mask_tokens::SkipBlank(text, std::min(pos, end), mask_tokens::IsSeparator);
  if (pos >= end) {
    *next = end + 1;
    return std::string_view(text.data() + end, 0);
  }
  // Tested before any cut, and the position does not advance, so calling again returns SETUP
  // again; the caller has to recognise it and stop.
  if (IsSetupTokenAt(text, pos)) {
    *next = pos;
    return std::string_view(text.data() + pos, end - pos);
  }
  if (text[pos] == '"') {
    const size_t close = text.find('"', pos + 1);
    if (close == std::string::npos) {
      *next = end + 1;
      return std::string_view(text.data() + pos, end - pos);
    }
    if (close + 1 < end) {
      // In "eye" 1 the blank after the closing quote becomes NUL and reading resumes at the 1.
      // Whatever character touches the quote is overwritten.
      text[close + 1] = '\0';
      *next = close + 2;
    } else {
      *next = end + 1;
    }
    return std::string_view(text.data() + pos, close + 1 - pos);
  }
  size_t p = pos;
  while (p < end && text[p] != '\0' && !mask_tokens::IsSeparator(text[p]) && text[p] != '/') ++p;
  if (p < end) text[p] = '\0';
  *next = p + 1;
  return std::string_view(text.data() + pos, p - pos);
}

bool NextSetupLine(std::string& text, size_t pos, size_t* next, std::string* line) {
  const size_t end = text.size();
  // Unlike the token separators, a comma is no blank here, so commas stay in the command.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  pos = mask_tokens::SkipBlank(text, std::min(pos, end), blank);
  if (pos >= end) {
    *next = end + 1;
    return false;
  }
  size_t p = pos;
  while (p < end && text[p] != '\0' && !mask_tokens::IsLineEnd(text[p]) && text[p] != '/') ++p;
  line->assign(text, pos, p - pos);
  while (!line->empty() && (line->back() == ' ' || line->back() == '\t')) line->pop_back();
  // A line cut by "/" goes on at the slash, so that a comment after a command is skipped as a
  // comment; a slash that opens no comment is passed over. A NUL inside the text ends the line
  // like a line end.
  if (p < end && text[p] == '/') {
    *next = p > pos ? p : p + 1;
  } else {
    if (p < end) text[p] = '\0';
    *next = p + 1;
  }
  // True does not promise a command: "A/B" gives "A", then an empty line for the slash, then "B".
  return true;
}

float MaskCoordinate(std::string_view token) {
  // The length limit matters: "MINI" gives the high edge, while "MINIMUM" goes on to the number
  // path and gives 0.
  if (!token.empty() && token.size() <= mask_tokens::kKeywordLength &&
      std::toupper(static_cast<unsigned char>(token[0])) == 'M') {
    std::string upper(token);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "MIN" ? kMaskEdgeLow : kMaskEdgeHigh;
  }
  // strtod needs a terminating NUL, which a view does not guarantee.
  const std::string copy(token);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return 0.0f;
  const float f = static_cast<float>(value);
  // Tested again after narrowing, since 1e300 is finite as a double but not as a float.
  return std::isfinite(f) ? f : 0.0f;
}
