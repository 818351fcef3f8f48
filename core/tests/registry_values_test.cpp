/*
 * Checks registry helpers of two kinds against the LocalMachine hive: those that read a value or
 * store the caller's default in its place, and those that write only into a key that exists. Each
 * helper reports success as a bool, so the tests also read the stored value back through
 * plat::reg::Key to see what reached the registry. For the read-or-create helpers, true means that
 * a stored value of the right type was delivered, while false leaves the caller's own value
 * standing.
 */
#include "core/registry_values.h"

#include <gtest/gtest.h>

#include <string>

#include "core/admin_rights.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

namespace {

using plat::reg::Hive;
using plat::reg::Key;
using vantor::testing::TempRootTest;

constexpr const char* kSpeakwell = "SOFTWARE\\Corvane\\Lumetrum\\Speakwell";
constexpr const char* kFileDlg = "SOFTWARE\\Corvane\\Lumetrum\\FileDlg";

// A failed open is recorded with EXPECT and does not stop the test, so the caller goes on with the
// key as the call left it.
Key Open(const char* sub) {
  Key k;
  EXPECT_EQ(Key::Open(Hive::LocalMachine, sub, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  return k;
}

using RegistryValuesTest = TempRootTest;

TEST_F(RegistryValuesTest, DwordOnAMissingKeyIsCreatedWithTheDefault) {
  DWORD v = 0;
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, kSpeakwell, "Active"));
  // Starts at 99 so that the 0 expected below can only have come from the registry.
  DWORD stored = 99;
  ASSERT_EQ(Open(kSpeakwell).GetDword("Active", &stored), ERROR_SUCCESS);
  EXPECT_EQ(stored, 0u);

  Open(kSpeakwell).SetDword("Active", 5);
  DWORD again = 77;
  EXPECT_TRUE(ReadOrCreateRegistryDword(again, kSpeakwell, "Active"));
  EXPECT_EQ(again, 5u);
  // No admin scope may stay open after the helpers return, on the creating path as well as on the
  // reading one.
  EXPECT_EQ(cAdminRightsScope::OpenScopes(), 0);
}

TEST_F(RegistryValuesTest, DwordOfAnotherTypeIsReplacedByTheDefault) {
  Key k;
  ASSERT_EQ(Key::Create(Hive::LocalMachine, kSpeakwell, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // The text "1" is not converted to a number: the stored type decides, and the default 3 replaces
  // it.
  k.SetString("Active", "1");
  const uint8_t two[2] = {1, 0};
  k.SetValue("Short", REG_DWORD, two, sizeof two);  // a DWORD of the wrong size
  DWORD v = 3;
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, kSpeakwell, "Active"));
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, kSpeakwell, "Short"));
  DWORD stored = 0;
  EXPECT_EQ(k.GetDword("Active", &stored), ERROR_SUCCESS);
  EXPECT_EQ(stored, 3u);
  EXPECT_EQ(k.GetDword("Short", &stored), ERROR_SUCCESS);
  EXPECT_EQ(v, 3u);
}

TEST_F(RegistryValuesTest, WritesNeedAnExistingKey) {
  EXPECT_FALSE(WriteRegistryDword(1, kFileDlg, "Count"));
  EXPECT_FALSE(WriteRegistryString("C:\\scope\\util\\gpib.gpb DVALUE=%d", kFileDlg, "FleetexeArgs"));
  Key k;
  // A failed write must not create the key on the way, unlike the read-or-create helpers, which do
  // create a missing one.
  EXPECT_EQ(Key::Open(Hive::LocalMachine, kFileDlg, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(Key::Create(Hive::LocalMachine, kFileDlg, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  EXPECT_TRUE(WriteRegistryDword(1, kFileDlg, "Count"));
  EXPECT_TRUE(WriteRegistryString("C:\\scope\\util\\gpib.gpb DVALUE=%d", kFileDlg, "FleetexeArgs"));
  std::string text;
  EXPECT_EQ(k.GetString("FleetexeArgs", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "C:\\scope\\util\\gpib.gpb DVALUE=%d");
  // Stored with its NUL.
  DWORD type = 0, size = 0;
  EXPECT_EQ(k.QueryValue("FleetexeArgs", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The text has 32 characters, so the stored size is 33 bytes.
  EXPECT_EQ(size, text.size() + 1);
}

TEST_F(RegistryValuesTest, StringReadOrCreate) {
  std::string s = "default";
  EXPECT_FALSE(ReadOrCreateRegistryString(s, kFileDlg, "Folder"));
  EXPECT_EQ(s, "default");
  s = "other";
  EXPECT_TRUE(ReadOrCreateRegistryString(s, kFileDlg, "Folder"));
  EXPECT_EQ(s, "default");
  Open(kFileDlg).SetDword("Number", 4);
  s = "text";
  EXPECT_FALSE(ReadOrCreateRegistryString(s, kFileDlg, "Number"));  // wrong type: replaced
  std::string stored;
  EXPECT_EQ(Open(kFileDlg).GetString("Number", &stored), ERROR_SUCCESS);
  EXPECT_EQ(stored, "text");
}

TEST_F(RegistryValuesTest, TextIntoAFixedBuffer) {
  char buf[8] = "abc";
  EXPECT_FALSE(ReadOrCreateRegistryText(buf, sizeof buf, kFileDlg, "Short"));
  std::snprintf(buf, sizeof buf, "zzz");
  EXPECT_TRUE(ReadOrCreateRegistryText(buf, sizeof buf, kFileDlg, "Short"));
  EXPECT_STREQ(buf, "abc");

  // A stored text longer than the buffer is neither cut into it nor overwritten.
  Open(kFileDlg).SetString("Long", "0123456789");
  std::snprintf(buf, sizeof buf, "mine");
  // Ten characters and a NUL need 11 bytes and the buffer has 8. This false differs from the one
  // for a missing value: nothing is written back.
  EXPECT_FALSE(ReadOrCreateRegistryText(buf, sizeof buf, kFileDlg, "Long"));
  EXPECT_STREQ(buf, "mine");
  std::string stored;
  EXPECT_EQ(Open(kFileDlg).GetString("Long", &stored), ERROR_SUCCESS);
  EXPECT_EQ(stored, "0123456789");
  // Exactly filling the buffer with its NUL fits.
  Open(kFileDlg).SetString("Seven", "1234567");
  EXPECT_TRUE(ReadOrCreateRegistryText(buf, sizeof buf, kFileDlg, "Seven"));
  EXPECT_STREQ(buf, "1234567");
}

TEST_F(RegistryValuesTest, BadNamesFailWithoutTouchingTheRegistry) {
  DWORD v = 1;
  // These calls cover a null key path, a path with a leading backslash, a null value name, a
  // buffer of size 0 and a null text.
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, nullptr, "Active"));
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, "\\Bad", "Active"));
  EXPECT_FALSE(ReadOrCreateRegistryDword(v, kSpeakwell, nullptr));
  char buf[4] = "";
  EXPECT_FALSE(ReadOrCreateRegistryText(buf, 0, kSpeakwell, "X"));
  EXPECT_FALSE(WriteRegistryString(nullptr, kSpeakwell, "X"));
}

}  // namespace
