// Counted UTF-16 strings with their own buffer, the unit-numbered device names built from them,
// and name concatenation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kfw {

class KUstring {
 public:
  KUstring() = default;
  explicit KUstring(std::u16string_view text) : text_(text) {}
  static KUstring FromAscii(std::string_view text);

  void Assign(std::u16string_view text) { text_.assign(text); }
  void Append(std::u16string_view text) { text_.append(text); }
  // Reserves room for `extra` more characters.
  void GrowMaxBy(size_t extra) { text_.reserve(text_.size() + extra); }
  void Invalidate() { text_.clear(); text_.shrink_to_fit(); valid_ = false; }
  void SetValid(bool valid) { valid_ = valid; }
  bool IsValid() const { return valid_; }

  std::u16string_view View() const { return text_; }
  size_t ustrlen() const { return text_.size(); }                  // characters
  size_t ustrsiz() const { return text_.size() * sizeof(char16_t); }  // bytes
  // The name as ASCII (what the device seam registers); characters above 0x7F become '?'.
  std::string Ascii() const;

 private:
  std::u16string text_;
  bool valid_ = true;
};

// A base name followed by a unit number ("\Device\Quillon" + 2 = "\Device\Quillon2"). Only the
// radixes 10 and 16 make a name; any other leaves the name invalid.
class KUnitizedName : public KUstring {
 public:
  KUnitizedName(std::u16string_view base, uint32_t unit, uint32_t radix = kDecimal);
  void NextUnit();
  uint32_t Unit() const { return unit_; }

  static constexpr uint32_t kDecimal = 10;
  static constexpr uint32_t kHex = 16;

 private:
  void Build();
  std::u16string base_;
  uint32_t unit_;
  uint32_t radix_;
};

// prefix + name into `result`.
void CatNames(KUstring& result, std::u16string_view prefix, std::u16string_view name);

}  // namespace kfw
