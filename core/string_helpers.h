// Small text services shared by every subsystem: copying with an end pointer, capitalising,
// cutting a text to a pixel width, decimal and hexadecimal text, reply keywords of the remote
// interface and the lines of a string resource. Writers take the destination's size and always
// terminate it.
//
// Three of them rest on services of other subsystems, which install them at start-up: the pixel
// width of a text in a display font (GUI framework), the case folding of reply keywords (remote
// interface runtime) and the string resources (application framework).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Copies `text` and its NUL into the destination (cut to fit); returns the destination's NUL, the
// place to append at.
char* CopyToEnd(char* destination, size_t size, const char* text);
char* CopyToEndFrom(const char* text, char* destination, size_t size);
// Copies `text` with the first letter a-z of each word (at the start or after a blank) in upper
// case; with `firstWordOnly` only the first word's.
char* CapitalizeWords(char* destination, size_t size, const char* text, bool firstWordOnly);
// Removes characters from the end until the text is at most `width` pixels wide in display font
// 0, 1 or 2; true when nothing was removed.
bool TruncateToWidth(char* text, int font, int width);
// The same for font 1; returns the new length.
int TruncateToWidthFont1(char* text, int width);
// Decimal digits and a NUL; returns the NUL.
char* UIntToDecimal(uint32_t value, char* buffer, size_t size);
// Eight upper-case hexadecimal digits (the display board's diagnostic records).
char* FormatHex8Into(uint32_t word, char* text, size_t size);
// Copies the keyword (at most 255 characters) folded as the session's replies want it (upper-case
// long form or short form, blanks removed); returns the destination's NUL. `session` is the
// remote interface's session object, handed through to the folding service.
char* AppendResponseKeyword(const void* session, char* destination, size_t size,
                            const char* keyword);
// The text of string resource `id` before its first line feed (the whole text when it has none),
// and the text after it (the whole text when it has none).
std::string GetResourceFirstLine(uint32_t id);
std::string GetResourceRest(uint32_t id);

// ---- services of other subsystems ----
// Pixel width of a text in display font 0, 1 or 2. Until one is installed, a character counts
// one pixel.
using TextPixelWidthFn = int (*)(const char* text, int font);
void SetTextPixelWidthProvider(TextPixelWidthFn provider);
// Folds a reply keyword in place for the session. Until one is installed, the long form: upper
// case, blanks removed.
using ReplyCaseFoldFn = void (*)(const void* session, char* text);
void SetReplyCaseFolder(ReplyCaseFoldFn folder);
// Loads string resource `id`; false when there is none. Until one is installed, none exists.
using StringResourceLoaderFn = bool (*)(uint32_t id, std::string& text);
void SetStringResourceLoader(StringResourceLoaderFn loader);
