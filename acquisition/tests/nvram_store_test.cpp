// The simulated board's NVRAM file: only the layout's bytes are read, whatever the file's size;
// a file that is no regular file is reported with its path and the NVRAM starts from defaults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "acquisition/nvram.h"
#include "platform/os/host_file.h"
#include "testing/temp_root.h"

namespace {

constexpr size_t kStreamSize = 0x8000;
constexpr size_t kCells = 5;
constexpr const char* kFile = "sim/display_nvram.bin";

class NvRamStoreTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    g_pNvRamStream = new cMonolNvRamStream(kStreamSize);
    for (cMonolNvRam** c : Cells()) *c = new cMonolNvRam;
  }
  void TearDown() override {
    DetachNvRamStore();
    for (cMonolNvRam** c : Cells()) {
      delete *c;
      *c = nullptr;
    }
    delete g_pNvRamStream;
    g_pNvRamStream = nullptr;
  }
  static std::vector<cMonolNvRam**> Cells() {
    return {&g_pNvBankSelect, &g_pNvBank1Valid, &g_pNvBank2Valid, &g_pNvStartupMarker,
            &g_pNvAcqCycleByte};
  }
  std::vector<std::string> SimFolder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.Host("sim")))
      names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(NvRamStoreTest, AGigabyteFileIsReadOnlyToTheLayoutsLength) {
  std::string head = "\x01\x02\x03\x5A\x07" + std::string("stream");
  root.WriteFile(kFile, head);
  {
    const int fd = ::open(root.Host(kFile).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: costs no disk
    ::close(fd);
  }
  const uint64_t before = plat::testhooks::BytesReadFromHostFiles();
  AttachNvRamStore();
  EXPECT_EQ(plat::testhooks::BytesReadFromHostFiles() - before, kCells + kStreamSize);
  EXPECT_EQ(g_pNvBankSelect->Read(), 1);
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0x5A);
  EXPECT_EQ(g_pNvAcqCycleByte->Read(), 7);
  char text[6] = {};
  g_pNvRamStream->Read(text, 6);
  EXPECT_EQ(std::string(text, 6), "stream");
  // The next store writes the layout's length.
  g_pNvBank1Valid->Write(9);
  EXPECT_EQ(std::filesystem::file_size(root.Host(kFile)), kCells + kStreamSize);
  EXPECT_EQ(root.ReadFile(kFile).substr(0, 5), std::string("\x01\x09\x03\x5A\x07", 5));
}

TEST_F(NvRamStoreTest, AShortFileIsPaddedWithZeros) {
  root.WriteFile(kFile, "\x04\x05");
  AttachNvRamStore();
  EXPECT_EQ(g_pNvBankSelect->Read(), 4);
  EXPECT_EQ(g_pNvBank1Valid->Read(), 5);
  EXPECT_EQ(g_pNvBank2Valid->Read(), 0);
  EXPECT_EQ(g_pNvRamStream->Sum(kStreamSize), 0);
}

TEST_F(NvRamStoreTest, AFolderInItsPlaceIsReportedAndTheNvRamStartsFromDefaults) {
  std::filesystem::create_directories(root.Host(kFile));
  ::testing::internal::CaptureStderr();
  AttachNvRamStore();
  g_pNvBankSelect->Write(1);
  g_pNvBankSelect->Write(2);  // a second failure says nothing more
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, "Vantor: the NVRAM could not be read: " + root.Host(kFile) +
                          ": not a regular file: Is a directory; it starts from its defaults.\n"
                          "Vantor: the NVRAM could not be stored: " +
                          root.Host(kFile) + ": not a regular file: Is a directory.\n");
  EXPECT_EQ(g_pNvBankSelect->Read(), 2);
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0);
  EXPECT_EQ(SimFolder(), std::vector<std::string>{"display_nvram.bin"});
}

TEST_F(NvRamStoreTest, AFailedStoreKeepsThePreviousFile) {
  AttachNvRamStore();
  g_pNvBankSelect->Write(1);
  const std::string stored = root.ReadFile(kFile);
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kWrite, ENOSPC);
  ::testing::internal::CaptureStderr();
  g_pNvBankSelect->Write(2);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kNone, 0);
  EXPECT_EQ(messages, "Vantor: the NVRAM could not be stored: " + root.Host(kFile) +
                          ": cannot write: No space left on device.\n");
  EXPECT_EQ(root.ReadFile(kFile), stored);
  EXPECT_EQ(SimFolder(), std::vector<std::string>{"display_nvram.bin"});
}

}  // namespace
