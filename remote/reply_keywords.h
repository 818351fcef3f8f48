// Keyword texts for replies: the case helpers of stored keywords, the keyword of a choice value
// of the command being run, and the short form of a header keyword.
#pragma once
#include <cstddef>
#include <cstdint>

struct sPxlOpInfo;

// A keyword of the command tables ("ACQ", NUL, "UIRE") as one text with its long-form tail in
// lower case ("ACQuire"), into `text` of `size` bytes (always terminated). Returns the end.
char* LowerKeywordTail(char* text, size_t size, const char* keyword);
// Upper-cases the letters a..z of `text` in place.
char* UpperCaseText(char* text);

// The keyword of choice value `key` of parameter `n` of the command `op` runs (its query
// parameters for a query), in short form, or with its long-form tail when the session's long
// form is on; into `text` of `size` bytes (always terminated). Returns the end of the text;
// nothing is written when the parameter has no keyword of that value.
char* EnumValueKeyword(char* text, size_t size, int32_t n, int32_t key, const sPxlOpInfo* op);

// Turns a header keyword into its short form in place: its first four letters, or three when
// the fourth is a vowel ("CHANNEL1" -> "CHAN1", "ACQUIRE" -> "ACQ"). A leading ":" stays and is
// not counted, trailing digits are kept after the short form, and whatever follows a blank stays
// as it is. Returns `text`.
char* ShortenHeaderKeyword(char* text);
