// One input of the command-set fuzz target, shared by the target and the unit test that sweeps
// it: a header of the instrument command set with random parameters, run through the internal
// session.
//
// Input layout:
//   bytes 0-1  the row of the command table (little-endian, modulo the row count)
//   byte 2     bit 0 query, bit 1 long form, bits 2-6 the member of a numbered family (modulo its
//              size) and the item of an item list, bit 7 the service commands switched on
//   the rest   the parameter text written after the header (any bytes; a newline ends the
//              message early)
#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/config.h"
#include "remote/commands/command_rows.h"
#include "remote/commands/command_stubs.h"
#include "remote/gui_execute.h"

namespace cmd_fuzz {

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
inline std::string Short(const std::string& s) {
  size_t n = 0;
  while (n < s.size() && !std::islower(static_cast<unsigned char>(s[n]))) ++n;
  return s.substr(0, n);
}
// The n-th alternative of "{A|B}" (or the keyword itself), in the form asked.
inline std::string Word(const std::string& spec, unsigned n, bool longForm) {
  std::string w = spec;
  if (!spec.empty() && spec[0] == '{') {
    const std::string inner = spec.substr(1, spec.size() - 2);
    const size_t bar = inner.find('|');
    w = n % 2 == 0 ? inner.substr(0, bar) : inner.substr(bar + 1);
  }
  return longForm ? Upper(w) : Short(w);
}

constexpr unsigned kPickMask = 0x1F;
constexpr uint8_t kServiceBit = 0x80;

// The alternative `pick` of "{A|B|C}" as written (or the keyword itself).
inline std::string Alternative(const std::string& spec, unsigned pick) {
  if (spec.empty() || spec[0] != '{') return spec;
  std::string inner = spec.substr(1, spec.size() - 2);
  unsigned count = 1;
  for (char c : inner) count += c == '|';
  unsigned k = pick % count;
  size_t s = 0;
  while (k--) s = inner.find('|', s) + 1;
  return inner.substr(s, inner.find('|', s) - s);
}

// The header of `row` written as `selector` says (without "?").
inline std::string HeaderOf(const sCommandRow& row, uint8_t selector) {
  const bool longForm = selector & 2;
  const unsigned pick = (selector >> 2) & kPickMask;
  std::string path = row.path, out;
  if (path[0] == '*') return path;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = at;
    int depth = 0;
    while (end < path.size() && (path[end] != ':' || depth)) {
      depth += path[end] == '{' ? 1 : path[end] == '}' ? -1 : 0;
      ++end;
    }
    std::string level = path.substr(at, end - at);
    level = level.substr(0, level.find('='));  // a keyword's own header value is not written
    out += ":";
    if (level == "<item>") {
      // The items are "KEYword value" separated by commas.
      std::string items = row.items ? row.items : "";
      unsigned count = 1;
      for (char c : items) count += c == ',';
      unsigned k = pick % count;
      size_t s = 0;
      while (k--) s = items.find(',', s) + 1;
      std::string item = items.substr(s, items.find(',', s) - s);
      while (!item.empty() && item[0] == ' ') item.erase(0, 1);
      out += Word(item.substr(0, item.rfind(' ')), pick, longForm);
    } else if (level.find("<n>") != std::string::npos) {
      const std::string member = Alternative(level, pick);
      const std::string base = member.substr(0, member.find("<n>"));
      out += (longForm ? Upper(base) : Short(base)) + std::to_string(1 + pick % 4);
    } else {
      out += Word(level, pick, longForm);
    }
    at = end + 1;
  }
  return out;
}

inline std::string MessageOf(const uint8_t* data, size_t size) {
  const auto rows = CommandRows();
  if (size < 3 || rows.empty()) return {};
  const sCommandRow& row = rows[(data[0] | data[1] << 8) % rows.size()];
  std::string message = HeaderOf(row, data[2]) + (data[2] & 1 ? "?" : "");
  if (size > 3) message += " " + std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  return message.substr(0, kInternalCommandSize - 1);
}

// Runs one input; the reply is dropped and the error queue emptied.
inline void RunOne(const uint8_t* data, size_t size) {
  const std::string message = MessageOf(data, size);
  if (message.empty()) return;
  plat::config::Set(kServiceCommandsKey, data[2] & kServiceBit ? "1" : "0");
  char reply[kInternalCommandSize];
  ExecuteCommandString(message.c_str(), reply);
  ExecuteCommandString("*CLS", reply);
}

}  // namespace cmd_fuzz
