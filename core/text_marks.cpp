/*
 * Strips the style marks in one pass over the line, copying whatever does not form a complete
 * mark.
 */
#include "core/text_marks.h"

#include <cctype>

namespace text_marks {

constexpr char kMarkLead = '&';

bool IsStyleMark(char c) { return c == 'B' || c == 'U' || c == 'I' || c == 'E'; }

}  // namespace text_marks

std::string WithoutTextMarks(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == text_marks::kMarkLead && i + 1 < line.size()) {
      const char k = line[i + 1];
      if (text_marks::IsStyleMark(k)) {
        ++i;
        continue;
      }
      if (k == 'C') {
        size_t j = i + 2;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
        // Needs at least one digit and the closing "&". For "&C13&" i moves to that closing "&"
        // and the loop's own step passes it, so a following "&B" is read afresh.
        if (j > i + 2 && j < line.size() && line[j] == text_marks::kMarkLead) {
          i = j;
          continue;
        }
      }
    }
    out += line[i];
  }
  return out;
}
