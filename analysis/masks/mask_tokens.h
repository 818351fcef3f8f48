// The tokens of a mask file's text. The text is a writable buffer that ends with a NUL at
// text.size(); tokens are cut in place (the character after a token becomes NUL) and nothing is
// read beyond the end.
//
// Separators are blanks, tabs, commas, CR and LF; "/*" comments run to just after the next "*/"
// and "//" comments to just after the next CR or LF (or the end). A comment must follow a
// separator: "5/* c */" is the token "5", then the comment's inner text up to its closing slash.
// A token that begins with "SETUP" or "setup" is returned where it stands without being cut: the
// rest of the text stays whole for the SETUP block. A quoted token runs to its closing quote (or
// the end) and keeps both quotes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The magic first token of every mask file.
inline constexpr std::string_view kMaskFileMagic = "MASK_FILE_712XX";

// Whether the text at `pos` begins with "SETUP" or "setup".
bool IsSetupTokenAt(const std::string& text, size_t pos);

// The next token from `pos`; `*next` is the position after it, which may lie one beyond the end
// of the text when the token ended there. An empty view at the end of the text.
std::string_view NextMaskToken(std::string& text, size_t pos, size_t* next);

// The next line of a SETUP block from `pos`: blanks, tabs, CR, LF and comments are skipped, the
// line runs to the next CR, LF, "/" or the end and loses its trailing blanks (a "/" that cut it
// is read again, so that a comment after a command is skipped). False at the end of the text.
bool NextSetupLine(std::string& text, size_t pos, size_t* next, std::string* line);

// A coordinate token in mask units: a token of at most 4 characters beginning with m or M is
// "MIN" (-100) or else +100; any other token is a decimal number, unreadable or not finite 0.
float MaskCoordinate(std::string_view token);
