// platform.conf under the root: the platform's own configuration (ports, bind address, drive
// map, program map, which simulated devices exist, system information). One "key = value" per
// line; '#' starts a comment; keys are case-insensitive; later lines override earlier ones.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::config {

// The value of `key`, or `fallback` when the key is absent.
std::string Get(std::string_view key, std::string_view fallback = {});
// The value as an integer (decimal or 0x hex); `fallback` when absent or malformed.
int64_t GetInt(std::string_view key, int64_t fallback);
bool GetBool(std::string_view key, bool fallback);
// The TCP port `key` names: `fallback` when the key is absent; nullopt when its value is anything
// but a whole decimal number 0-65535 (empty, a fraction, a word, too many digits), `problem`
// then naming the key and the value.
std::optional<int32_t> GetPort(std::string_view key, int32_t fallback, std::string* problem);
// Every key that starts with `prefix`, in file order, with its value.
std::vector<std::pair<std::string, std::string>> WithPrefix(std::string_view prefix);

// Overrides for tests and for programs that configure the layer in code; they win over the file
// and last until ResetRoot().
void Set(std::string_view key, std::string_view value);

// The text of platform.conf as the layer takes it: "" when the file is missing, not a regular
// file or larger than 1 MiB (those two named once on standard error).
std::string FileText();

// Drop the cached file so that the next Get reads it again.
void Reload();

}  // namespace plat::config
