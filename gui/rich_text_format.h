// The inline formatting codes of the report windows' lines: "&B" bold, "&I" italic, "&U"
// underline, "&C<n>" colour n (up to 11 digits; a "&" right after them is their end), "&E" back to
// plain in the window's text colour; "&" before any other character is dropped and the character
// shows. Colours up to 19 are palette indexes, from 20 the RGB value of that palette entry;
// numbers outside the palette change nothing. Text in palette colour 16 is a link to a topic of
// the service help.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kRichLinkColour = 16;
// Colours up to this number are palette indexes; above, the palette entry's RGB value.
constexpr int32_t kRichLastIndexColour = 19;
constexpr int32_t kRichColourDigits = 11;

struct sRichFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  // The colour number, or -1 for the window's text colour.
  int32_t colour = -1;
  bool operator==(const sRichFormat&) const = default;
};

struct sRichRun {
  std::string text;
  sRichFormat format;
  bool operator==(const sRichRun&) const = default;
};

// The runs of `text` in the format in force at its start (*format), which ends as the format in
// force after it. Runs of the same format are joined; empty runs are left out.
std::vector<sRichRun> FormatRichText(const std::string& text, sRichFormat* format);
// Whether the colour number shows as a palette index (else as the entry's RGB value).
bool IsIndexColour(int32_t colour);

// The first link of a line's characters, by colour per character: [*first, *end) of the first
// run of link-coloured characters; false without one.
bool FindRichLink(const std::vector<int32_t>& colours, int32_t* first, int32_t* end);

// The service help's topic of a link: every character that is no letter or digit becomes "_".
std::string ServiceHelpTopic(const std::string& linkText);
