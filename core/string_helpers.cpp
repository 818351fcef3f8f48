/*
 * Copies, cuts and converts C strings, with CopyToEnd as the bounded copy under several of the
 * other functions. Text width, reply folding and string resources come through three atomic
 * function pointers. Each starts with a built-in default, and installing null puts that default
 * back, so the pointers are called without a null test.
 */
#include "core/string_helpers.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

int CharacterCountWidth(const char* text, int) { return static_cast<int>(std::strlen(text)); }

// Works in place: out never gets ahead of p, so no character is overwritten before it has been
// read.
void FoldLongForm(const void*, char* text) {
  char* out = text;
  for (char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    *out++ = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  *out = '\0';
}

bool NoResources(uint32_t, std::string&) { return false; }

std::atomic<TextPixelWidthFn> gTextWidth{CharacterCountWidth};
std::atomic<ReplyCaseFoldFn> gFoldReply{FoldLongForm};
std::atomic<StringResourceLoaderFn> gLoadString{NoResources};

std::string LoadResource(uint32_t id) {
  std::string text;
  // Drops whatever a failing loader may have left in the text, so a missing resource reads as
  // empty.
  if (!gLoadString.load()(id, text)) text.clear();
  return text;
}

}  // namespace

char* CopyToEnd(char* destination, size_t size, const char* text) {
  if (destination == nullptr || size == 0) return destination;
  size_t n = text ? std::strlen(text) : 0;
  // One byte is kept for the terminator, so a size of 4 takes at most 3 characters.
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(destination, text, n);
  destination[n] = '\0';
  // To append here, the caller must pass the size less the n characters already written.
  return destination + n;
}

char* CopyToEndFrom(const char* text, char* destination, size_t size) {
  return CopyToEnd(destination, size, text);
}

char* CapitalizeWords(char* destination, size_t size, const char* text, bool firstWordOnly) {
  if (destination == nullptr || size == 0) return destination;
  size_t n = 0;
  bool wordStart = true;
  bool converting = true;
  for (const char* p = text ? text : ""; *p && n + 1 < size; ++p) {
    char c = *p;
    if (wordStart && c != ' ') {
      if (converting && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // The first non-blank character uses up the conversion even when it is no letter: "1st test"
      // stays as it is.
      if (firstWordOnly) converting = false;
    }
    wordStart = c == ' ';
    destination[n++] = c;
  }
  destination[n] = '\0';
  return destination;
}

bool TruncateToWidth(char* text, int font, int width) {
  if (text == nullptr) return true;
  // Read once, so that one provider measures every step of the cut even if another is installed
  // meanwhile.
  const TextPixelWidthFn measure = gTextWidth.load();
  size_t len = std::strlen(text);
  bool untouched = true;
  // The whole text is measured again after each cut. The length test ends the loop at an empty
  // text, even for a negative width.
  while (len > 0 && measure(text, font) > width) {
    text[--len] = '\0';
    untouched = false;
  }
  return untouched;
}

int TruncateToWidthFont1(char* text, int width) {
  if (text == nullptr) return 0;
  TruncateToWidth(text, 1, width);
  return static_cast<int>(std::strlen(text));
}

char* UIntToDecimal(uint32_t value, char* buffer, size_t size) {
  // A 32-bit value has at most 10 decimal digits, so 16 bytes hold it with its terminator.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(value));
  return CopyToEnd(buffer, size, digits);
}

char* FormatHex8Into(uint32_t word, char* text, size_t size) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(word));
  CopyToEnd(text, size, digits);
  // Returns the start of the text, unlike UIntToDecimal, which returns its end.
  return text;
}

char* AppendResponseKeyword(const void* session, char* destination, size_t size,
                            const char* keyword) {
  if (destination == nullptr || size == 0) return destination;
  // Folded in a local copy, as the folder writes in place. It is told no size, so its result must
  // fit in these 256 bytes.
  char folded[256];
  CopyToEnd(folded, sizeof(folded), keyword);
  gFoldReply.load()(session, folded);
  return CopyToEnd(destination, size, folded);
}

std::string GetResourceFirstLine(uint32_t id) {
  std::string text = LoadResource(id);
  // "Title\nBody" gives "Title" here and "Body" from GetResourceRest; further line feeds stay in
  // the rest.
  const size_t lf = text.find('\n');
  return lf == std::string::npos ? text : text.substr(0, lf);
}

std::string GetResourceRest(uint32_t id) {
  std::string text = LoadResource(id);
  const size_t lf = text.find('\n');
  return lf == std::string::npos ? text : text.substr(lf + 1);
}

void SetTextPixelWidthProvider(TextPixelWidthFn provider) {
  gTextWidth.store(provider ? provider : CharacterCountWidth);
}
void SetReplyCaseFolder(ReplyCaseFoldFn folder) {
  gFoldReply.store(folder ? folder : FoldLongForm);
}
void SetStringResourceLoader(StringResourceLoaderFn loader) {
  gLoadString.store(loader ? loader : NoResources);
}
