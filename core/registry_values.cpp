/*
 * Reads and writes single values under the local-machine hive. The ReadOrCreate functions treat
 * the caller's text or number as a default: they return a stored value when one can be read and
 * otherwise write the default. The plain writers only report whether the write worked.
 */
#include "core/registry_values.h"

#include <cstring>

#include "core/admin_rights.h"
#include "platform/os/registry.h"

namespace {

using plat::reg::Hive;
using plat::reg::Key;

// `created` is set only on success; callers use it to skip reading from a key that was made just
// now.
bool CreateKey(const char* subKey, Key* key, bool* created) {
  DWORD disposition = 0;
  if (!subKey || Key::Create(Hive::LocalMachine, subKey, KEY_ALL_ACCESS, key, &disposition) !=
                     ERROR_SUCCESS) {
    return false;
  }
  *created = disposition == REG_CREATED_NEW_KEY;
  return true;
}

}  // namespace

bool ReadOrCreateRegistryDword(DWORD& value, const char* subKey, const char* name) {
  // Declared before the key, so the key is destroyed first, while the rights scope is still open.
  cAdminRightsScope rights;
  Key key;
  bool created = false;
  if (!name || !CreateKey(subKey, &key, &created)) return false;
  DWORD stored = 0;
  if (!created && key.GetDword(name, &stored) == ERROR_SUCCESS) {
    value = stored;
    return true;
  }
  // With `value` at 5 and nothing stored, 5 is written and the caller keeps it. The result of the
  // write is not reported.
  key.SetDword(name, value);
  return false;
}

bool WriteRegistryDword(DWORD value, const char* subKey, const char* name) {
  cAdminRightsScope rights;
  Key key;
  // Opens without creating, so a missing key stays missing and the answer is false.
  if (!subKey || !name || Key::Open(Hive::LocalMachine, subKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  return key.SetDword(name, value) == ERROR_SUCCESS;
}

bool ReadOrCreateRegistryString(std::string& text, const char* subKey, const char* name) {
  cAdminRightsScope rights;
  Key key;
  bool created = false;
  if (!name || !CreateKey(subKey, &key, &created)) return false;
  std::string stored;
  if (!created && key.GetString(name, &stored) == ERROR_SUCCESS) {
    text = stored;
    return true;
  }
  key.SetString(name, text);
  return false;
}

bool ReadOrCreateRegistryText(char* buffer, size_t bufferSize, const char* subKey,
                              const char* name) {
  if (!buffer || bufferSize == 0 || bufferSize > 0xFFFFFFFFu) return false;
  cAdminRightsScope rights;
  Key key;
  bool created = false;
  if (!name || !CreateKey(subKey, &key, &created)) return false;
  if (!created) {
    std::string stored;
    const DWORD err = key.GetString(name, &stored);
    // The strict comparison leaves room for the NUL: a 16-byte buffer takes at most 15 characters.
    if (err == ERROR_SUCCESS && stored.size() < bufferSize) {
      std::memcpy(buffer, stored.c_str(), stored.size() + 1);
      return true;
    }
    // Too long for the caller: the stored text stays, the caller keeps its own.
    if (err == ERROR_SUCCESS) return false;
  }
  // The caller's text, cut to its buffer should it lack a terminator.
  key.SetString(name, std::string(buffer, strnlen(buffer, bufferSize - 1)));
  return false;
}

bool WriteRegistryString(const char* text, const char* subKey, const char* name) {
  cAdminRightsScope rights;
  Key key;
  if (!text || !subKey || !name ||
      Key::Open(Hive::LocalMachine, subKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  return key.SetString(name, text) == ERROR_SUCCESS;
}

bool WriteRegistryText(const char* text, size_t maxLength, const char* subKey, const char* name) {
  if (!text || !subKey || !name || maxLength == 0) return false;
  Key key;
  DWORD disposition = 0;
  if (Key::Create(Hive::LocalMachine, subKey, KEY_SET_VALUE, &key, &disposition) != ERROR_SUCCESS)
    return false;
  // `maxLength` counts the NUL, so 10 stores at most 9 characters and 1 stores an empty text.
  return key.SetString(name, std::string(text, strnlen(text, maxLength - 1))) == ERROR_SUCCESS;
}
