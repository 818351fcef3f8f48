// The NVRAM file of an instrument without a board: only the NVRAM's length is read, whatever the
// file's size; a file that is no regular file is reported with its path and the NVRAM starts
// from defaults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "acquisition/nvram.h"
#include "acquisition/tests/nvram_test_window.h"
#include "platform/os/host_file.h"
#include "testing/temp_root.h"

namespace nvram_store_test {

constexpr const char* kFile = "sim/display_nvram.bin";
// A cell's place in the file.
constexpr size_t FileIndex(uint32_t cell) { return (cell - kNvRamWindowStart) / 4; }

class NvRamStoreTest : public vantor::testing::TempRootTest {
 protected:
  std::vector<std::string> SimFolder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.Host("sim")))
      names.push_back(e.path().filename().string());
    return names;
  }
  cNvRamTestWindow nvram;
};

TEST_F(NvRamStoreTest, AGigabyteFileIsReadOnlyToTheNvRamsLength) {
  std::string head(FileIndex(kNvSetupStart) + 6, '\0');
  head[FileIndex(kNvBankSelectCell)] = 1;
  head[FileIndex(kNvStartupMarkerCell)] = 0x5A;
  head[FileIndex(kNvAcqCycleCell)] = 7;
  head.replace(FileIndex(kNvSetupStart), 6, "stream");
  root.WriteFile(kFile, head);
  {
    const int fd = ::open(root.Host(kFile).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: costs no disk
    ::close(fd);
  }
  const uint64_t before = plat::testhooks::BytesReadFromHostFiles();
  AttachNvRamStore(nvram.Window());
  EXPECT_EQ(plat::testhooks::BytesReadFromHostFiles() - before, kNvRamStoreSize);
  EXPECT_EQ(g_pNvBankSelect->Read(), 1);
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0x5A);
  EXPECT_EQ(g_pNvAcqCycleByte->Read(), 7);
  char text[6] = {};
  g_pNvRamStream->Read(text, 6);
  EXPECT_EQ(std::string(text, 6), "stream");
  // The next store writes the NVRAM's length.
  g_pNvBank1Valid->Write(9);
  EXPECT_EQ(std::filesystem::file_size(root.Host(kFile)), kNvRamStoreSize);
  const std::string stored = root.ReadFile(kFile);
  EXPECT_EQ(stored[FileIndex(kNvBank1ValidCell)], 9);
  EXPECT_EQ(stored.substr(FileIndex(kNvSetupStart), 6), "stream");
}

TEST_F(NvRamStoreTest, AShortFileIsPaddedWithZeros) {
  std::string head(FileIndex(kNvBank1ValidCell) + 1, '\0');
  head[FileIndex(kNvBankSelectCell)] = 4;
  head[FileIndex(kNvBank1ValidCell)] = 5;
  root.WriteFile(kFile, head);
  AttachNvRamStore(nvram.Window());
  EXPECT_EQ(g_pNvBankSelect->Read(), 4);
  EXPECT_EQ(g_pNvBank1Valid->Read(), 5);
  EXPECT_EQ(g_pNvBank2Valid->Read(), 0);
  EXPECT_EQ(g_pNvRamStream->Checksum(g_pNvRamStream->Size()), 0);
}

TEST_F(NvRamStoreTest, AFolderInItsPlaceIsReportedAndTheNvRamStartsFromDefaults) {
  std::filesystem::create_directories(root.Host(kFile));
  ::testing::internal::CaptureStderr();
  AttachNvRamStore(nvram.Window());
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
  AttachNvRamStore(nvram.Window());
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

// Every cell and stream of the layout lasts, the serial number too; what the store does not
// attach to (another window) is not stored.
TEST_F(NvRamStoreTest, DetachStoresTheWholeNvRam) {
  AttachNvRamStore(nvram.Window());
  g_pNvSerialStream->Write("SN12345678", 10);
  g_pNvRamStream->WriteAt("\x33", 1, 100);
  DetachNvRamStore();
  const std::string stored = root.ReadFile(kFile);
  EXPECT_EQ(stored.substr(FileIndex(kNvSerialStart), 10), "SN12345678");
  EXPECT_EQ(stored[FileIndex(kNvSetupStart) + 100], 0x33);
  g_pNvBankSelect->Write(3);  // detached: no store
  EXPECT_EQ(root.ReadFile(kFile), stored);
}

}  // namespace nvram_store_test
