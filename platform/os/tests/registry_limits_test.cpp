// The registry's bounds: key depth and path length in the API and in hive files, hostile hive
// files, and failures to store a hive.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/os/host_file.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

using plat::reg::Hive;
using plat::reg::Key;
using vantor::testing::TempRootTest;

namespace registry_limits_test {

constexpr Hive HKLM = Hive::LocalMachine;

// "k\k\...\k" with `levels` components of `name`.
std::string DeepPath(size_t levels, const std::string& name = "k") {
  std::string p;
  p.reserve(levels * (name.size() + 1));
  for (size_t i = 0; i < levels; ++i) {
    if (i) p += '\\';
    p += name;
  }
  return p;
}

// Puts a hive file in place the way another program would (a new file renamed over the old), so
// that the registry reads it again.
void PlaceHive(const vantor::testing::TempRoot& root, const std::string& text) {
  root.WriteFile("registry/HKLM.reg.other", text);
  ASSERT_EQ(std::rename(root.Host("registry/HKLM.reg.other").c_str(),
                        root.Host("registry/HKLM.reg").c_str()),
            0);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}


TEST_F(TempRootTest, RegistryKeyDepthAndPathLengthAreBoundedInTheApi) {
  Key k;
  EXPECT_EQ(Key::Create(HKLM, DeepPath(513), KEY_ALL_ACCESS, &k), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Key::Open(HKLM, DeepPath(513), KEY_READ, &k), ERROR_INVALID_PARAMETER);
  // 32,767 characters at most, whatever the depth: 160 names of 200 characters are 32,159.
  EXPECT_EQ(Key::Create(HKLM, DeepPath(164, std::string(200, 'n')), KEY_ALL_ACCESS, &k),
            ERROR_INVALID_PARAMETER);
  ASSERT_EQ(Key::Create(HKLM, DeepPath(160, std::string(200, 'n')), KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  // A subkey that would take its parent past the depth.
  Key half;
  ASSERT_EQ(Key::Create(HKLM, DeepPath(500), KEY_ALL_ACCESS, &half), ERROR_SUCCESS);
  EXPECT_EQ(half.CreateSubKey(DeepPath(13), KEY_ALL_ACCESS, &k), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(half.CreateSubKey(DeepPath(12), KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("deepest", 512), ERROR_SUCCESS);

  // The deepest key survives a written and re-read hive.
  PlaceHive(root, root.ReadFile("registry/HKLM.reg"));
  Key back;
  ASSERT_EQ(Key::Open(HKLM, DeepPath(512), KEY_READ, &back), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(back.GetDword("deepest", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 512u);
  ASSERT_EQ(Key::Open(HKLM, DeepPath(160, std::string(200, 'n')), KEY_READ, &back), ERROR_SUCCESS);
  EXPECT_TRUE(plat::reg::CorruptHives().empty());
}

// Hive files made to hurt: each is read, or moved aside with its reason, and the registry goes on.
TEST_F(TempRootTest, RegistryHostileHivesAreReadOrMovedAside) {
  const std::string megabyte(1u << 20, 'm');
  std::string manyValues = "[Many]\n";
  for (int i = 0; i < 100000; ++i) manyValues += "\"v" + std::to_string(i) + "\"=dword:1\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;  // null: read
  } cases[] = {
      {"a key 100,000 levels deep", "[" + DeepPath(100000) + "]\n", "line 1: key nested too deep"},
      {"a key 513 levels deep", "[" + DeepPath(513) + "]\n", "line 1: key nested too deep"},
      {"a key path of 40,000 characters", "[" + DeepPath(200, std::string(199, 'p')) + "]\n",
       "line 1: key path too long"},
      {"a line of 1 MB of garbage", "[A]\n" + megabyte + "\n", "line 2: malformed value"},
      {"a string value of 1 MB", "[A]\n\"big\"=sz:\"" + megabyte + "\"\n", nullptr},
      {"100,000 values in one key", manyValues, nullptr},
      {"a key 512 levels deep", "[" + DeepPath(512) + "]\n", nullptr},
  };
  size_t corrupt = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaceHive(root, c.text);
    Key k;
    const DWORD r = Key::Open(HKLM, "", KEY_READ, &k);
    ASSERT_EQ(r, ERROR_SUCCESS);
    auto reports = plat::reg::CorruptHives();
    if (c.reason) {
      ASSERT_EQ(reports.size(), ++corrupt);
      EXPECT_EQ(reports.back().reason, c.reason);
      EXPECT_FALSE(reports.back().movedTo.empty());
      EXPECT_FALSE(std::filesystem::exists(root.Host("registry/HKLM.reg")));
      continue;
    }
    EXPECT_EQ(reports.size(), corrupt);
  }
  // A pipe in the hive's place is moved aside without waiting for a writer.
  std::filesystem::remove(root.Host("registry/HKLM.reg"));
  ASSERT_EQ(::mkfifo(root.Host("registry/HKLM.reg").c_str(), 0600), 0);
  Key k;
  ASSERT_EQ(Key::Open(HKLM, "", KEY_READ, &k), ERROR_SUCCESS);
  ASSERT_EQ(plat::reg::CorruptHives().size(), ++corrupt);
  EXPECT_EQ(plat::reg::CorruptHives().back().reason, "not a regular file");

  Key many;
  PlaceHive(root, manyValues);
  ASSERT_EQ(Key::Open(HKLM, "Many", KEY_READ, &many), ERROR_SUCCESS);
  DWORD subKeys = 0, values = 0;
  EXPECT_EQ(many.QueryInfo(&subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(values, 100000u);
  PlaceHive(root, "[A]\n\"big\"=sz:\"" + megabyte + "\"\n");
  Key a;
  std::string text;
  ASSERT_EQ(Key::Open(HKLM, "A", KEY_READ, &a), ERROR_SUCCESS);
  EXPECT_EQ(a.GetString("big", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, megabyte);
}

TEST_F(TempRootTest, RegistryValuesWithEveryTypeTagAreRead) {
  std::string hive =
      "[T]\n\"dword\"=dword:0000002a\n\"sz\"=sz:\"s\"\n\"expand\"=expand_sz:\"e\"\n"
      "\"multi\"=multi_sz:\"a\",\"b\"\n\"hex\"=hex:01,02\n";
  const DWORD tags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFFFF, 0xFFFFFFFFu};
  for (DWORD t : tags) {
    char line[64];
    std::snprintf(line, sizeof line, "\"t%x\"=hex(%x):61,00\n", static_cast<unsigned>(t),
                  static_cast<unsigned>(t));
    hive += line;
  }
  PlaceHive(root, hive);
  Key k;
  ASSERT_EQ(Key::Open(HKLM, "T", KEY_READ, &k), ERROR_SUCCESS);
  for (DWORD t : tags) {
    char name[16];
    std::snprintf(name, sizeof name, "t%x", static_cast<unsigned>(t));
    DWORD type = 0, size = 0;
    EXPECT_EQ(k.QueryValue(name, &type, nullptr, &size), ERROR_SUCCESS) << name;
    EXPECT_EQ(type, t) << name;
    EXPECT_EQ(size, 2u) << name;
  }
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("dword", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(plat::reg::CorruptHives().empty());
}

// A hive that cannot be stored keeps its old file and says which file failed and why.
TEST_F(TempRootTest, RegistryStoreFailuresNameTheFile) {
  Key k;
  ASSERT_EQ(Key::Create(HKLM, "S", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  ASSERT_EQ(k.SetDword("v", 1), ERROR_SUCCESS);
  const std::string before = root.ReadFile("registry/HKLM.reg");
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kSync, EIO);
  EXPECT_EQ(k.SetDword("v", 2), ERROR_CANTWRITE);
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kNone, 0);
  EXPECT_EQ(plat::reg::LastFileProblem(),
            plat::reg::HiveFilePath(HKLM) + ": cannot sync: Input/output error");
  EXPECT_EQ(root.ReadFile("registry/HKLM.reg"), before);
  EXPECT_EQ(Listing(root.Host("registry")), (std::vector<std::string>{"HKLM.lock", "HKLM.reg"}));
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("v", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(plat::reg::LastFileProblem(), "");

  // The registry folder replaced by a file.
  std::filesystem::remove_all(root.Host("registry"));
  root.WriteFile("registry", "not a folder");
  EXPECT_EQ(Key::Create(HKLM, "S", KEY_ALL_ACCESS, &k), ERROR_CANTWRITE);
  EXPECT_EQ(plat::reg::LastFileProblem(),
            root.Host("registry") + ": cannot make the registry folder: a file is in its place");
}

}  // namespace registry_limits_test
