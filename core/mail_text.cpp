/*
 * Checks mail texts for length and forbidden characters; the address check builds on the header
 * check.
 */
#include "core/mail_text.h"

bool IsSafeMailHeaderText(std::string_view text, size_t limit) {
  // Exactly `limit` characters still pass.
  if (text.size() > limit) return false;
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

bool IsSafeMailAddress(std::string_view address) {
  return IsSafeMailHeaderText(address, kMaxMailAddressChars) &&
         address.find_first_of("<>") == std::string_view::npos;
}
