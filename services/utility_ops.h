// The utility settings' small operations: the GPIB address and upgrade-notification registry
// values, the remote-command debug file's place, and the probe-bus debug commands.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry_values.h"

constexpr char kUpgradeKey[] = "SOFTWARE\\Corvane\\Lumetrum\\Upgrade";

// The stored GPIB address; kDefaultGpibAddress (settings/utility_controls.h), 7, when the key or
// value is missing.
uint32_t ReadGpibAddress();
void WriteGpibAddress(uint32_t address);
// Notification switches: the registry keeps the inverse ("DisableSwNotify" / "DisableHwNotify",
// 1 = notification off).
void WriteUpgradeNotify(bool software, bool on);
bool ReadUpgradeNotify(bool software);

// The debug file's full path: a name on the floppy ("A:" / "a:") stays where it is, any other
// goes into C:\scope\data keeping its file name. False for a name that makes no path.
bool DebugFilePath(std::string_view name, std::string* out);

// A token of a probe-bus command: a quoted text, a hexadecimal ("0x") or decimal integer, a real
// (with "."), or none (anything else, or nothing left).
struct sProbeToken {
  enum eType { kNone, kText, kHex, kDecimal, kReal } type = kNone;
  std::string text;
};
// The next token from `cursor` (moved past its separator).
sProbeToken NextProbeToken(std::string_view* cursor);

// The probe bus of the probe debug commands (the probes' owner fills it).
class cProbeBusAccess {
 public:
  virtual ~cProbeBusAccess() = default;
  virtual bool Write(int32_t /*channel*/, uint32_t /*address*/, const std::vector<uint8_t>& /*bytes*/) {
    return false;
  }
  virtual bool Read(int32_t /*channel*/, uint32_t /*address*/, size_t /*count*/,
                    std::vector<uint8_t>* /*out*/) {
    return false;
  }
};

// "<any> <address> <count> <data>": writes the data (text: its first count characters;
// integer: count bytes, little-endian; real: a 4-byte float) to the address. A missing or
// malformed token ends the command without effect (false).
bool RunProbeWriteCommand(std::string_view command, int32_t channel, cProbeBusAccess& bus);
// "<any> <address>": reads by the format (0 text of `textCount` bytes, 1 decimal, 2
// hexadecimal, 3 real, each of an integer or float of 4 bytes) and returns the result text in
// *result; false without effect for a missing token or a failed read.
bool RunProbeReadCommand(std::string_view command, int32_t channel, int32_t format,
                         size_t textCount, cProbeBusAccess& bus, std::string* result);

bool IsLeapYear(int32_t year);
