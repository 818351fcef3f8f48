/*
 * Exercises the registry through its public calls and through the hive files under a temporary
 * root, so that both the returned codes and the stored text are checked. The fixture's root
 * supplies the folder; handles reach keys in the HKLM and HKCU hives, and each hive has its own
 * file there. Tests alter a hive through a handle, by putting other text in the file, or from a
 * forked child, and then read it back through a handle. Children report by exit code alone,
 * because an expectation that fails in a forked copy does not reach the parent's results.
 */
#include "platform/os/registry.h"

#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/root.h"
#include "testing/temp_root.h"

using plat::reg::Hive;
using plat::reg::Key;
using vantor::testing::TempRootTest;

namespace registry_test {

constexpr Hive HKLM = Hive::LocalMachine;
constexpr Hive HKCU = Hive::CurrentUser;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. If the
// create fails, the test goes on with the key as it is, and later calls on it fail too.
Key MustCreate(Hive hive, std::string_view path, DWORD access = KEY_ALL_ACCESS) {
  Key k;
  EXPECT_EQ(Key::Create(hive, path, access, &k), ERROR_SUCCESS) << path;
  return k;
}

// Runs fn in a forked child (the test process has no threads of its own yet) and returns the
// child's exit code; a child that dies by a signal gives 128 + the signal.
pid_t StartChild(const std::function<int()>& fn) {
  pid_t pid = ::fork();
  // _exit ends the child at once, without running exit handlers or destructors and without
  // flushing stdio buffers copied from the parent. A plain return would let the child carry on
  // with the rest of the test.
  if (pid == 0) ::_exit(fn());
  return pid;
}
int JoinChild(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // WEXITSTATUS has a meaning only after WIFEXITED is true, so the test comes first. A child
  // killed by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
int RunChild(const std::function<int()>& fn) { return JoinChild(StartChild(fn)); }

// Replaces a file the way another program would: a new file renamed over the old one.
void ReplaceFile(const std::string& host, const std::string& bytes) {
  // The temporary name is in the same folder as the target, so the rename stays within one file
  // system and swaps the file in a single step. The ASSERTs here leave only this helper; the
  // calling test continues.
  std::string tmp = host + ".other";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(std::rename(tmp.c_str(), host.c_str()), 0);
}


TEST_F(TempRootTest, RegistryCreateOpenDispositionAndCase) {
  Key k;
  DWORD disp = 0;
  // Creating the full path makes the missing parents as well. The disposition tells about the last
  // component, so it is what separates this call from the next one.
  ASSERT_EQ(Key::Create(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\Speakwell", KEY_ALL_ACCESS, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // Different case and one trailing backslash still lead to the same key, so nothing is created. A
  // leading or doubled backslash is refused, as the bad-path test shows.
  ASSERT_EQ(Key::Create(HKLM, "software\\CORVANE\\lumetrum\\speakwell\\", KEY_ALL_ACCESS, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(k.SetDword("Active", 0), ERROR_SUCCESS);

  // Parents were created on the way, with the case they were first given.
  Key sw;
  ASSERT_EQ(Key::Open(HKLM, "Software", KEY_READ, &sw), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(sw.EnumKey(0, &name), ERROR_SUCCESS);
  // The second Create spelled this component CORVANE, but the spelling from the first one is kept.
  // The end of the list at index 1 shows that no second key was made for the other spelling.
  EXPECT_EQ(name, "Corvane");
  EXPECT_EQ(sw.EnumKey(1, &name), ERROR_NO_MORE_ITEMS);

  // Same name, other hive: separate.
  Key u;
  EXPECT_EQ(Key::Open(HKCU, "SOFTWARE\\Corvane", KEY_READ, &u), ERROR_FILE_NOT_FOUND);

  // Subkeys through a key.
  Key lum, fd;
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\Corvane\\Lumetrum", KEY_ALL_ACCESS, &lum), ERROR_SUCCESS);
  ASSERT_EQ(lum.CreateSubKey("FileDlg", KEY_ALL_ACCESS, &fd, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // The path of a subkey counts from the hive's root, not from the key it was created through.
  EXPECT_EQ(fd.path(), "SOFTWARE\\Corvane\\Lumetrum\\FileDlg");
  Key sp;
  ASSERT_EQ(lum.OpenSubKey("SPEAKWELL", KEY_READ, &sp), ERROR_SUCCESS);
  // Starts at 7 so that the expected 0 can only come from the read and not from the variable's
  // first value.
  DWORD active = 7;
  EXPECT_EQ(sp.GetDword("ACTIVE", &active), ERROR_SUCCESS);
  EXPECT_EQ(active, 0u);
}

TEST_F(TempRootTest, RegistryValuesOfEveryTypeRoundTripThroughTheFile) {
  // Names and data with every awkward byte: quotes, backslashes, '%', brackets, control bytes,
  // bytes from 0x80, embedded NULs.
  std::string oddKey = "We[ird]%Key\x01\xBF";
  std::string oddName = "n\"a\\m%e\x7F\xB5";
  std::string oddText = "C:\\scope\\util\\gpib.gpb DVALUE=%d \"q\" \x1A\xBF\t";
  // The length is given because the constructor would otherwise stop at the first NUL and keep
  // only "ab".
  std::string withNul("ab\0cd", 5);
  std::vector<uint8_t> bin = {0, 1, 0x7F, 0x80, 0xFF, '"', '\\'};
  // The empty item in the middle matters: code that takes the first empty string for the end of
  // the list would lose the third item.
  std::vector<std::string> multi = {"one", "", "th\"ree"};
  {
    // The writing handles live in their own block, so they are gone before the files are replaced.
    Key k = MustCreate(HKLM, "SOFTWARE\\" + oddKey);
    EXPECT_EQ(k.SetDword("Dword", 0xDEADBEEF), ERROR_SUCCESS);
    EXPECT_EQ(k.SetString(oddName, oddText), ERROR_SUCCESS);
    EXPECT_EQ(k.SetString("", "default"), ERROR_SUCCESS);
    EXPECT_EQ(k.SetString("Nul", withNul), ERROR_SUCCESS);
    EXPECT_EQ(k.SetBinary("Bin", bin.data(), static_cast<DWORD>(bin.size())), ERROR_SUCCESS);
    // A null pointer is accepted together with a length of 0.
    EXPECT_EQ(k.SetBinary("Empty", nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(k.SetMultiString("Multi", multi), ERROR_SUCCESS);
    EXPECT_EQ(k.SetMultiString("NoItems", {}), ERROR_SUCCESS);
    EXPECT_EQ(k.SetValue("Raw", REG_SZ, "xyz", 3), ERROR_SUCCESS);  // no terminator
    // SetValue does not check that the length suits the type, so a REG_DWORD of two bytes can be
    // stored. The raw read below must give back the same two bytes.
    EXPECT_EQ(k.SetValue("Short", REG_DWORD, "\x01\x02", 2), ERROR_SUCCESS);
    EXPECT_EQ(k.SetValue("Qword", REG_QWORD, "12345678", 8), ERROR_SUCCESS);
    // Seven bytes are the six characters and the terminating NUL. GetString later returns the six
    // without the NUL and without expanding the variable.
    EXPECT_EQ(k.SetValue("Expand", REG_EXPAND_SZ, "%TEMP%", 7), ERROR_SUCCESS);
    MustCreate(HKLM, "SOFTWARE\\Empty\\Leaf");
    // An empty path means the hive's own root key. This variable hides the fixture's root until
    // the block ends, so files cannot be reached through that name in here.
    Key root = MustCreate(HKCU, "");
    EXPECT_EQ(root.SetDword("AtRoot", 5), ERROR_SUCCESS);
  }
  // Another program rewrites both hives with the same text: everything is parsed back.
  for (const char* f : {"registry/HKLM.reg", "registry/HKCU.reg"}) {
    std::string text = root.ReadFile(f);
    ASSERT_FALSE(text.empty());
    // The text does not change, but the rename puts a new file in place. Without it the checks
    // below could be met from what this process already holds in memory, and the parser would go
    // untested.
    ReplaceFile(root.Host(f), text);
  }

  Key k;
  ASSERT_EQ(Key::Open(HKLM, "software\\" + oddKey, KEY_READ, &k), ERROR_SUCCESS);
  DWORD dw = 0;
  EXPECT_EQ(k.GetDword("dword", &dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, 0xDEADBEEFu);
  std::string s;
  EXPECT_EQ(k.GetString(oddName, &s), ERROR_SUCCESS);
  EXPECT_EQ(s, oddText);
  EXPECT_EQ(k.GetString("", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "default");
  DWORD type = 0, size = 0;
  char buf[64];
  // The size goes in as the room in the buffer and comes out as the length of the data. It has to
  // be set again before each query, or the next one would be offered only as much room as the last
  // value used.
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("Nul", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Six bytes: the five that were set, with the NUL inside them, and the terminator that SetString
  // added.
  EXPECT_EQ(std::string(buf, size), std::string("ab\0cd\0", 6));
  std::vector<uint8_t> b;
  EXPECT_EQ(k.GetBinary("Bin", &b), ERROR_SUCCESS);
  EXPECT_EQ(b, bin);
  EXPECT_EQ(k.GetBinary("Empty", &b), ERROR_SUCCESS);
  EXPECT_TRUE(b.empty());
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("Multi", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // Each item carries its own NUL and one more ends the list: 4 for "one", 1 for the empty item, 7
  // for the third and 1 at the end make 13.
  EXPECT_EQ(std::string(buf, size), std::string("one\0\0th\"ree\0\0", 13));
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("NoItems", &type, buf, &size), ERROR_SUCCESS);
  // A list without items is stored as the closing NUL alone.
  EXPECT_EQ(size, 1u);
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("Raw", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 3u);
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("Short", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 2u);
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("Qword", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_QWORD);
  EXPECT_EQ(std::string(buf, size), "12345678");
  EXPECT_EQ(k.GetString("Expand", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "%TEMP%");
  Key leaf;
  EXPECT_EQ(Key::Open(HKLM, "SOFTWARE\\Empty\\Leaf", KEY_READ, &leaf), ERROR_SUCCESS);
  Key hcu;
  ASSERT_EQ(Key::Open(HKCU, "", KEY_READ, &hcu), ERROR_SUCCESS);
  EXPECT_EQ(hcu.GetDword("AtRoot", &dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, 5u);
  EXPECT_TRUE(plat::reg::CorruptHives().empty());
}

TEST_F(TempRootTest, RegistryHiveFileIsSortedAndReadable) {
  // The results of the setters are not checked here, since a write that failed would show up in
  // the text comparison below.
  Key k = MustCreate(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\FileDlg");
  k.SetString("FleetexeArgs", "C:\\scope\\util\\gpib.gpb DVALUE=%d");
  k.SetDword("b", 42);
  k.SetBinary("A", "\x01\xAB", 2);
  MustCreate(HKLM, "SOFTWARE\\Alpha");
  // Created after FileDlg but expected before it in the file, so the order comes from sorting and
  // not from creation.
  MustCreate(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\email").SetMultiString("List", {"x", "y"});
  // Keys and values are sorted without regard to case: by byte value FleetexeArgs would come
  // before b, and FileDlg before email. Parents without values still get a header line. Dwords are
  // padded to eight hex digits, so 42 is 0000002a, and backslashes are doubled inside strings and
  // left single in key headers.
  EXPECT_EQ(root.ReadFile("registry/HKLM.reg"),
            "; Vantor registry hive HKLM\n"
            "\n"
            "[SOFTWARE]\n"
            "\n"
            "[SOFTWARE\\Alpha]\n"
            "\n"
            "[SOFTWARE\\Corvane]\n"
            "\n"
            "[SOFTWARE\\Corvane\\Lumetrum]\n"
            "\n"
            "[SOFTWARE\\Corvane\\Lumetrum\\email]\n"
            "\"List\"=multi_sz:\"x\",\"y\"\n"
            "\n"
            "[SOFTWARE\\Corvane\\Lumetrum\\FileDlg]\n"
            "\"A\"=hex:01,ab\n"
            "\"b\"=dword:0000002a\n"
            "\"FleetexeArgs\"=sz:\"C:\\\\scope\\\\util\\\\gpib.gpb DVALUE=%d\"\n"
            "\n");
  struct stat st {};
  ASSERT_EQ(::stat(root.Host("registry").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner has full access to the
  // registry folder, group and others have none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempRootTest, RegistryReadFailuresAsTheOriginal) {
  Key k = MustCreate(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\Upgrade");
  k.SetDword("DisableSwNotify", 1);
  k.SetString("LastHwDate", "2004-03-05");  // 11 bytes with the NUL
  k.SetValue("ProductId", REG_SZ, "12345", 5);  // written without its terminator
  // Three bytes under a dword type, so that the typed read has to check the length as well as the
  // type.
  k.SetValue("Odd", REG_DWORD, "\x01\x02\x03", 3);

  DWORD dw = 0, type = 0, size = 0, needed = 0;
  std::string s;
  char buf[16];
  struct Case {
    const char* what;
    std::function<DWORD()> call;
    DWORD expect;
  };
  // The calls capture the locals by reference and run in the order of the rows. Those that pass a
  // size set it inside the call, since an earlier row may have changed it.
  const Case cases[] = {
      {"missing value", [&] { return k.GetDword("Nope", &dw); }, ERROR_FILE_NOT_FOUND},
      {"missing value (raw)", [&] { size = 4; return k.QueryValue("Nope", &type, buf, &size); },
       ERROR_FILE_NOT_FOUND},
      {"string read as dword", [&] { return k.GetDword("LastHwDate", &dw); }, ERROR_UNSUPPORTED_TYPE},
      {"dword of 3 bytes", [&] { return k.GetDword("Odd", &dw); }, ERROR_UNSUPPORTED_TYPE},
      {"dword read as string", [&] { return k.GetString("DisableSwNotify", &s); },
       ERROR_UNSUPPORTED_TYPE},
      {"dword read as binary", [&] { return k.GetBinary("DisableSwNotify", nullptr); },
       ERROR_UNSUPPORTED_TYPE},
      {"string into 10 bytes", [&] { return k.GetString("LastHwDate", buf, 10, &needed); },
       ERROR_MORE_DATA},
      {"raw into 10 bytes", [&] { size = 10; return k.QueryValue("LastHwDate", &type, buf, &size); },
       ERROR_MORE_DATA},
      {"data without size", [&] { return k.QueryValue("LastHwDate", &type, buf, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"value name with NUL", [&] { return k.GetDword(std::string_view("a\0b", 3), &dw); },
       ERROR_INVALID_PARAMETER},
      {"over-long value name", [&] { return k.GetDword(std::string(16384, 'x'), &dw); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expect) << c.what;

  // The sizes reported with ERROR_MORE_DATA are the sizes needed.
  EXPECT_EQ(k.GetString("LastHwDate", buf, 10, &needed), ERROR_MORE_DATA);
  // Ten characters and the NUL make 11, so a buffer of 10 is one byte short.
  EXPECT_EQ(needed, 11u);
  size = 10;
  EXPECT_EQ(k.QueryValue("LastHwDate", &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(type, REG_SZ);
  // Size query without a buffer.
  size = 0;
  // With no buffer, a size of 0 is a question and not a shortage: the call succeeds and reports
  // the length.
  EXPECT_EQ(k.QueryValue("LastHwDate", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 11u);
  // Exactly enough.
  EXPECT_EQ(k.GetString("LastHwDate", buf, 11, &needed), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "2004-03-05");

  // A string stored without its terminator: the raw read reports 5 bytes and terminates the
  // buffer when there is room; the fixed-buffer read needs one byte more and always terminates.
  std::memset(buf, 'X', sizeof buf);
  // The buffer was filled with X beforehand, so the string comparison below passes only if the
  // query itself wrote a NUL at index 5, after the five stored bytes.
  size = sizeof buf;
  EXPECT_EQ(k.QueryValue("ProductId", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(buf, "12345");
  // Five bytes would hold the data but not the terminator that this read adds, hence the 6
  // reported as needed.
  EXPECT_EQ(k.GetString("ProductId", buf, 5, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 6u);
  EXPECT_EQ(k.GetString("ProductId", buf, 6), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "12345");
}

TEST_F(TempRootTest, RegistryBadKeysHivesAndAccess) {
  Key k;
  EXPECT_EQ(Key::Open(HKLM, "SOFTWARE\\Missing", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // The cast makes hive values that the enumeration does not name. They are refused as bad handles
  // before any key is looked up.
  EXPECT_EQ(Key::Create(static_cast<Hive>(0x80000000u), "X", KEY_ALL_ACCESS, &k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Key::Open(static_cast<Hive>(7), "X", KEY_READ, &k), ERROR_INVALID_HANDLE);
  // An empty component is a malformed path, whether it comes from a leading backslash or a doubled
  // one. A name that is too long or holds a NUL gives a different code, the invalid parameter
  // below.
  EXPECT_EQ(Key::Create(HKLM, "\\SOFTWARE", KEY_ALL_ACCESS, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Key::Create(HKLM, "SOFTWARE\\\\X", KEY_ALL_ACCESS, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Key::Create(HKLM, "SOFTWARE\\" + std::string(256, 'k'), KEY_ALL_ACCESS, &k),
            ERROR_INVALID_PARAMETER);
  // The explicit length of 3 carries the NUL into the call; a plain literal would end at "A" and
  // be a valid name.
  EXPECT_EQ(Key::Create(HKLM, std::string_view("A\0B", 3), KEY_ALL_ACCESS, &k), ERROR_INVALID_PARAMETER);
  // A key that was never opened is reported before the null output pointer is considered.
  EXPECT_EQ(Key().GetDword("x", nullptr), ERROR_INVALID_HANDLE);

  Hive h{};
  // Both the long and the short name are accepted, in any case. A name that is not recognised
  // gives false, and HiveName gives null for a value that is not a hive, so its result needs a
  // check before use.
  EXPECT_TRUE(plat::reg::HiveFromName("hkey_local_machine", &h));
  EXPECT_EQ(h, HKLM);
  EXPECT_TRUE(plat::reg::HiveFromName("HKCU", &h));
  EXPECT_EQ(h, HKCU);
  EXPECT_FALSE(plat::reg::HiveFromName("HKCR", &h));
  EXPECT_FALSE(plat::reg::HiveFromName("", &h));
  EXPECT_EQ(plat::reg::HiveName(static_cast<Hive>(1)), nullptr);

  // A key opened for reading cannot write; one opened for writing cannot read.
  MustCreate(HKLM, "SOFTWARE\\ORL\\WinVNC3\\Default").SetDword("SocketConnect", 1);
  // Access belongs to the handle and not to the key: two handles on the same key are held to what
  // each one asked for when it was opened.
  Key ro, wo;
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\ORL\\WinVNC3\\Default", KEY_READ, &ro), ERROR_SUCCESS);
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\ORL\\WinVNC3\\Default", KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  EXPECT_EQ(ro.SetDword("SocketConnect", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ro.DeleteValue("SocketConnect"), ERROR_ACCESS_DENIED);
  Key sub;
  // The refusal comes from the rights of the parent handle; the access asked for on the new key is
  // only KEY_READ.
  EXPECT_EQ(ro.CreateSubKey("Sub", KEY_READ, &sub), ERROR_ACCESS_DENIED);
  DWORD v = 0;
  EXPECT_EQ(wo.GetDword("SocketConnect", &v), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ro.GetDword("SocketConnect", &v), ERROR_SUCCESS);
  // The value is still 1, so the refused write and the refused delete left no trace.
  EXPECT_EQ(v, 1u);
  std::string name;
  EXPECT_EQ(wo.EnumKey(0, &name), ERROR_ACCESS_DENIED);
  k.Close();
  EXPECT_EQ(k.Flush(), ERROR_INVALID_HANDLE);
}

TEST_F(TempRootTest, RegistryEnumerationAndDeletion) {
  Key k = MustCreate(HKCU, "Software\\Halvard Corp\\JA1(tm) v2");
  k.SetString("zeta", "z");
  k.SetString("InstallPath", "C:\\JA1");
  k.SetDword("alpha", 1);
  // Replaces the data under the existing name, which is why the enumeration below lists "alpha"
  // with the value 2.
  k.SetDword("ALPHA", 2);  // same value, keeps its first name
  MustCreate(HKCU, "Software\\Halvard Corp\\JA1(tm) v2\\b");
  MustCreate(HKCU, "Software\\Halvard Corp\\JA1(tm) v2\\A\\deep");

  std::vector<std::string> names;
  std::string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
  // Indexes run without gaps from 0, so the first call that fails ends the list. The values come
  // sorted without regard to case, not in the order they were set.
  for (DWORD i = 0; k.EnumValue(i, &name, &type, &data) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "InstallPath", "zeta"}));
  EXPECT_EQ(k.EnumValue(3, &name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(k.EnumValue(0, &name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  // Dword data is handed out as its four bytes with the lowest first, so 2 becomes 2, 0, 0, 0.
  EXPECT_EQ(data, (std::vector<uint8_t>{2, 0, 0, 0}));
  names.clear();
  for (DWORD i = 0; k.EnumKey(i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
  DWORD nk = 0, nv = 0;
  EXPECT_EQ(k.QueryInfo(&nk, &nv), ERROR_SUCCESS);
  // Only direct subkeys count: A, which was made on the way to deep, and b. The three values are
  // alpha, InstallPath and zeta.
  EXPECT_EQ(nk, 2u);
  EXPECT_EQ(nv, 3u);

  EXPECT_EQ(k.DeleteValue("ZETA"), ERROR_SUCCESS);
  EXPECT_EQ(k.DeleteValue("zeta"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k.DeleteSubKey("a"), ERROR_ACCESS_DENIED);  // has a subkey
  // DeleteSubKey takes a path and removes just its last component. Once deep is gone, A has no
  // subkeys and can be deleted by the next call.
  EXPECT_EQ(k.DeleteSubKey("a\\DEEP"), ERROR_SUCCESS);
  EXPECT_EQ(k.DeleteSubKey("a"), ERROR_SUCCESS);
  EXPECT_EQ(k.DeleteSubKey("a"), ERROR_FILE_NOT_FOUND);
  MustCreate(HKCU, "Software\\Halvard Corp\\JA1(tm) v2\\b\\c\\d");
  // DeleteTree also removes what lies below, here c and d, where DeleteSubKey would refuse.
  EXPECT_EQ(k.DeleteTree("B"), ERROR_SUCCESS);
  EXPECT_EQ(k.QueryInfo(&nk, &nv), ERROR_SUCCESS);
  EXPECT_EQ(nk, 0u);
  EXPECT_EQ(nv, 2u);

  // A key deleted under an open handle.
  Key parent;
  ASSERT_EQ(Key::Open(HKCU, "Software\\Halvard Corp", KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
  EXPECT_EQ(parent.DeleteTree("ja1(TM) V2"), ERROR_SUCCESS);
  std::string s;
  // The handle remembers that its key existed: reads, writes and Flush all report a deleted key,
  // not a missing one. The parent's handle stays usable.
  EXPECT_EQ(k.GetString("InstallPath", &s), ERROR_KEY_DELETED);
  EXPECT_EQ(k.SetDword("x", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(k.Flush(), ERROR_KEY_DELETED);
  EXPECT_EQ(parent.Flush(), ERROR_SUCCESS);
  // Deleting a key through its own handle; the hive's root key cannot be deleted.
  EXPECT_EQ(parent.DeleteSubKey(""), ERROR_SUCCESS);
  // The delete through the handle succeeded because DeleteTree had already removed the last
  // subkey. An ordinary open by path now finds nothing.
  EXPECT_EQ(Key::Open(HKCU, "Software\\Halvard Corp", KEY_READ, &parent), ERROR_FILE_NOT_FOUND);
  Key hiveRoot = MustCreate(HKCU, "");
  EXPECT_EQ(hiveRoot.DeleteSubKey(""), ERROR_ACCESS_DENIED);
}

TEST_F(TempRootTest, RegistryTwoProcessesShareOneHive) {
  MustCreate(HKLM, "SOFTWARE\\Shared").SetDword("start", 1);
  constexpr int kEach = 40;
  // Both processes write their own values at the same time, each write a read-modify-write of
  // the whole hive: none may be lost.
  pid_t child = StartChild([] {
    // The child opens its own handle after the fork. Its return values 1 and 2 become the exit
    // code and tell a failed open from a failed write.
    Key k;
    if (Key::Open(HKLM, "SOFTWARE\\Shared", KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    for (int i = 0; i < kEach; ++i)
      if (k.SetDword("child" + std::to_string(i), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
    return 0;
  });
  Key k;
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\Shared", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  for (int i = 0; i < kEach; ++i)
    ASSERT_EQ(k.SetDword("parent" + std::to_string(i), static_cast<DWORD>(i)), ERROR_SUCCESS);
  // The child has to be finished before the values are counted, or some of its writes could still
  // be to come.
  ASSERT_EQ(JoinChild(child), 0);

  DWORD values = 0;
  ASSERT_EQ(k.QueryInfo(nullptr, &values), ERROR_SUCCESS);
  // Forty values from each process and the "start" value from the setup make 81. A lost update
  // would leave fewer.
  EXPECT_EQ(values, 2u * kEach + 1);
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("child39", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 39u);

  // A change by the other process is seen by the next read here, and the other way round.
  ASSERT_EQ(RunChild([] {
              // Each step has its own exit code: 1 for the open, 2 for not seeing the parent's
              // last value, 3 for the write.
              Key c;
              if (Key::Open(HKLM, "SOFTWARE\\Shared", KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
              DWORD x = 0;
              if (c.GetDword("parent39", &x) != ERROR_SUCCESS || x != 39) return 2;
              return c.SetDword("start", 2) == ERROR_SUCCESS ? 0 : 3;
            }),
            0);
  // The handle was opened before the child made its change and is not opened again, so the read
  // must notice the newer hive by itself.
  EXPECT_EQ(k.GetDword("start", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
}

TEST_F(TempRootTest, RegistryCrashBeforeRenameLeavesOldHive) {
  Key k = MustCreate(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\RemoteInterface");
  ASSERT_EQ(k.SetDword("GPIBAddress", 7), ERROR_SUCCESS);
  const std::string before = root.ReadFile("registry/HKLM.reg");

  // The child dies after writing and syncing the new hive to the temporary file, before the
  // rename.
  int rc = RunChild([] {
    // Set inside the child, so the hook exists only in that process and the parent's later writes
    // commit normally.
    plat::reg::SetCommitHookForTest([] { ::_exit(42); });
    Key c;
    Key::Open(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\RemoteInterface", KEY_ALL_ACCESS, &c);
    // The process ends inside this call, when the hook runs. The lines after it are reached only
    // if the hook did not fire; the exit code would then be 0 and not 42.
    c.SetDword("GPIBAddress", 9);
    c.SetString("kvibName", "kvib7");
    return 0;
  });
  ASSERT_EQ(rc, 42);
  EXPECT_EQ(root.ReadFile("registry/HKLM.reg"), before);

  DWORD v = 0;
  EXPECT_EQ(k.GetDword("GPIBAddress", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  // The leftover temporary file does not get in the way of the next change.
  EXPECT_EQ(k.SetDword("GPIBAddress", 8), ERROR_SUCCESS);
  // The child hands the value back as its exit code, which works because 8 fits in the range 0 to
  // 255. The 100 stands for a failed read and cannot be mistaken for the expected value.
  EXPECT_EQ(RunChild([] {
              Key c;
              DWORD x = 0;
              Key::Open(HKLM, "SOFTWARE\\Corvane\\Lumetrum\\RemoteInterface", KEY_READ, &c);
              return c.GetDword("GPIBAddress", &x) == ERROR_SUCCESS ? static_cast<int>(x) : 100;
            }),
            8);
  EXPECT_TRUE(plat::reg::CorruptHives().empty());
}

TEST_F(TempRootTest, RegistryCorruptHiveIsMovedAsideAndStartsEmpty) {
  // Each row is one way for a hive to be malformed. Several begin with a good [A] header, so they
  // also show that keys read before the bad line are not kept. The row with the NUL gives its
  // length, 16, so that the NUL is part of the text.
  const std::string garbage[] = {
      "\"value\"=dword:00000001\n",             // value outside a key
      "[SOFTWARE\n",                            // unterminated header
      "[SOFTWARE\\\\X]\n",                      // empty key name component
      "[A]\n\"v\"=dword:123456789\n",           // too many digits
      "[A]\n\"v\"=dword:12 \n",                 // trailing text
      "[A]\n\"v\"=sz:\"abc\n",                  // unterminated string
      "[A]\n\"v\"=sz:\"a\\qb\"\n",              // unknown escape
      "[A]\n\"v\"=sz:\"a\\x4\"\n",              // short hex escape
      "[A]\n\"v\"=hex:0g\n",                    // bad hex
      "[A]\n\"v\"=hex:01,\n",                   // dangling comma
      "[A]\n\"v\"=hex(zz):01\n",                // bad type
      "[A]\n\"v\"=float:1.0\n",                 // unknown type
      "[A]\n\"\"=dword:00000001\n",             // empty quoted name (the default is @)
      "[A]\n\"v\"=multi_sz:\"a\"\"b\"\n",       // missing comma
      "[A%4]\n",                                // short key escape
      std::string("[A]\n\"v\"=dword:0\0", 16),  // embedded NUL
      "\x7F\x45\x4C\x46\x02\x01\x01\n",         // not a hive at all
  };
  int n = 0;
  for (const auto& g : garbage) {
    SCOPED_TRACE(n);
    root.WriteFile("registry/HKLM.reg", g);
    Key k;
    // Opening a key is what makes the registry read the file. The code is the one for a missing
    // key, not for a bad file, because the hive counts as empty once the file is moved aside.
    EXPECT_EQ(Key::Open(HKLM, "A", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    auto reports = plat::reg::CorruptHives();
    // Reports add up over the life of the test, one for each bad file, so the newest is the last.
    ASSERT_EQ(reports.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(reports.back().hive, HKLM);
    EXPECT_NE(reports.back().reason.find("line"), std::string::npos);
    ASSERT_FALSE(reports.back().movedTo.empty());
    // The corrupt file is kept, byte for byte, beside the hive.
    std::filesystem::path aside = reports.back().movedTo;
    EXPECT_EQ(aside.parent_path(), root.Host("registry"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the name is left open.
    EXPECT_EQ(aside.filename().string().rfind("HKLM.reg.corrupt-", 0), 0u);
    EXPECT_EQ(root.ReadFile("registry/" + aside.filename().string()), g);
    // The file is moved and not copied, which leaves the name free for the next row's file.
    EXPECT_FALSE(std::filesystem::exists(root.Host("registry/HKLM.reg")));
    ++n;
  }
  // The empty hive works, and the other hive was never touched.
  Key k = MustCreate(HKLM, "SOFTWARE\\Fresh");
  EXPECT_EQ(k.SetDword("v", 1), ERROR_SUCCESS);
  Key u;
  EXPECT_EQ(Key::Create(HKCU, "X", KEY_ALL_ACCESS, &u), ERROR_SUCCESS);
  // Still n: writing to the fresh hive and creating the other one added no reports.
  EXPECT_EQ(plat::reg::CorruptHives().size(), static_cast<size_t>(n));

  // Comments, blank lines, CR LF line ends and a hand-written short dword are fine.
  root.WriteFile("registry/HKCU.reg", "; hand-made\r\n\r\n[Y]\r\n\"v\"=dword:2a\r\n");
  // The hive was already in use through the Create above, so the same text is renamed into place
  // as a new file, to make sure it is read again.
  ReplaceFile(root.Host("registry/HKCU.reg"), root.ReadFile("registry/HKCU.reg"));
  DWORD v = 0;
  ASSERT_EQ(Key::Open(HKCU, "y", KEY_READ, &u), ERROR_SUCCESS);
  EXPECT_EQ(u.GetDword("V", &v), ERROR_SUCCESS);
  // The file gives two hex digits instead of the eight the registry writes itself: 2a is 2 * 16 +
  // 10 = 42. Key and value are found although the case differs from the file.
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(plat::reg::CorruptHives().size(), static_cast<size_t>(n));
}

}  // namespace registry_test
