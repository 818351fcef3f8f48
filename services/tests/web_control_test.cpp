/*
 * Checks the DES routines and the web-control password functions through their visible effects.
 * The cipher is compared with OpenSSL's DES and then used to open the block that the password
 * encoder makes. The password tests store a text, then look at the check result, the length and
 * the registry values. The last test also listens for window messages. DesSetKey sets a schedule
 * that later DesBlock calls share, so the order of these calls matters throughout.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "services/web_control.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <random>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "services/vnc_des.h"
#include "testing/temp_root.h"

namespace web_control_test {

// Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0xa3 becomes 0xc5.
uint8_t ReverseBits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

TEST(VncDes, EqualsStandardDesUnderTheKeyWithEachBytesBitsReversed) {
  // The fixed seed gives the same keys and blocks on each run, so a failing round can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    uint8_t key[8], block[8], ours[8], back[8];
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : block) b = static_cast<uint8_t>(random());
    DES_cblock reversed, in, expected;
    for (int i = 0; i < 8; ++i) {
      reversed[i] = ReverseBits(key[i]);
      in[i] = block[i];
    }
    DES_key_schedule schedule;
    // Random key bytes seldom have the odd parity that DES keys carry, and the checking variant
    // would refuse them.
    DES_set_key_unchecked(&reversed, &schedule);
    DES_ecb_encrypt(&in, &expected, &schedule, DES_ENCRYPT);
    DesSetKey(key, kDesEncrypt);
    DesBlock(block, ours);
    ASSERT_EQ(0, std::memcmp(ours, expected, 8)) << "round " << round;
    DesSetKey(key, kDesDecrypt);
    DesBlock(ours, back);  // in place works as well
    // The first decryption gave back block. This one decrypts it once more in place, and the
    // encryption below undoes that, so back must equal block again.
    DesBlock(back, back);
    DesSetKey(key, kDesEncrypt);
    DesBlock(back, back);
    ASSERT_EQ(0, std::memcmp(back, block, 8)) << "round " << round;
  }
}

TEST(VncDes, TheScheduleCanBePutAsideAndBack) {
  const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  const uint8_t block[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  uint8_t first[8], again[8];
  uint32_t saved[32];
  DesSetKey(a, kDesEncrypt);
  DesBlock(block, first);
  DesSaveSchedule(saved);
  // Replaces the schedule of key a. Without the load that follows, the second result would come
  // from key b and differ from the first.
  DesSetKey(b, kDesEncrypt);
  DesLoadSchedule(saved);
  DesBlock(block, again);
  EXPECT_EQ(0, std::memcmp(first, again, 8));
}

class WebControl : public vantor::testing::TempRootTest {};

TEST_F(WebControl, TheVncFormIsThePaddedTextInOneBlock) {
  uint8_t block[8];
  EncodeWebControlPassword("abc", block);
  // The key expected while web.vnc.key is not set, written out so that a changed default is
  // noticed.
  const uint8_t key[8] = {0xa3, 0x5c, 0x91, 0x0e, 0x7d, 0x22, 0xc8, 0x4f};
  uint8_t clear[8];
  DesSetKey(key, kDesDecrypt);
  DesBlock(block, clear);
  const uint8_t expected[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(clear, expected, 8));
  EXPECT_EQ(DecodeWebControlPassword(block), "abc");
  // A key of another length or with other characters falls back to the default.
  plat::config::Set("web.vnc.key", "xyz");
  // The buffer clear is reused here for the encoded form, which must match the block made under
  // the default key.
  EncodeWebControlPassword("abc", clear);
  EXPECT_EQ(0, std::memcmp(clear, block, 8));
  plat::config::Set("web.vnc.key", "0011223344556677");
  EncodeWebControlPassword("abc", clear);
  // A different block shows that the sixteen hexadecimal digits were taken as the key. Decoding
  // then has to follow the same setting to find the text.
  EXPECT_NE(0, std::memcmp(clear, block, 8));
  EXPECT_EQ(DecodeWebControlPassword(clear), "abc");
}

TEST_F(WebControl, ChecksCompareTheFirstEightCharactersAndWipeTheText) {
  // Before anything is stored, no text is accepted and the length is 0.
  std::string none = "anything";
  EXPECT_FALSE(CheckWebControlPassword(none));
  EXPECT_EQ(GetWebControlPasswordLength(), 0);

  std::string three = "abc";
  ASSERT_TRUE(StoreWebControlPassword(three));
  EXPECT_TRUE(three.empty());
  EXPECT_EQ(GetWebControlPasswordLength(), 3);

  std::string eight = "secret12";
  ASSERT_TRUE(StoreWebControlPassword(eight));
  EXPECT_EQ(GetWebControlPasswordLength(), 8);
  const struct {
    const char* candidate;
    bool accepted;
  } cases[] = {{"secret12", true}, {"secret12XY", true}, {"secret1", false}, {"Secret12", false},
               {"secret13", false}, {"", false}};
  // Text after the eighth character is ignored, so secret12XY passes, while the seven characters
  // of secret1 do not. Letter case counts. The candidate is emptied whether it was accepted or
  // refused.
  for (const auto& c : cases) {
    std::string text = c.candidate;
    EXPECT_EQ(CheckWebControlPassword(text), c.accepted) << c.candidate;
    EXPECT_TRUE(text.empty()) << c.candidate;
  }
  // Nothing of the clear text is kept: the stored values hold no copy of it.
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kWebControlKey, KEY_READ, &key), ERROR_SUCCESS);
  std::vector<uint8_t> hash;
  ASSERT_EQ(key.GetBinary("PasswordHash", &hash), ERROR_SUCCESS);
  EXPECT_EQ(std::string(hash.begin(), hash.end()).find("secret12"), std::string::npos);
}

TEST_F(WebControl, TheVncServersCopyIsWrittenOnlyWhenOneIsUsed) {
  plat::reg::Key key;
  std::vector<uint8_t> block;
  std::string pw = "abc";
  ASSERT_TRUE(StoreWebControlPassword(pw));
  // A missing key and a missing value both count as no copy.
  const bool anyCopy =
      plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kVncMachineKey, KEY_READ, &key) == ERROR_SUCCESS &&
      key.GetBinary("Password", &block) == ERROR_SUCCESS;
  EXPECT_FALSE(anyCopy);
  plat::config::Set("web.vnc", "1");
  // Storing empties the string it is given, so pw needs a new text.
  pw = "xyz";
  ASSERT_TRUE(StoreWebControlPassword(pw));
  for (auto hive : {plat::reg::Hive::LocalMachine, plat::reg::Hive::CurrentUser}) {
    ASSERT_EQ(plat::reg::Key::Open(hive, hive == plat::reg::Hive::LocalMachine ? kVncMachineKey : kVncUserKey,
                                   KEY_READ, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(key.GetBinary("Password", &block), ERROR_SUCCESS);
    // The decoder gets a bare pointer without a length, so the size must be settled before the
    // call.
    ASSERT_EQ(block.size(), 8u);
    EXPECT_EQ(DecodeWebControlPassword(block.data()), "xyz");
  }
}

// The messages of the VNC server's broadcast that reach a window of this thread.
std::vector<std::pair<WPARAM, LPARAM>> g_seen;
UINT g_vncMessage = 0;
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The second condition keeps message number 0 from being recorded while nothing is registered
  // yet.
  if (msg == g_vncMessage && g_vncMessage) g_seen.emplace_back(wParam, lParam);
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(WebControl, SwitchingOnWritesBothValuesAndPostsReloadThenOn) {
  // Registered before the window exists, so that RecordingProc can recognise the message from the
  // start.
  g_vncMessage = ui::RegisterWindowMessage(kVncBroadcastMessage);
  ASSERT_NE(g_vncMessage, 0u);
  WNDCLASS wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "WebControlTestListener";
  ui::RegisterClass(wc);
  // Without a parent this is a top-level window, the kind that a broadcast reaches.
  HWND listener = ui::CreateWindowEx(0, "WebControlTestListener", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(listener);
  g_seen.clear();
  EXPECT_EQ(GetSocketConnect(), 0u);
  ASSERT_TRUE(SetWebControlEnabled(true));
  // Posted messages wait in this thread's queue, so g_seen stays empty until the loop below
  // dispatches them.
  MSG msg;
  while (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
  // Comparing whole lists also catches a swapped order, a repeated message or an extra one.
  const std::vector<std::pair<WPARAM, LPARAM>> expected{{kVncReloadSettings, 0}, {kVncSetConnect, 1}};
  EXPECT_EQ(g_seen, expected);
  plat::reg::Key key;
  DWORD value = 0;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::CurrentUser, kVncUserKey, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(key.GetDword("SocketConnect", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(GetSocketConnect(), 1u);
  // A window class can be unregistered only when no window of it is left.
  ui::DestroyWindow(listener);
  ui::UnregisterClass("WebControlTestListener");
}

}  // namespace web_control_test
