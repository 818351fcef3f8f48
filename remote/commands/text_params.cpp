/*
 * Copies a command parameter's text into a string the caller owns; PrintableText then cleans that
 * copy.
 */
#include "remote/commands/text_params.h"

#include "remote/lang/pxl_param.h"

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
}  // namespace

// The stored length ends the copy, not a terminator.
std::string ParamText(const sPxlParam* p) {
  return p && p->text && p->type != PXL_PARAM_DEFAULT ? std::string(p->text, p->length)
                                                      : std::string();
}

std::string PrintableText(const sPxlParam* p) {
  std::string text = ParamText(p);
  for (char& ch : text) {
    // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20 and be blanked.
    const auto u = static_cast<unsigned char>(ch);
    if (u < kFirstPrintable || u == kDelete) ch = ' ';
  }
  return text;
}
