/*
 * Keeps the GPIB address and the notification switches in the registry, finds the place of the
 * debug file, and turns text commands into probe-bus transfers. Both probe commands call
 * NextProbeToken once per field, so the order of the calls is the order of the fields.
 * ParseInteger checks the numbers, and the bus is reached only after the fields have passed.
 */
#include "services/utility_ops.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/registry_values.h"
#include "platform/os/vfs.h"
#include "settings/utility_controls.h"

namespace {

constexpr char kDataFolder[] = "C:\\scope\\data\\";
constexpr size_t kMaxProbeBytes = kMaxProbeReadBytes;
constexpr size_t kProbeWordBytes = 4;

const char* NotifyValueName(bool software) {
  return software ? "DisableSwNotify" : "DisableHwNotify";
}

// Accepts -2147483648 to 4294967295, so signed and unsigned 32-bit values both fit: -1 becomes
// 0xFFFFFFFF. Trailing characters, as in 12ab, fail and leave *out unchanged.
bool ParseInteger(const sProbeToken& t, uint32_t* out) {
  if (t.type != sProbeToken::kHex && t.type != sProbeToken::kDecimal) return false;
  // strtoll sets errno only on an error, so an old value must be cleared first.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.text.c_str(), &end, t.type == sProbeToken::kHex ? 16 : 10);
  if (errno != 0 || !end || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

uint32_t ReadGpibAddress() {
  DWORD value = kDefaultGpibAddress;
  return ReadOrCreateRegistryDword(value, kRemoteInterfaceKey, "GPIBAddress") ? value
                                                                              : kDefaultGpibAddress;
}

void WriteGpibAddress(uint32_t address) {
  DWORD value = address;
  if (!ReadOrCreateRegistryDword(value, kRemoteInterfaceKey, "GPIBAddress"))
    return;  // created with the address
  // By now value holds the old address, so the new one comes from the parameter.
  WriteRegistryDword(address, kRemoteInterfaceKey, "GPIBAddress");
}

void WriteUpgradeNotify(bool software, bool on) {
  DWORD value = on ? 0 : 1;
  if (ReadOrCreateRegistryDword(value, kUpgradeKey, NotifyValueName(software)))
    WriteRegistryDword(on ? 0 : 1, kUpgradeKey, NotifyValueName(software));
}

bool ReadUpgradeNotify(bool software) {
  // A missing value is created as 0, which reads as notification on.
  DWORD value = 0;
  ReadOrCreateRegistryDword(value, kUpgradeKey, NotifyValueName(software));
  return value == 0;
}

bool DebugFilePath(std::string_view name, std::string* out) {
  std::string full;
  if (name.empty() || !plat::vfs::FullPathName(name, full)) return false;
  if (name.find("A:") != std::string_view::npos || name.find("a:") != std::string_view::npos) {
    *out = full;
    return true;
  }
  // Only the part after the last backslash is kept: logs\run.txt ends up as C:\scope\data\run.txt.
  const size_t cut = full.find_last_of('\\');
  const std::string file = cut == std::string::npos ? full : full.substr(cut + 1);
  if (file.empty()) return false;
  *out = kDataFolder + file;
  return true;
}

// An unknown word gives kNone with its text, the end of the command kNone with an empty text.
// Callers use this to tell them apart.
sProbeToken NextProbeToken(std::string_view* cursor) {
  std::string_view& c = *cursor;
  while (!c.empty() && (c.front() == ' ' || c.front() == ',')) c.remove_prefix(1);
  sProbeToken t;
  if (c.empty()) return t;
  if (c.front() == '"') {
    const size_t close = c.find('"', 1);
    if (close == std::string_view::npos) {  // an unclosed quote is no token
      c = {};
      return t;
    }
    t.type = sProbeToken::kText;
    t.text = c.substr(1, close - 1);
    c.remove_prefix(close + 1);
    return t;
  }
  size_t end = c.find_first_of(" ,");
  if (end == std::string_view::npos) end = c.size();
  t.text = c.substr(0, end);
  c.remove_prefix(end < c.size() ? end + 1 : end);
  const std::string& s = t.text;
  // The order matters: 0x10 and 1.5 also begin with a digit and would otherwise pass as decimal.
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    t.type = sProbeToken::kHex;
  else if (s.find('.') != std::string::npos)
    t.type = sProbeToken::kReal;
  else if (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '+' || s[0] == '-')
    t.type = sProbeToken::kDecimal;
  return t;
}

bool RunProbeWriteCommand(std::string_view command, int32_t channel, cProbeBusAccess& bus) {
  std::string_view cursor = command;
  const sProbeToken first = NextProbeToken(&cursor);
  uint32_t address = 0, count = 0;
  // The first word only has to be present; its content is not looked at.
  if (first.type == sProbeToken::kNone && first.text.empty()) return false;
  if (!ParseInteger(NextProbeToken(&cursor), &address)) return false;
  if (!ParseInteger(NextProbeToken(&cursor), &count) || count > kMaxProbeBytes) return false;
  const sProbeToken data = NextProbeToken(&cursor);
  std::vector<uint8_t> bytes;
  switch (data.type) {
    case sProbeToken::kText:
      // A text shorter than count is sent at its own length.
      bytes.assign(data.text.begin(), data.text.begin() + std::min<size_t>(count, data.text.size()));
      break;
    case sProbeToken::kHex:
    case sProbeToken::kDecimal: {
      uint32_t v = 0;
      if (!ParseInteger(data, &v) || count > kProbeWordBytes) return false;
      // Lowest byte first: 0x1234 with count 2 sends 34 12. The limit of four bytes keeps the
      // shift below 32.
      for (uint32_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
      break;
    }
    case sProbeToken::kReal: {
      char* end = nullptr;
      const float f = std::strtof(data.text.c_str(), &end);
      if (!end || *end != '\0') return false;
      uint8_t raw[sizeof f];
      std::memcpy(raw, &f, sizeof f);
      // A real sends its four bytes whatever count says.
      bytes.assign(raw, raw + sizeof f);
      break;
    }
    case sProbeToken::kNone:
      return false;
  }
  return bus.Write(channel, address, bytes);
}

bool RunProbeReadCommand(std::string_view command, int32_t channel, int32_t format,
                         size_t textCount, cProbeBusAccess& bus, std::string* result) {
  std::string_view cursor = command;
  const sProbeToken first = NextProbeToken(&cursor);
  uint32_t address = 0;
  if (first.type == sProbeToken::kNone && first.text.empty()) return false;
  if (!ParseInteger(NextProbeToken(&cursor), &address)) return false;
  std::vector<uint8_t> bytes;
  const size_t count = format == 0 ? std::min(textCount, kMaxProbeBytes) : kProbeWordBytes;
  // A text may come back short, but a number needs all four bytes for the copy into word.
  if (!bus.Read(channel, address, count, &bytes) || bytes.size() < (format == 0 ? 0 : count))
    return false;
  char text[64];
  uint32_t word = 0;
  if (format != 0) std::memcpy(&word, bytes.data(), kProbeWordBytes);
  switch (format) {
    case 0:
      *result = std::string(bytes.begin(), bytes.end());
      return true;
    case 1:
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(word));
      break;
    case 2:
      std::snprintf(text, sizeof text, "0x%x", word);
      break;
    case 3: {
      float f = 0;
      std::memcpy(&f, &word, sizeof f);
      std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
      break;
    }
    // An unknown format is refused only after the bus has been read.
    default:
      return false;
  }
  *result = text;
  return true;
}

// 2000 and 2024 are leap years, 1900 is not.
bool IsLeapYear(int32_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }
