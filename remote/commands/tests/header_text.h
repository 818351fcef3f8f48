// Writing the headers of command rows in tests: short and long keyword forms, synonyms.
#pragma once
#include <cctype>
#include <string>
#include <vector>

namespace header_text {

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// The short form: everything before the first lower-case letter.
inline std::string Short(const std::string& spec) {
  std::string s;
  for (char c : spec) {
    if (std::islower(static_cast<unsigned char>(c))) break;
    s += c;
  }
  return s;
}
// Splits at `at` outside braces.
inline std::vector<std::string> SplitTop(const std::string& text, char at) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (char c : text) {
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (c == at && depth == 0)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}
// "{CLEar|SCRatch}" -> CLEar, SCRatch.
inline std::vector<std::string> Synonyms(const std::string& spec) {
  if (spec.empty() || spec[0] != '{') return {spec};
  return SplitTop(spec.substr(1, spec.size() - 2), '|');
}
// A path without numbered families or items, in short forms with first synonyms (":TIM:SCAL").
inline std::string ShortHeader(const std::string& path) {
  std::string out;
  for (const std::string& level : SplitTop(path, ':'))
    out += ":" + Short(Synonyms(level.substr(0, level.find('=')))[0]);
  return out;
}

}  // namespace header_text
