/*
 * Keeps the web-control password and steers the VNC server through registry values and a broadcast
 * message. Storing derives a salted hash, writes it, optionally writes the server's encrypted
 * copy, and then posts a reload; checking derives the hash again from the stored salt and
 * iteration count. The encode and decode functions share the cipher's single key schedule, so each
 * sets its key right before its block.
 */
#include "services/web_control.h"

#include <cstring>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/lazy_crypto.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "services/vnc_des.h"

namespace web_control {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr DWORD kIterations = 100000;
constexpr const char* kDefaultVncKey = "a35c910e7d22c84f";

// Zero means not fixed yet; InitWebControl fills it only in that state.
std::time_t g_lastChange = 0;

using plat::reg::Hive;
using plat::reg::Key;

bool DeriveHash(const std::string& clear, const std::vector<uint8_t>& salt, DWORD iterations,
                uint8_t out[kHashBytes]) {
  // Storing and checking both pass through this cut, so a longer text matches on its first eight
  // characters.
  const size_t n = clear.size() < kWebPasswordMaxLength ? clear.size() : kWebPasswordMaxLength;
  return plat::crypto::Pbkdf2Sha256(clear.data(), n, salt.data(), salt.size(), iterations, out,
                                    kHashBytes);
}

void Wipe(std::string& text) {
  plat::crypto::Wipe(text.data(), text.size());
  text.clear();
}

// The VNC key from platform.conf; the default when it is not 16 hexadecimal digits.
void VncKey(uint8_t key[8]) {
  std::string text = plat::config::Get("web.vnc.key", kDefaultVncKey);
  // The check must precede the conversion, because std::stoul throws on text without hexadecimal
  // digits. Each key byte takes two digits: characters 0 and 1 give key[0], 14 and 15 give key[7].
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    text = kDefaultVncKey;
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
}

bool WriteVncCopy(const std::string& clear) {
  uint8_t block[8];
  EncodeWebControlPassword(clear, block);
  Key key;
  // The machine key is written only after the user key succeeded; the encrypted block is wiped
  // either way.
  bool ok = Key::Create(Hive::CurrentUser, kVncUserKey, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS &&
            key.SetBinary("Password", block, sizeof block) == ERROR_SUCCESS;
  ok = ok && Key::Create(Hive::LocalMachine, kVncMachineKey, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS &&
       key.SetBinary("Password", block, sizeof block) == ERROR_SUCCESS;
  plat::crypto::Wipe(block, sizeof block);
  return ok;
}

}  // namespace web_control

void InitWebControl() {
  if (web_control::g_lastChange == 0) web_control::g_lastChange = std::time(nullptr);
}

std::time_t GetLastPasswordChange() {
  InitWebControl();
  return web_control::g_lastChange;
}

int32_t GetWebControlPasswordLength() {
  using namespace web_control;
  Key key;
  if (Key::Open(Hive::LocalMachine, kWebControlKey, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD length = 0;
  // A stored length above 8 is treated as no password.
  if (key.GetDword("PasswordLength", &length) != ERROR_SUCCESS || length > kWebPasswordMaxLength) return 0;
  return static_cast<int32_t>(length);
}

bool CheckWebControlPassword(std::string& text) {
  using namespace web_control;
  Key key;
  std::vector<uint8_t> salt, stored;
  DWORD iterations = 0;
  // An incomplete record fails the check. The hash size must be exact because the comparison below
  // reads kHashBytes from it.
  if (Key::Open(Hive::LocalMachine, kWebControlKey, KEY_READ, &key) != ERROR_SUCCESS ||
      key.GetBinary("PasswordSalt", &salt) != ERROR_SUCCESS ||
      key.GetBinary("PasswordHash", &stored) != ERROR_SUCCESS ||
      key.GetDword("PasswordIterations", &iterations) != ERROR_SUCCESS ||
      stored.size() != kHashBytes || salt.empty() || iterations == 0) {
    Wipe(text);
    return false;
  }
  uint8_t hash[kHashBytes];
  // Uses the iteration count stored with the hash, so existing passwords still verify if
  // kIterations changes.
  const bool derived = DeriveHash(text, salt, iterations, hash);
  Wipe(text);
  const bool equal = derived && plat::crypto::EqualInConstantTime(hash, stored.data(), kHashBytes);
  plat::crypto::Wipe(hash, sizeof hash);
  return equal;
}

bool StoreWebControlPassword(std::string& clear) {
  using namespace web_control;
  if (clear.size() > kWebPasswordMaxLength) {
    // The tail is wiped before the resize, which would shorten the string but leave the old
    // characters in its buffer.
    plat::crypto::Wipe(clear.data() + kWebPasswordMaxLength, clear.size() - kWebPasswordMaxLength);
    clear.resize(kWebPasswordMaxLength);
  }
  std::vector<uint8_t> salt(kSaltBytes);
  uint8_t hash[kHashBytes];
  // A failure here returns before the registry is touched, so the previous password stays in
  // force.
  if (!plat::crypto::RandomBytes(salt.data(), kSaltBytes) || !DeriveHash(clear, salt, kIterations, hash)) {
    Wipe(clear);
    return false;
  }
  g_lastChange = std::time(nullptr);
  Key key;
  bool ok = Key::Create(Hive::LocalMachine, kWebControlKey, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS &&
            key.SetBinary("PasswordSalt", salt.data(), kSaltBytes) == ERROR_SUCCESS &&
            key.SetBinary("PasswordHash", hash, kHashBytes) == ERROR_SUCCESS &&
            key.SetDword("PasswordIterations", kIterations) == ERROR_SUCCESS &&
            key.SetDword("PasswordLength", static_cast<DWORD>(clear.size())) == ERROR_SUCCESS;
  plat::crypto::Wipe(hash, sizeof hash);
  // The copy needs the clear text, so it is made before the wipe.
  if (ok && plat::config::GetBool("web.vnc", false)) ok = WriteVncCopy(clear);
  Wipe(clear);
  if (ok) PostVncServerCommand(kVncReloadSettings, 0);
  return ok;
}

void EncodeWebControlPassword(const std::string& text, uint8_t out[8]) {
  uint8_t key[8];
  web_control::VncKey(key);
  // Zeroing first provides the padding: "abc" becomes three characters and five zero bytes.
  std::memset(out, 0, 8);
  std::memcpy(out, text.data(), text.size() < 8 ? text.size() : 8);
  DesSetKey(key, kDesEncrypt);
  DesBlock(out, out);
}

std::string DecodeWebControlPassword(const uint8_t in[8]) {
  uint8_t key[8];
  web_control::VncKey(key);
  // The ninth byte stays zero and ends the string when all eight characters are used.
  uint8_t clear[9] = {};
  DesSetKey(key, kDesDecrypt);
  DesBlock(in, clear);
  std::string text(reinterpret_cast<const char*>(clear));
  plat::crypto::Wipe(clear, sizeof clear);
  return text;
}

bool SetWebControlEnabled(bool on) {
  using namespace web_control;
  const DWORD value = on ? 1 : 0;
  Key key;
  if (Key::Create(Hive::LocalMachine, kVncMachineKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
      key.SetDword("SocketConnect", value) != ERROR_SUCCESS)
    return false;
  if (Key::Create(Hive::CurrentUser, kVncUserKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
      key.SetDword("SocketConnect", value) != ERROR_SUCCESS)
    return false;
  // Posted only once both keys hold the value, so the reload finds it; the connect command then
  // carries 1 or 0.
  PostVncServerCommand(kVncReloadSettings, 0);
  PostVncServerCommand(kVncSetConnect, static_cast<LPARAM>(value));
  return true;
}

DWORD GetSocketConnect() {
  using namespace web_control;
  Key key;
  // Opened for writing because a missing value is stored as 0 below.
  if (Key::Create(Hive::LocalMachine, kVncMachineKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0;
  if (key.GetDword("SocketConnect", &value) != ERROR_SUCCESS) {
    key.SetDword("SocketConnect", 0);
    return 0;
  }
  return value;
}

void PostVncServerCommand(WPARAM wParam, LPARAM lParam) {
  // Windows gives the same message number to every program that registers this string, which is
  // how the server recognises it. Zero means registration failed, and nothing is posted.
  const UINT message = ui::RegisterWindowMessage(kVncBroadcastMessage);
  if (message) ui::PostMessage(HWND_BROADCAST, message, wParam, lParam);
}
