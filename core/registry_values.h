// Values of the instrument's machine-wide settings under HKEY_LOCAL_MACHINE (the keys below
// SOFTWARE\Corvane\Lumetrum\). Every access runs inside an elevated-rights scope, except the
// ordinary value writer at the end, which needs no more rights than the user has.
#pragma once
#include <cstddef>
#include <string>

#include "platform/os/wintypes.h"

// The remote-interface key (the remote interface's settings and the stored GPIB address).
inline constexpr const char* kRemoteInterfaceKey = "SOFTWARE\\Corvane\\Lumetrum\\RemoteInterface";

// Creates or opens the key. When the value exists as a REG_DWORD, `value` receives it and the
// answer is true. Otherwise (a new key, a missing value, or a value of another type or size)
// `value` is written as a REG_DWORD and the answer is false. False, `value` unchanged, when the
// key cannot be made.
bool ReadOrCreateRegistryDword(DWORD& value, const char* subKey, const char* name);
// Writes a REG_DWORD to an existing key; true on success.
bool WriteRegistryDword(DWORD value, const char* subKey, const char* name);

// The same for REG_SZ. A stored string that does not fit the caller's buffer (with its NUL) is
// left as it is: the answer is false and the buffer keeps the given text.
bool ReadOrCreateRegistryString(std::string& text, const char* subKey, const char* name);
bool ReadOrCreateRegistryText(char* buffer, size_t bufferSize, const char* subKey,
                              const char* name);
// Writes a REG_SZ (with its NUL) to an existing key; true on success.
bool WriteRegistryString(const char* text, const char* subKey, const char* name);

// Writes an ordinary REG_SZ value (a user's text, such as the quick-execute arguments): the key
// is made when missing, the text is cut to `maxLength` bytes with its NUL, and no elevated-rights
// scope is opened. True on success.
bool WriteRegistryText(const char* text, size_t maxLength, const char* subKey, const char* name);
