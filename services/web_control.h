// Web control: the VNC server beside the instrument that lets a remote user see and work its
// screen. The instrument switches it on and off through the server's registry values, tells it to
// reload them with its broadcast message, and keeps the web-control password.
//
// The password is kept as a salted PBKDF2-HMAC-SHA256 hash with its length (HKLM
// Software\Lumetra\WebControl); checks compare hashes in constant time and wipe the clear text.
// The VNC server's own encrypted copy ("Password" under Software\ORL\WinVNC3) is written only when
// platform.conf says a VNC server is used (web.vnc, default off), under the key web.vnc.key.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// The longest password (characters).
inline constexpr int32_t kWebPasswordMaxLength = 8;
// The VNC server's commands (wParam of its broadcast message).
inline constexpr WPARAM kVncReloadSettings = 1127;
inline constexpr WPARAM kVncSetConnect = 1004;
inline constexpr WPARAM kVncWindowsDisplay = 1124;
inline constexpr WPARAM kVncPublishTrigger = 1128;
inline constexpr const char* kVncBroadcastMessage = "WinVNC.Server.Broadcast.Message";
inline constexpr const char* kVncMachineKey = "Software\\ORL\\WinVNC3\\Default";
inline constexpr const char* kVncUserKey = "Software\\ORL\\WinVNC3";
inline constexpr const char* kWebControlKey = "Software\\Lumetra\\WebControl";

// 0-8: the length of the stored password; 0 when none is stored.
int32_t GetWebControlPasswordLength();
// True when the first eight characters of `text` equal the stored password. `text` is wiped.
bool CheckWebControlPassword(std::string& text);
// Stores the first eight characters of `clear` as the password (and the VNC server's copy when
// one is used), records the time and asks the server to reload; `clear` is wiped. False when the
// registry cannot take it.
bool StoreWebControlPassword(std::string& clear);
// The VNC server's form: up to 8 characters padded with zero bytes, one block encrypted under the
// VNC key (web.vnc.key, 16 hexadecimal digits).
void EncodeWebControlPassword(const std::string& text, uint8_t out[8]);
std::string DecodeWebControlPassword(const uint8_t in[8]);
// Writes "SocketConnect" to the machine and user keys, then posts 1127 and 1004 with `on`.
bool SetWebControlEnabled(bool on);
// The machine key's "SocketConnect"; 0 (and written so) when missing.
DWORD GetSocketConnect();
// Posts the VNC server's broadcast message to every top-level window.
void PostVncServerCommand(WPARAM wParam, LPARAM lParam);
// Seconds since 1970 of the last password change; the start-up time until one is written.
std::time_t GetLastPasswordChange();
// The start-up time (the first call fixes it).
void InitWebControl();
