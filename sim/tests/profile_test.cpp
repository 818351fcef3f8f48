/*
 * Checks that the simulated scope's non-volatile cells and its serial file last in a profile
 * folder from one device to the next. Make opens a device on the same folder under the temporary
 * root; the tests write cells through the display and acquisition windows, then look at the files,
 * at a reopened device or at the captured stderr. Dropping the shared pointer closes the device,
 * so scopes and resets decide when a profile is opened again. The later tests cover damaged files,
 * a store that fails and a folder that cannot be used.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/device/mmio.h"
#include "platform/os/clock.h"
#include "platform/os/host_file.h"
#include "sim/acquisition_board.h"
#include "sim/profile.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace profile_test {

namespace mmio = plat::mmio;
using vantor::testing::TempRootTest;
using Acq = sim::cAcquisitionBoard;
using Profile = sim::cProfile;

// The tests show the range: file offset 0x44 appears at 0x8C0044 and the last cell is 0x8DCFFC, so
// it runs from 0x8C0000 up to 0x8DD000, which is 0x1D000 or 118784 bytes.
constexpr size_t kDisplayNvramSize = Profile::kDisplayNvramEnd - Profile::kDisplayNvramStart;

class SimProfileTest : public TempRootTest {
 protected:
  // A second call within a test reopens the profile the first one left. A gtest ASSERT cannot be
  // used in a function that returns a value, so a failure is recorded here and the callers assert
  // on the pointer themselves.
  std::shared_ptr<sim::ScopeDevice> Make() {
    std::string error;
    auto d = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"},
                                      root.Host("sim/velmar-21"), &error);
    EXPECT_TRUE(d) << error;
    return d;
  }
  // Reads one byte at the cell's own offset, which is the low byte of the 32-bit word that
  // StoreDisplay puts there.
  static uint8_t DisplayCell(sim::ScopeDevice& d, uint32_t offset) {
    return static_cast<uint8_t>(d.DisplayWindow()[offset]);
  }
  static void StoreDisplay(sim::ScopeDevice& d, uint32_t offset, uint32_t v) {
    mmio::Store(reinterpret_cast<volatile uint32_t*>(d.DisplayWindow().data() + offset), v);
  }
  static void StoreAcq(sim::ScopeDevice& d, uint32_t offset, uint32_t v) {
    mmio::Store(reinterpret_cast<volatile uint32_t*>(d.AcquisitionWindow().data() + offset), v);
  }
  static uint32_t LoadAcq(sim::ScopeDevice& d, uint32_t offset) {
    return mmio::Load(reinterpret_cast<volatile uint32_t*>(d.AcquisitionWindow().data() + offset));
  }
  std::string SerialOfWindow(sim::ScopeDevice& d) {
    std::string s;
    // The cells lie four bytes apart with one character in each, so character 3 is read at
    // kSerialCell + 12.
    for (size_t k = 0; k < Profile::kSerialCells; ++k)
      s += static_cast<char>(DisplayCell(d, Profile::kSerialCell + 4 * k));
    return s;
  }
};

TEST_F(SimProfileTest, FreshProfileStartsFromTheFactoryImage) {
  auto d = Make();
  ASSERT_TRUE(d);
  EXPECT_EQ(SerialOfWindow(*d), "SIM0000001");
  EXPECT_EQ(DisplayCell(*d, 0x8C0028), 0);  // the marker cell
  EXPECT_EQ(DisplayCell(*d, 0x8C0100), 0);
  // The explicit length of 11 keeps the closing NUL in the comparison: ten characters and the
  // terminator. Built from the bare literal, the string would end before it.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/SerNum"), std::string("SIM0000001\0", 11));
  EXPECT_EQ(std::filesystem::file_size(root.Host("sim/velmar-21/display-nvram.bin")),
            kDisplayNvramSize);
}

TEST_F(SimProfileTest, AnExistingSerialFileIsKept) {
  // This serial differs from the one Make configures, so an overwritten file would show.
  root.WriteFile("drives/c/scope/data/SerNum", std::string("MY12345678\0", 11));
  auto d = Make();
  ASSERT_TRUE(d);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/SerNum"), std::string("MY12345678\0", 11));
}

TEST_F(SimProfileTest, NvramSurvivesClosingAndReopening) {
  {
    auto d = Make();
    ASSERT_TRUE(d);
    StoreDisplay(*d, 0x8C0100, 0x5A);
    StoreDisplay(*d, 0x8DCFFC, 0x77);  // the last cell
    // A cell is written by two stores: the top byte holds the data 0xA5, the low 16 bits the cell
    // 0x0123, and bit 17 is set in the first store and cleared in the second.
    StoreAcq(*d, Acq::kRegNvramAccess, 0xA5020123);
    StoreAcq(*d, Acq::kRegNvramAccess, 0xA5000123);
  }
  auto d = Make();
  ASSERT_TRUE(d);
  EXPECT_EQ(DisplayCell(*d, 0x8C0100), 0x5A);
  EXPECT_EQ(DisplayCell(*d, 0x8DCFFC), 0x77);
  EXPECT_EQ(SerialOfWindow(*d), "SIM0000001");
  // Reading back uses the same pulse of bit 17, but with bit 16 set in both stores; the cell's
  // value then stands in the data register.
  StoreAcq(*d, Acq::kRegNvramAccess, 0x00030123);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x00010123);
  EXPECT_EQ(LoadAcq(*d, Acq::kRegNvramData), 0xA5u);

  // A reset brings the factory image back.
  d->ResetProfile();
  EXPECT_EQ(DisplayCell(*d, 0x8C0100), 0);
  EXPECT_EQ(SerialOfWindow(*d), "SIM0000001");
  // The reset reaches the acquisition cells too, here read directly without the register sequence.
  EXPECT_EQ(d->AcquisitionBoard().NvramCells()[0x123], 0);
}

TEST_F(SimProfileTest, TheAcquisitionCellsAreWrittenOutEachSecond) {
  // Declared before the device, so it is destroyed after it.
  plat::clock::VirtualClock clock;
  auto d = Make();
  ASSERT_TRUE(d);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x42020010);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x42000010);
  d->AdvanceClock(clock, 999);
  // The file has one byte per cell, so cell 0x10 is byte 0x10. One millisecond short of the second
  // it still holds the old 0.
  EXPECT_EQ(root.ReadFile("sim/velmar-21/acq-nvram.bin")[0x10], '\0');
  d->AdvanceClock(clock, 1);
  EXPECT_EQ(root.ReadFile("sim/velmar-21/acq-nvram.bin")[0x10], '\x42');
}

TEST_F(SimProfileTest, FilesOfTheWrongSizeAreNamedAndRestoredToTheirSize) {
  // 0x50 is 80 bytes, enough for the serial cells at 0x44, 0x48 and 0x4C; the rest of the serial
  // is cut off.
  std::string shortDisplay(0x50, '\0');
  shortDisplay[0x44] = 'X';  // serial cell 0 of the torn file
  root.WriteFile("sim/velmar-21/display-nvram.bin", shortDisplay);
  // 0x9000 is 36864 bytes, 4096 more than the 32768 cells. The surplus is dropped and the last
  // cell, 0x7FFF, still comes from the file.
  root.WriteFile("sim/velmar-21/acq-nvram.bin", std::string(0x9000, '\x11'));
  {
    ::testing::internal::CaptureStderr();
    auto d = Make();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d);
    EXPECT_EQ(DisplayCell(*d, 0x8C0044), 'X');  // what there was is kept
    EXPECT_EQ(DisplayCell(*d, 0x8C0100), 0);
    EXPECT_EQ(d->AcquisitionBoard().NvramCells()[0x7FFF], 0x11);
    EXPECT_NE(said.find("sim/velmar-21/display-nvram.bin: 80 bytes where 118784 belong"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("sim/velmar-21/acq-nvram.bin: more than 32768 bytes where 32768 belong"),
              std::string::npos)
        << said;
  }
  // The device has been closed by the end of the block above, so this looks at what it left on
  // disk.
  EXPECT_EQ(std::filesystem::file_size(root.Host("sim/velmar-21/display-nvram.bin")),
            kDisplayNvramSize);
  EXPECT_EQ(std::filesystem::file_size(root.Host("sim/velmar-21/acq-nvram.bin")),
            size_t{Acq::kNvramCells});
}

// An acquisition file that is empty (as a kill in the middle of an in-place rewrite left it),
// short, missing or not a file at all is named at the start; its cells start at 0.
TEST_F(SimProfileTest, AnAcquisitionFileThatCannotBeTakenWholeIsNamed) {
  struct sCase {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // fixture's root is passed in instead.
    void (*spoil)(vantor::testing::TempRoot& root);
    const char* said;
  };
  const sCase cases[] = {
      {"empty", [](vantor::testing::TempRoot& r) { r.WriteFile("sim/velmar-21/acq-nvram.bin", ""); },
       "acq-nvram.bin: 0 bytes where 32768 belong; the cells beyond them start at 0"},
      {"short",
       [](vantor::testing::TempRoot& r) {
         r.WriteFile("sim/velmar-21/acq-nvram.bin", std::string(0x20, '\x42'));
       },
       "acq-nvram.bin: 32 bytes where 32768 belong"},
      {"missing",
       [](vantor::testing::TempRoot& r) {
         std::filesystem::remove(r.Host("sim/velmar-21/acq-nvram.bin"));
       },
       "acq-nvram.bin: cannot open: No such file or directory; its cells start at 0"},
      {"a folder",
       [](vantor::testing::TempRoot& r) {
         // The file has to go first, as a folder cannot be created under a name that a file still
         // holds.
         std::filesystem::remove(r.Host("sim/velmar-21/acq-nvram.bin"));
         std::filesystem::create_directory(r.Host("sim/velmar-21/acq-nvram.bin"));
       },
       "acq-nvram.bin: not a regular file"},
  };
  { ASSERT_TRUE(Make()); }
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(root);
    ::testing::internal::CaptureStderr();
    auto d = Make();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // The last cell lies beyond the 32 bytes of the short file, so 0 is right in all four cases.
    EXPECT_EQ(d->AcquisitionBoard().NvramCells()[0x7FFF], 0);
    // Closes the device before the folder is taken away; otherwise it would live on to the end of
    // the loop body.
    d.reset();
    if (std::filesystem::is_directory(root.Host("sim/velmar-21/acq-nvram.bin")))
      std::filesystem::remove(root.Host("sim/velmar-21/acq-nvram.bin"));
  }
}

// The cells are stored through the durable replace: a store that fails half-way (as a kill in
// the middle of it would leave it) leaves the file with the cells of the store before, whole, and
// the failure is named once.
TEST_F(SimProfileTest, AFailedStoreLeavesTheCellsOfTheStoreBeforeWhole) {
  plat::clock::VirtualClock clock;
  auto d = Make();
  ASSERT_TRUE(d);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x42020010);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x42000010);
  d->AdvanceClock(clock, 1000);
  // Kept as the reference: after the failed stores the file must equal this byte for byte.
  std::string stored = root.ReadFile("sim/velmar-21/acq-nvram.bin");
  ASSERT_EQ(stored.size(), size_t{Acq::kNvramCells});
  ASSERT_EQ(stored[0x10], '\x42');

  StoreAcq(*d, Acq::kRegNvramAccess, 0x43020010);
  StoreAcq(*d, Acq::kRegNvramAccess, 0x43000010);
  ::testing::internal::CaptureStderr();
  // The fault stays armed over both advances below, so two flushes fail, which is what puts the
  // single message to the test.
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kWrite, ENOSPC);
  d->AdvanceClock(clock, 1000);
  d->AdvanceClock(clock, 1000);
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kNone, 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(root.ReadFile("sim/velmar-21/acq-nvram.bin"), stored);
  EXPECT_NE(said.find("acq-nvram.bin: cannot write"), std::string::npos) << said;
  // The second search starts one character past the first hit, so finding nothing means the file
  // was named once.
  EXPECT_EQ(said.find("acq-nvram.bin", said.find("acq-nvram.bin") + 1), std::string::npos)
      << "named once: " << said;

  // The next flush stores the new cells.
  d->AdvanceClock(clock, 1000);
  stored = root.ReadFile("sim/velmar-21/acq-nvram.bin");
  ASSERT_EQ(stored.size(), size_t{Acq::kNvramCells});
  // No register was written since the failure, so the 0x43 must have stayed due for storing
  // through both failed flushes.
  EXPECT_EQ(stored[0x10], '\x43');
}

TEST_F(SimProfileTest, AnUnusableFolderGivesAClearError) {
  root.WriteFile("sim/velmar-21", "a file where the folder should be");
  std::string error;
  // Calls Create directly because Make would record the expected failure as an error of the test.
  EXPECT_FALSE(sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"},
                                        root.Host("sim/velmar-21"), &error));
  EXPECT_NE(error.find("sim/velmar-21"), std::string::npos) << error;
}

}  // namespace profile_test
