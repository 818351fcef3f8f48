/*
 * Runs waveform saves, loads and memory stores against a scratch disk and checks the results from
 * outside. Most tests script a record, save it, inspect the raw bytes under drives/c, then load
 * the file into a memory signal and compare samples and scaling; refusals are judged by return
 * code, active message number and unchanged target data. The free-space hook doubles as a probe,
 * because the disk check calls it while a save is running. Tests that read controls must build the
 * descriptors and groups first.
 */
#include "files/wfm_file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "files/tests/wfm_signal_fixture.h"
#include "files/tests/wfm_test_util.h"
#include "files/waveform_memories.h"
#include "platform/os/vfs.h"
#include "files/save_preparation.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/memory_controls.h"
#include "signals/derived_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "testing/temp_root.h"

namespace wfm_file_io_test {

constexpr int32_t kChannel1 = 0;
// Memories are counted from zero here but from one in messages and file names, so kMemory1 + 1 is
// Memory 2, kept in memory2.wfm.
constexpr int32_t kMemory1 = kFirstMemory;

using WfmFileIoTest = WfmSignalTest;

// Searches a snapshot of the active messages. Tests that look for the same number in several cases
// call UpdateActiveMessages(0) in between, so that a message left by an earlier case cannot
// satisfy the check.
bool Active(int32_t n) {
  const std::vector<int32_t> active = ActiveUserMessages();
  return std::find(active.begin(), active.end(), n) != active.end();
}


TEST_F(WfmFileIoTest, ChannelRoundTripsIntoAMemory) {
  cScopeSignal* ch = Script(kChannel1, 1000);
  ASSERT_EQ(SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\ch1.wfm", false), kWfmSaveOk);
  // The samples start at byte 296, and 1000 codes of two bytes follow, 2296 bytes in all.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/ch1.wfm").size(), 296u + 2000u);

  auto* mem = dynamic_cast<cDerivedSignal*>(g_pSignalMgr->Signal(kMemory1 + 1));
  ASSERT_NE(mem, nullptr);
  ASSERT_EQ(LoadWaveformFile(kMemory1 + 1, "C:\\scope\\data\\ch1.wfm", true, 0), kWfmLoadOk);
  EXPECT_EQ(Samples(mem), Samples(ch));
  // The last index is one less than the point count, so 1000 points give 999.
  EXPECT_EQ(mem->GetLastIndex(kContextCurrent), 999);
  EXPECT_EQ(mem->GetAcquiredDataCount(), 1);
  EXPECT_DOUBLE_EQ(mem->GetVerticalIncrement(kContextCurrent), 0.001);
  const sTimeStamp stamp = mem->GetRecordStamp();
  // Script stamps its records {12, 34, 56, 7, 8, 9, 66, 3}; 34 and 66 are the second and seventh
  // fields of that stamp.
  EXPECT_EQ(stamp.seconds, 34);
  EXPECT_EQ(stamp.years, 66);
  EXPECT_EQ(CurrentMemory(), 1);

  // A memory's derivation record travels with it.
  sDerivation d;
  // The 13 words run from 50 to 62 with no repeats, so a lost or swapped word makes the memcmp
  // below differ.
  for (int32_t i = 0; i < 13; ++i) d.words[i] = 50 + i;
  mem->SetDerivation(d);
  ASSERT_EQ(SaveWaveformFile(0, kMemory1 + 1, "C:\\scope\\data\\m2.wfm", false), kWfmSaveOk);
  ASSERT_EQ(LoadWaveformFile(kMemory1 + 3, "C:\\scope\\data\\m2.wfm", false, 0), kWfmLoadOk);
  auto* other = dynamic_cast<cDerivedSignal*>(g_pSignalMgr->Signal(kMemory1 + 3));
  EXPECT_EQ(std::memcmp(&other->GetDerivation(), &d, sizeof d), 0);
  EXPECT_EQ(Samples(other), Samples(ch));
}

// Range 1 saves only what window 1 shows plus one neighbouring point on each side where the record
// has one.
TEST_F(WfmFileIoTest, ShownRangeIsWidenedByAPointAndClipped) {
  cScopeSignal* ch = Script(kChannel1, 1000);
  struct Case {
    int32_t first, last;
    size_t points;
    int32_t firstSaved;
  };
  // Indices 100..199 widen to 99..200, which is 102 points. At the left end 0..99 can only grow to
  // 0..100, and at the right end 900..999 only to 899..999, so both give 101.
  for (const Case& c : {Case{100, 199, 102, 99}, Case{0, 99, 101, 0}, Case{900, 999, 101, 899}}) {
    Show(ch, c.first, c.last);
    ASSERT_EQ(SaveWaveformFile(1, kChannel1, "C:\\scope\\data\\part.wfm", false), kWfmSaveOk);
    const std::string bytes = root.ReadFile("drives/c/scope/data/part.wfm");
    ASSERT_EQ(bytes.size(), 296u + c.points * 2) << c.first;
    int16_t code = 0;
    std::memcpy(&code, bytes.data() + 296, 2);
    // Script gives sample i the code -1000 + 5 * i, so the first code shows which index the file
    // begins with: index 99 reads -505.
    EXPECT_EQ(code, c.firstSaved * 5 - 1000);
    double firstX = 0;
    // The double at byte 160 (8 + 128 + 24) holds the position of the first saved point. It has to
    // move with the cut: a file that starts at index 99 starts at 99 microseconds, not at the
    // record's origin.
    std::memcpy(&firstX, bytes.data() + 8 + 128 + 24, 8);
    EXPECT_NEAR(firstX, c.firstSaved * 1e-6, 1e-12);
  }
}

TEST_F(WfmFileIoTest, SaveRefusalsAnswerTheirCodes) {
  Script(kChannel1, 100);
  EXPECT_EQ(SaveWaveformFile(0, -1, "C:\\scope\\data\\a.wfm", true), kWfmSaveNoData);
  EXPECT_FALSE(Active(41));  // id -1: silently

  // A real signal with no acquired data is refused with the same code as id -1, but this time with
  // message 41.
  cScopeSignal* empty = g_pSignalMgr->Signal(1);
  empty->SetAcquiredDataCount(0);
  EXPECT_EQ(SaveWaveformFile(0, 1, "C:\\scope\\data\\a.wfm", false), kWfmSaveNoData);
  EXPECT_TRUE(Active(41));

  cScopeSignal* versus = Script(2, 100);
  versus->SetKind(4, kContextCurrent);
  EXPECT_EQ(SaveWaveformFile(0, 2, "C:\\scope\\data\\a.wfm", false), kWfmSaveBadKind);
  EXPECT_TRUE(Active(54));  // shown even without show

  // An uncreatable path fails; a full disk gives the disk check's code; neither leaves a file.
  EXPECT_EQ(SaveWaveformFile(0, kChannel1, "C:\\scope\\nowhere\\deeper\\a.wfm", false), kWfmSaveWriteFailed);
  plat::vfs::testhooks::SetFreeSpace([](char, plat::vfs::FreeSpace& out) {
    // Clearing the struct leaves both free counts at zero, so the hook describes a 1 GiB disk with
    // no room left.
    out = {};
    out.total = 1 << 30;
    return true;
  });
  // Keeps the disk check from putting up its message box during the test. The setting is switched
  // back right after the save so that it does not carry over into later tests.
  SuppressDiskMessageBoxes(true);
  EXPECT_EQ(SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\a.wfm", false), 106);
  SuppressDiskMessageBoxes(false);
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/a.wfm"), "");
}

TEST_F(WfmFileIoTest, ABadFileLeavesTheTargetUntouched) {
  Script(kChannel1, 50);
  ASSERT_EQ(SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\good.wfm", false), kWfmSaveOk);
  ASSERT_EQ(LoadWaveformFile(kMemory1, "C:\\scope\\data\\good.wfm", false, 0), kWfmLoadOk);
  // The same signal object is examined after every failed load below, so its samples and last
  // index must still be those of the 50-point record.
  const cScopeSignal* mem = g_pSignalMgr->Signal(kMemory1);
  const std::vector<int16_t> before = Samples(mem);
  const std::string good = root.ReadFile("drives/c/scope/data/good.wfm");

  Script(kChannel1, 80);  // a different record, to save over
  ASSERT_EQ(SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\other.wfm", false), kWfmSaveOk);
  std::string other = root.ReadFile("drives/c/scope/data/other.wfm");
  struct Case {
    const char* name;
    std::string bytes;
    int32_t message;
  };
  // Dropping the first byte shifts everything after it, so the marker is no longer where the
  // reader looks for it.
  std::string noMarker = other.substr(1);
  std::string foreign = other;
  foreign[0] = 'A';
  std::string badCheck = other;
  // Byte 300 lies in the sample data, which begins at 296. Flipping one bit there leaves the
  // header and the length intact, so only the check word can reveal the change.
  badCheck[300] = static_cast<char>(badCheck[300] ^ 1);
  const std::vector<Case> cases = {
      {"no marker", noMarker, 41},
      {"foreign first byte", foreign, 6},
      {"truncated", other.substr(0, other.size() - 1), 41},
      {"check word", badCheck, 41},
  };
  for (const Case& c : cases) {
    UpdateActiveMessages(0);
    root.WriteFile("drives/c/scope/data/bad.wfm", c.bytes);
    EXPECT_EQ(LoadWaveformFile(kMemory1, "C:\\scope\\data\\bad.wfm", true, 0), kWfmLoadFailed) << c.name;
    EXPECT_TRUE(Active(c.message)) << c.name;
    EXPECT_EQ(Samples(mem), before) << c.name;
    // 49 is the last index of the good 50-point record; the 80-point record in the bad files would
    // have made it 79.
    EXPECT_EQ(mem->GetLastIndex(kContextCurrent), 49) << c.name;
  }
  UpdateActiveMessages(0);
  EXPECT_EQ(LoadWaveformFile(kMemory1, "C:\\scope\\data\\missing.wfm", true, 0), kWfmLoadFailed);
  EXPECT_EQ(Samples(mem), before);
  bool named = false;  // "File % not found." with the path
  for (const sActiveMessage& m : ActiveMessageElements())
    named = named || std::string(m.text).find("missing.wfm") != std::string::npos;
  EXPECT_TRUE(named);
  // The good file is still good after all that.
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/good.wfm"), good);
}

TEST_F(WfmFileIoTest, MemoriesStoreClearAndComeBackAfterARestart) {
  // The control lookups and MemoryGroupRecord below need the descriptors and groups, so these are
  // built before anything is stored.
  InitControlDescriptors();
  BuildAllControlGroups();
  Script(kChannel1, 300);
  UpdateActiveMessages(0);
  // A store saves the memory's file and then loads it into the memory, so success is reported with
  // the load's code. The target is counted from zero: 1 means Memory 2.
  ASSERT_EQ(StoreToMemory(0, kChannel1, 1, true), kWfmLoadOk);
  EXPECT_EQ(GetOneOfNValue(FindControl(25, 50)), 1);  // the store target follows the store
  bool told = false;
  for (const sActiveMessage& m : ActiveMessageElements())
    told = told || std::string(m.text).find("Memory 2") != std::string::npos;
  EXPECT_TRUE(told);  // "Your waveform has been loaded into ... Memory 2."
  const std::string file = root.ReadFile("drives/c/scope/memories/memory2.wfm");
  EXPECT_EQ(file.size(), 296u + 600u);
  EXPECT_EQ(g_pSignalMgr->Signal(kMemory1 + 1)->GetLastIndex(kContextCurrent), 299);
  EXPECT_EQ(CurrentMemory(), 1);

  // Memory 2 into itself saves its file again and does not reload it.
  root.WriteFile("drives/c/scope/memories/memory2.wfm", "stale");
  // 0.5 replaces the scripted 0.001 in the signal only. It survives the store because nothing is
  // reloaded, and after the restart it shows that the rewritten file carried the new value.
  g_pSignalMgr->Signal(kMemory1 + 1)->SetVerticalIncrement(0.5, kContextCurrent);
  // With source and target the same there is no load step, so the answer is the save's code
  // instead of the load's.
  ASSERT_EQ(StoreToMemory(0, kMemory1 + 1, 1, false), kWfmSaveOk);
  EXPECT_NE(root.ReadFile("drives/c/scope/memories/memory2.wfm"), "stale");
  EXPECT_DOUBLE_EQ(g_pSignalMgr->Signal(kMemory1 + 1)->GetVerticalIncrement(kContextCurrent), 0.5);
  const std::vector<int16_t> stored = Samples(g_pSignalMgr->Signal(kMemory1 + 1));

  // A restart: a fresh signal manager loads the files; a missing or bad file leaves it empty.
  root.WriteFile("drives/c/scope/memories/memory3.wfm", file.substr(0, 400));
  // Deleting the manager ends the life of its signals, so pointers taken earlier must not be used;
  // the signals are looked up again below.
  DeleteSignalMgr();
  EnsureSignalMgr(sSignalMgrConfig());
  // The state of an untouched memory is recorded before LoadMemoryFiles runs, as the baseline for
  // the memories whose files cannot be loaded.
  const int32_t freshLast = g_pSignalMgr->Signal(kMemory1 + 2)->GetLastIndex(kContextCurrent);
  const std::vector<int16_t> fresh = Samples(g_pSignalMgr->Signal(kMemory1 + 2));
  // The setup kept from before the restart had memories 1-3 on.
  struct sSwitchAfterRestart {
    int32_t memory;
    int32_t on;
  };
  const sSwitchAfterRestart kSwitches[] = {{0, 0}, {1, 1}, {2, 0}};  // no file, good, truncated
  // All three display switches start on, so the zeros expected for memories 1 and 3 prove that the
  // load turned them off.
  for (const sSwitchAfterRestart& sw : kSwitches) MemoryGroupRecord()->memory[sw.memory].display = 1;
  UpdateActiveMessages(0);
  LoadMemoryFiles(0);
  for (const sSwitchAfterRestart& sw : kSwitches)
    EXPECT_EQ(GetControlInt(25, kMemCtlDisplay + sw.memory), sw.on) << "memory " << sw.memory + 1;
  EXPECT_FALSE(Active(41));  // an empty memory goes off quietly
  const cScopeSignal* back = g_pSignalMgr->Signal(kMemory1 + 1);
  EXPECT_EQ(Samples(back), stored);
  EXPECT_DOUBLE_EQ(back->GetVerticalIncrement(kContextCurrent), 0.5);
  // Memory 1 has no file, memory 3 a truncated one: both stay as a fresh start makes them.
  EXPECT_EQ(g_pSignalMgr->Signal(kMemory1)->GetLastIndex(kContextCurrent), freshLast);
  EXPECT_EQ(g_pSignalMgr->Signal(kMemory1 + 2)->GetLastIndex(kContextCurrent), freshLast);
  EXPECT_EQ(Samples(g_pSignalMgr->Signal(kMemory1 + 2)), fresh);
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory3.wfm"), file.substr(0, 400));

  // Clearing removes the file as well as the signal's data; a file left behind would bring the
  // memory back at the next start.
  ClearAllMemories();
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory2.wfm"), "");
  EXPECT_EQ(g_pSignalMgr->Signal(kMemory1 + 1)->GetAcquiredDataCount(), 0);
  EXPECT_EQ(g_pSignalMgr->Signal(kMemory1 + 1)->GetValidFlag(), 0);
  // A store from a source without data shows 41.
  UpdateActiveMessages(0);
  // Signal 3 was never given a record, so the store stops at the save and returns that code.
  EXPECT_EQ(StoreToMemory(0, 3, 0, false), kWfmSaveNoData);
  EXPECT_TRUE(Active(41));
}

TEST_F(WfmFileIoTest, TheMemoryGroupLoadsTheMemoryFilesWhenItIsBuilt) {
  Script(kChannel1, 64);
  // The file must be in place before the groups are built, because building them is what triggers
  // the load. MemoryFilePath counts from zero, so 3 matches kMemory1 + 3.
  ASSERT_EQ(SaveWaveformFile(0, kChannel1, MemoryFilePath(3), false), kWfmSaveOk);
  const std::vector<int16_t> saved = Samples(g_pSignalMgr->Signal(kChannel1));
  // The neighbours have to be installed before BuildAllControlGroups, which reaches the memory
  // files through them. They are taken out again afterwards so that groups built by later tests do
  // not use them.
  InstallFilesGroupNeighbours(MakeMemoryFilesGroupNeighbours());
  InitControlDescriptors();
  BuildAllControlGroups();
  InstallFilesGroupNeighbours(nullptr);
  EXPECT_EQ(Samples(g_pSignalMgr->Signal(kMemory1 + 3)), saved);
}

TEST_F(WfmFileIoTest, ARecordOfAnotherModeIsSavedWithThatModeSelected) {
  InitControlDescriptors();
  BuildAllControlGroups();
  const sControl* level = FindControl(2, 13);
  ASSERT_NE(level, nullptr);
  const int32_t before = GetOneOfNValue(level);
  cScopeSignal* ch = Script(kChannel1, 1000);
  // Showing 100 of the 1000 points matters: with the whole record in view the save does not force
  // a mode, as the end of this test checks.
  Show(ch, 100, 199);
  // What the save runs with, seen from inside it (the disk-space check asks while it runs).
  int32_t during = -1;
  bool forced = false;
  // The lambda holds references to this test's locals, so it must not be called once the body has
  // returned; TearDown removes it.
  plat::vfs::testhooks::SetFreeSpace([&](char, plat::vfs::FreeSpace& out) {
    during = GetOneOfNValue(level);
    forced = IsSaveModeForced(kChannel1);
    out = {};
    // Reports 16 GiB free so that the disk check passes and the save goes on to write.
    out.freeToCaller = out.total = out.totalFree = uint64_t{1} << 34;
    return true;
  });
  struct Case {
    uint32_t bits;
    int32_t range;
    const char* path;
    int32_t expectedLevel;  // -1: left as it was
  };
  // Each single bit maps to its position plus two: 16 is bit 4 and selects 6, 1 is bit 0 and
  // selects 2. With several bits the highest wins, so 24 (16 + 8) also gives 6. Range 1 or no bits
  // leaves the level alone.
  for (const Case& c : {Case{16, 0, "a", 6}, Case{8, 0, "a", 5}, Case{4, 0, "a", 4}, Case{2, 0, "a", 3},
                        Case{1, 0, "a", 2}, Case{24, 0, "a", 6}, Case{8, 1, "a", -1}, Case{0, 0, "a", -1},
                        Case{8, 0, "nowhere\\deeper\\a", 5}}) {
    ch->SetFilterFlags(c.bits, kContextCurrent);
    // Reset for each case so that a save which never reaches the disk check cannot pass on the
    // previous case's level.
    during = -1;
    const std::string path = std::string("C:\\scope\\data\\") + c.path + ".wfm";
    // The result is not asserted because the last case is meant to fail its write; what counts is
    // the level during and after the save.
    SaveWaveformFile(c.range, kChannel1, path, false);
    EXPECT_EQ(during, c.expectedLevel == -1 ? before : c.expectedLevel) << c.bits << " " << c.range;
    EXPECT_EQ(forced, c.expectedLevel != -1) << c.bits;
    // Back on every return, the failed write's included.
    EXPECT_EQ(GetOneOfNValue(level), before) << c.bits;
    EXPECT_FALSE(IsSaveModeForced(kChannel1));
  }
  // A view of the whole record needs no forcing.
  Show(ch, 0, 999);
  ch->SetFilterFlags(8, kContextCurrent);
  SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\a.wfm", false);
  EXPECT_EQ(during, before);
}

// A save of another mode changes the acquisition's processing level and back, which writes change
// bits into the channels' incoming words and windows: those are the save's own and leave with it
// (left pending, the next query of a stopped instrument took a fresh record), while a change that
// was pending before the save stays pending.
TEST_F(WfmFileIoTest, AForcedModeSaveLeavesTheChangeBitsAsItFoundThem) {
  InitControlDescriptors();
  BuildAllControlGroups();
  cScopeSignal* ch = Script(kChannel1, 1000);
  Show(ch, 100, 199);
  // Two separate bits tell the save's own changes from earlier ones. With kPending set beforehand
  // the word reads 5 inside the save and must return to 4, not to 5 or 0.
  constexpr uint32_t kSaveWrites = 1, kPending = 4;
  plat::vfs::testhooks::SetFreeSpace([&](char, plat::vfs::FreeSpace& out) {
    // The hook stands in for the writes a level change causes, adding its bit halfway through the
    // save to the incoming vertical word and to both windows.
    ch->SetVerticalChangeBits(ch->GetVerticalChangeBits(kContextIncomingCurrent) | kSaveWrites,
                              kContextIncomingCurrent);
    for (int32_t w : {kContextWindow1, kContextWindow2})
      ch->SetHorizontalChangeBits(ch->GetHorizontalChangeBits(w) | kSaveWrites, w);
    out = {};
    out.freeToCaller = out.total = out.totalFree = uint64_t{1} << 34;
    return true;
  });
  for (const uint32_t before : {0u, kPending}) {
    ch->SetVerticalChangeBits(before, kContextIncomingCurrent);
    for (int32_t w : {kContextWindow1, kContextWindow2}) ch->SetHorizontalChangeBits(before, w);
    // Filter bit 8 together with the partial view makes this a forced-mode save, the case in which
    // the words are put back.
    ch->SetFilterFlags(8, kContextCurrent);
    SaveWaveformFile(0, kChannel1, "C:\\scope\\data\\a.wfm", false);
    EXPECT_EQ(ch->GetVerticalChangeBits(kContextIncomingCurrent), before);
    for (int32_t w : {kContextWindow1, kContextWindow2})
      EXPECT_EQ(ch->GetHorizontalChangeBits(w), before) << "window " << w;
  }
}

// Fills the database's cells with a pattern; returns them.
std::vector<uint32_t> FillDatabase(cDatabaseSignal& db, uint32_t seed) {
  // The buffer holds one column more than Columns() reports: a 10 by 8 database has 11 * 8 = 88
  // cells.
  const size_t n = (static_cast<size_t>(db.Columns()) + 1) * db.Rows();
  auto* cells = reinterpret_cast<uint32_t*>(db.GetBufferMgr()->GetTypedBuffer(kMainRecord));
  for (size_t i = 0; i < n; ++i) cells[i] = static_cast<uint32_t>(i * 7 + seed);
  db.SetAcquiredDataCount(1);  // as an accumulation leaves it
  return std::vector<uint32_t>(cells, cells + n);
}

// Copies the cells out, so a snapshot stays valid when the database is later refilled, resized or
// loaded. It uses the same extra column as FillDatabase, which lets the two results be compared
// directly.
std::vector<uint32_t> DatabaseCellsOf(const cDatabaseSignal& db) {
  const size_t n = (static_cast<size_t>(db.Columns()) + 1) * db.Rows();
  const auto* cells = reinterpret_cast<const uint32_t*>(db.GetBufferMgr()->GetTypedBuffer(kMainRecord));
  return std::vector<uint32_t>(cells, cells + n);
}

TEST_F(WfmFileIoTest, TheColourGradeDatabaseRoundTripsThroughItsFile) {
  InitControlDescriptors();
  BuildAllControlGroups();
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->SetDatabaseSize(10, 8));
  const std::vector<uint32_t> saved = FillDatabase(*db, 3);
  const std::string path = "C:\\scope\\data\\grade.wfm";
  ASSERT_EQ(SaveWaveformFile(0, db->GetId(), path, false), kWfmSaveOk);
  const std::string file = root.ReadFile("drives/c/scope/data/grade.wfm");
  // 88 cells of four bytes after the first 296 bytes make 648.
  ASSERT_EQ(file.size(), 296u + 11u * 8u * 4u);
  EXPECT_EQ(file[1], 5);  // a database file

  // Loaded from any row, the file goes into the database, with the colour-grade display on.
  FillDatabase(*db, 100);
  ASSERT_EQ(LoadWaveformFile(kMemory1, path, true, 0), kWfmLoadOk);
  EXPECT_EQ(DatabaseCellsOf(*db), saved);
  EXPECT_EQ(GetControlInt(kGroupDisplay, 7), 1);

  // A changed cell fails the check word; a database of another size cannot take the file.
  struct sCase {
    const char* what;
    std::string bytes;
    int32_t columns;
  } cases[] = {
      {"a flipped cell byte", file, 10},
      {"another database size", file, 12},
      {"a truncated cell block", file.substr(0, file.size() - 4), 10},
  };
  // Byte 300 is the first byte of the second cell, so the size still fits and only the check word
  // fails.
  cases[0].bytes[300] = static_cast<char>(cases[0].bytes[300] ^ 0x40);
  for (const sCase& c : cases) {
    // The size is set before filling because it decides the cell count. With 12 columns the
    // database has 13 * 8 = 104 cells while the file brings 88, so the load must refuse.
    ASSERT_TRUE(db->SetDatabaseSize(c.columns, 8));
    const std::vector<uint32_t> before = FillDatabase(*db, 55);
    root.WriteFile("drives/c/scope/data/bad.wfm", c.bytes);
    UpdateActiveMessages(0);
    EXPECT_EQ(LoadWaveformFile(kMemory1, "C:\\scope\\data\\bad.wfm", true, 0), kWfmLoadFailed) << c.what;
    EXPECT_EQ(DatabaseCellsOf(*db), before) << c.what;
    EXPECT_TRUE(Active(41)) << c.what;
  }
}

}  // namespace wfm_file_io_test
