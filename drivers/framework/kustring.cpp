/*
 * Builds counted UTF-16 names by joining parts, among them a base with a unit number, and turns
 * them into ASCII.
 */
#include "drivers/framework/kustring.h"

namespace kfw {
namespace {
constexpr char16_t kLastAscii = 0x7F;
}

KUstring KUstring::FromAscii(std::string_view text) {
  return KUstring(std::u16string(text.begin(), text.end()));
}

std::string KUstring::Ascii() const {
  std::string out;
  out.reserve(text_.size());
  for (char16_t c : text_) out.push_back(c <= kLastAscii ? static_cast<char>(c) : '?');
  return out;
}

KUnitizedName::KUnitizedName(std::u16string_view base, uint32_t unit, uint32_t radix)
    : base_(base), unit_(unit), radix_(radix) {
  Build();
}

void KUnitizedName::NextUnit() {
  ++unit_;
  Build();
}

void KUnitizedName::Build() {
  if (radix_ != kDecimal && radix_ != kHex) {
    Invalidate();
    return;
  }
  std::u16string digits;
  uint32_t v = unit_;
  // Runs at least once, so unit 0 gives "0"; digits come lowest first and go in front, so 26 in
  // radix 16 gives A, then 1A.
  do {
    uint32_t d = v % radix_;
    digits.insert(digits.begin(), static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10)));
    v /= radix_;
  } while (v != 0);
  // Starts again from the bare base_, so that NextUnit replaces the old number.
  Assign(base_);
  Append(digits);
  SetValid(true);
}

void CatNames(KUstring& result, std::u16string_view prefix, std::u16string_view name) {
  result.Assign(prefix);
  result.Append(name);
  result.SetValid(true);
}

}  // namespace kfw
