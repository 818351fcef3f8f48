/*
 * Turns text with inline codes into runs of equal format and finds links among coloured
 * characters. FormatRichText collects plain characters and hands them to AddRun at each code,
 * before the code changes the format, so earlier text keeps the format it was written in.
 */
#include "gui/rich_text_format.h"

#include <cctype>

#include "settings/palette.h"

namespace rich_text_format {

void AddRun(std::vector<sRichRun>& runs, std::string& text, const sRichFormat& format) {
  if (text.empty()) return;
  // Joining happens here: "a&xb" is flushed in two parts of the same format and still ends as the
  // single run "axb".
  if (!runs.empty() && runs.back().format == format) {
    runs.back().text += text;
  } else {
    runs.push_back(sRichRun{text, format});
  }
  text.clear();
}

}  // namespace rich_text_format

bool IsIndexColour(int32_t colour) { return colour >= 0 && colour <= kRichLastIndexColour; }

std::vector<sRichRun> FormatRichText(const std::string& text, sRichFormat* format) {
  std::vector<sRichRun> runs;
  std::string plain;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '&') {
      plain += text[i++];
      continue;
    }
    rich_text_format::AddRun(runs, plain, *format);
    ++i;  // the "&"
    if (i >= n) break;  // a dangling "&" at the end shows nothing
    const char code = text[i++];
    switch (code) {
      case 'B': format->bold = true; break;
      case 'I': format->italic = true; break;
      case 'U': format->underline = true; break;
      case 'E': *format = sRichFormat{}; break;
      case 'C': {
        // Eleven digits can reach 99999999999, which does not fit 32 bits; the number is narrowed
        // only after the palette check.
        int64_t number = 0;
        int digits = 0;
        while (i < n && digits < kRichColourDigits && std::isdigit(static_cast<unsigned char>(text[i]))) {
          number = number * 10 + (text[i++] - '0');
          ++digits;
        }
        // This lets a digit follow the code as text: "&C5&1" shows "1" in colour 5, while "&C51"
        // asks for colour 51.
        if (i < n && text[i] == '&') ++i;  // the digits' end
        if (digits > 0 && number < kDisplayColourCount) format->colour = static_cast<int32_t>(number);
        break;
      }
      default: plain += code; break;  // the "&" is dropped, the character shows
    }
  }
  rich_text_format::AddRun(runs, plain, *format);
  return runs;
}

// Colours 1, 16, 16, 1 give *first = 1 and *end = 3. Without a link both outputs stay untouched.
bool FindRichLink(const std::vector<int32_t>& colours, int32_t* first, int32_t* end) {
  const auto count = static_cast<int32_t>(colours.size());
  int32_t k = 0;
  while (k < count && colours[static_cast<size_t>(k)] != kRichLinkColour) ++k;
  if (k == count) return false;
  *first = k;
  while (k < count && colours[static_cast<size_t>(k)] == kRichLinkColour) ++k;
  *end = k;
  return true;
}

std::string ServiceHelpTopic(const std::string& linkText) {
  std::string topic = linkText;
  // Replacement is one for one, so neighbours are not merged: "a: b" becomes "a__b".
  for (char& c : topic)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return topic;
}
