// What may stand in a mail header: the texts of the e-mail settings are checked with these when
// they are entered and again before a mail is sent, so that no entry can add header lines or
// commands to the mail dialogue.
#pragma once
#include <cstddef>
#include <string_view>

// The longest address and subject the instrument sends.
constexpr size_t kMaxMailAddressChars = 200;
constexpr size_t kMaxMailSubjectChars = 256;

// Header text is safe without CR, LF and NUL and within `limit` characters; an address also
// refuses '<' and '>', which would end the envelope's brackets.
bool IsSafeMailHeaderText(std::string_view text, size_t limit);
bool IsSafeMailAddress(std::string_view address);
