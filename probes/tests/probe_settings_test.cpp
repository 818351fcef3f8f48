/*
 * Exercises the probe records and the files that keep them: the gain, offset and skew accessors,
 * head list compaction, and saving, restoring and refusing stored records. Records and instrument
 * information are global, so a test has to set the state it relies on. Several file tests write
 * raw images, then call RestoreFromPowerOff or LoadProbeConfig and compare the current record.
 * Saving to the power-off file is refused until EndStartupDetection, which is why that call
 * follows DetectAll in tests that save.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "probes/tests/probe_bench.h"
#include "testing/temp_root.h"

using probe_test::ManagerBench;
using sim::eSimProbe;

namespace probe_settings_test {

// Base for the tests that touch files. The folder has to exist before a file in it can be opened
// for writing, so SetUp creates it.
class ProbeRecordsTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\probes")); }
  // One test forces a model on the global instrument information; undoing it here also covers a
  // test that stops at a failed ASSERT.
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }

  // The raw image of the record as a string: comparing it covers every field, unused entries and
  // zero bytes included.
  static std::string Bytes(const sProbeSettings& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // A failed ASSERT ends this helper and not the calling test. An empty string leaves a file of
  // zero length.
  static void WriteHostFile(const std::string& path, const std::string& bytes) {
    plat::crt::File f;
    ASSERT_TRUE(f.Open(path, "wb"));
    f.Write(bytes.data(), 1, bytes.size());
    f.Close();
  }
  static std::string FileOf(const sProbeSettings& r, uint32_t version = kProbeFileVersion) {
    sProbeFile file;
    BuildProbeFile(&file, r);
    if (version != kProbeFileVersion) {
      // The checksum covers the version, so it is formed again; otherwise the file would be
      // refused for its checksum and the version check would go untested.
      file.version = version;
      file.checksum = 0x0001;
      SetBlockChecksumFor(&file);
    }
    return std::string(reinterpret_cast<const char*>(&file), sizeof file);
  }
  static void SetBlockChecksumFor(sProbeFile* file);

  // A calibrated record with a few values of its own.
  static sProbeSettings Calibrated() {
    sProbeSettings r = ProbeDefaultRecord();
    r.attenRatio = 10.0f;
    // Differs from the 0.1 that ratio 10 gives by default, so a lost calibration shows.
    r.calGain = 0.098f;
    r.attenStatus = kCalStatusDone;
    r.attenInUse = kUseCalibrated;
    r.calSkew = 1.5e-9f;
    r.skewStatus = kCalStatusDone;
    r.skewInUse = kUseCalibrated;
    r.extScaling = 1;
    r.extRatio = 2.0f;
    r.extOffset = 0.25f;
    // Entry 4 is not put in use; its label shows that unused entries survive storage too.
    std::snprintf(r.heads[4].label, sizeof r.heads[4].label, "Kept");
    return r;
  }
};

void ProbeRecordsTest::SetBlockChecksumFor(sProbeFile* file) {
  SetBlockChecksum(file, &file->checksum, sizeof *file);
}

TEST(ProbeRecords, AccessorsFollowTheSelectionsOfTheRecord) {
  ManagerBench m;
  struct Case {
    const char* what;
    // setup edits a default record, accessor then reads input 0, so a case shows just the fields
    // that matter to it.
    std::function<void(sProbeSettings&)> setup;
    std::function<float()> accessor;
    float expected;
  };
  const Case cases[] = {
      {"ratio 0 counts as 1", [](sProbeSettings& r) { r.attenRatio = 0; },
       [] { return GetDefaultProbeGain(0); }, 1.0f},
      {"default gain of a 10:1 ratio", [](sProbeSettings& r) { r.attenRatio = 10; },
       [] { return GetDefaultProbeGain(0); }, 0.1f},
      {"attenuation in force", [](sProbeSettings& r) { r.attenRatio = 10; },
       [] { return GetProbeGain(0); }, 10.0f},
      {"a calibrated product of 0 yields 1",
       [](sProbeSettings& r) {
         // Valid by status, but a gain of 0 has no usable reciprocal; the accessor answers 1
         // instead.
         r.calGain = 0;
         r.attenStatus = kCalStatusDone;
       },
       [] { return GetCalibratedProbeGain(0); }, 1.0f},
      {"control 11 at 1 ignores a valid calibration",
       [](sProbeSettings& r) {
         // The calibration is valid, yet attenInUse asks for the default: 1/10 = 0.1 and not 0.2.
         r.attenRatio = 10;
         r.calGain = 0.2f;
         r.attenStatus = kCalStatusDone;
         r.attenInUse = kUseDefault;
       },
       [] { return GetEffectiveProbeGain(0); }, 0.1f},
      {"control 11 at 2 takes the calibration",
       [](sProbeSettings& r) {
         // An accepted status counts as valid just like a finished one.
         r.attenRatio = 10;
         r.calGain = 0.2f;
         r.attenStatus = kCalStatusAccepted;
         r.attenInUse = kUseCalibrated;
       },
       [] { return GetEffectiveProbeGain(0); }, 0.2f},
      {"control 11 at 2 with status 1 falls back to the default",
       [](sProbeSettings& r) {
         // attenStatus keeps its default, so there is no calibration to take and 1/10 is the
         // answer.
         r.attenRatio = 10;
         r.calGain = 0.2f;
         r.attenInUse = kUseCalibrated;
       },
       [] { return GetEffectiveProbeGain(0); }, 0.1f},
      {"the selected head entry supplies the calibrated gain",
       [](sProbeSettings& r) {
         // Record and entry 3 both hold a finished calibration, so the result 0.3 proves that the
         // entry wins over the record's 0.7.
         r.headInUse = 1;
         r.selectedHead = 3;
         r.heads[3].type = 0;
         r.heads[3].calGain = 0.3f;
         r.heads[3].attenStatus = kCalStatusDone;
         r.calGain = 0.7f;
         r.attenStatus = kCalStatusDone;
       },
       [] { return GetCalibratedProbeGain(0); }, 0.3f},
      {"a selection of 10 or more is the record's own",
       [](sProbeSettings& r) {
         // 10 names no head entry, so the record's own gain is used; the 0.3 in entry 3 is a
         // decoy.
         r.headInUse = 1;
         r.selectedHead = 10;
         r.heads[3].calGain = 0.3f;
         r.calGain = 0.7f;
         r.attenStatus = kCalStatusDone;
       },
       [] { return GetCalibratedProbeGain(0); }, 0.7f},
      {"head entry offset control",
       [](sProbeSettings& r) {
         r.headInUse = 1;
         r.selectedHead = 3;
         r.heads[3].defaultOffsetGain = 0.4f;
       },
       [] { return GetProbeOffsetDacGain(0); }, 0.4f},
      {"external scaling factor", [](sProbeSettings& r) { r.extScaling = 1, r.extRatio = 4; },
       [] { return GetProbeCalAttenFactor(0); }, 0.25f},
      {"external scaling off", [](sProbeSettings& r) { r.extScaling = 0, r.extRatio = 4; },
       [] { return GetProbeCalAttenFactor(0); }, 1.0f},
      {"external offset", [](sProbeSettings& r) { r.extScaling = 1, r.extOffset = 0.5f; },
       [] { return GetProbeCalOffset(0); }, 0.5f},
      {"skew: default in use", [](sProbeSettings& r) { r.defaultSkew = 2e-9f, r.calSkew = 3e-9f; },
       [] { return GetProbeSkew(0); }, 2e-9f},
      {"skew: calibrated in use",
       [](sProbeSettings& r) {
         r.defaultSkew = 2e-9f;
         r.calSkew = 3e-9f;
         r.skewStatus = kCalStatusDone;
         r.skewInUse = kUseCalibrated;
       },
       [] { return GetProbeSkew(0); }, 3e-9f},
      {"skew: none in use", [](sProbeSettings& r) { r.defaultSkew = 2e-9f, r.skewInUse = 0; },
       [] { return GetProbeSkew(0); }, 0.0f},
      {"no hardware attenuation without a probe gain",
       [](sProbeSettings& r) { r.attenRatio = 10; },
       [] { return GetProbeHardwareAttenuation(0); }, 1.0f},
  };
  for (const Case& c : cases) {
    // A fresh record per case keeps the fields set by one case out of the next.
    sProbeSettings r = ProbeDefaultRecord();
    c.setup(r);
    ProbeCurrentRecord(0) = r;
    EXPECT_FLOAT_EQ(c.accessor(), c.expected) << c.what;
  }
}

TEST(ProbeRecords, CompactingTheHeadListKeepsOrderAndContents) {
  // The records outlive a test, so they are cleared before and after.
  ClearProbeRecords();
  sProbeSettings& r = ProbeCurrentRecord(1);
  r = ProbeDefaultRecord();
  const int32_t used[] = {0, 2, 4};
  for (int32_t i : used) {
    r.heads[i].type = i + 1;
    r.heads[i].calGain = 0.1f * (i + 1);
    std::snprintf(r.heads[i].label, sizeof r.heads[i].label, "H%d", i);
  }
  // Copies, because compaction moves the entries that r refers to. Entries 0, 2 and 4 must end up
  // at 0, 1 and 2, whole.
  const sProbeHeadRecord a = r.heads[0], b = r.heads[2], c = r.heads[4];
  r.selectedHead = 2;
  CompactHeadRecords(1);
  EXPECT_EQ(0, std::memcmp(&r.heads[0], &a, sizeof a));
  EXPECT_EQ(0, std::memcmp(&r.heads[1], &b, sizeof b));
  EXPECT_EQ(0, std::memcmp(&r.heads[2], &c, sizeof c));
  for (int32_t i = 3; i < kProbeHeadEntries; ++i) EXPECT_EQ(r.heads[i].type, -1) << i;
  // The selection is an index and stays as it was: 2 now stands for the entry labelled H4.
  EXPECT_EQ(r.selectedHead, 2u);
  ClearProbeRecords();
}

TEST_F(ProbeRecordsTest, PowerOffAndConfigurationFilesRoundTripByteForByte) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kTenToOne);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  m.manager->EndStartupDetection();
  sProbeSettings r = Calibrated();
  r.type = 6;
  ProbeCurrentRecord(0) = r;
  ASSERT_EQ(SaveProbeRecord(0), 1);
  ASSERT_EQ(SaveProbeConfig(0), 1);

  // Both copies are overwritten, so the values compared below can come from the file alone.
  ProbeCurrentRecord(0) = ProbeDefaultRecord();
  ProbeShadowRecord(0) = ProbeDefaultRecord();
  EXPECT_EQ(RestoreFromPowerOff(0), 1);
  EXPECT_EQ(Bytes(ProbeCurrentRecord(0)), Bytes(r));

  ProbeCurrentRecord(0) = ProbeDefaultRecord();
  ProbeShadowRecord(0) = ProbeDefaultRecord();
  EXPECT_EQ(LoadProbeConfig(0), 1);
  EXPECT_EQ(Bytes(ProbeCurrentRecord(0)), Bytes(r));
  // The name is made of Chan1 for input 0, then the probe name with 10:1 turned into 10_1.
  std::string path;
  ASSERT_EQ(m.files.GetConfigPath(0, &path), 1);
  // A file name holds no ':'.
  EXPECT_EQ(path, "C:\\scope\\probes\\Chan110_1 50 Ohm Probe_std.prbcfg");
}

TEST_F(ProbeRecordsTest, InvalidFilesAreRefusedAndTheRecordKept) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kTenToOne);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  m.manager->EndStartupDetection();
  sProbeSettings r = Calibrated();
  r.type = 6;
  const std::string good = FileOf(r);
  std::string changed = good;
  // Size and version stay right, which leaves the checksum to catch the change.
  changed[500] = static_cast<char>(changed[500] + 1);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t restore;  // RestoreFromPowerOff's result
  };
  // A valid file has 980 bytes, so one more and one less are both refused. An empty power-off file
  // counts as nothing stored and returns 1, while the configuration load returns 0 for it too.
  const Case cases[] = {
      {"version 2", FileOf(r, 2), 0},
      {"one byte changed", changed, 0},
      {"981 bytes", good + std::string(1, '\0'), 0},
      {"979 bytes", good.substr(0, 979), 0},
      {"far too long", good + std::string(20000, 'x'), 0},
      {"empty", std::string(), 1},
  };
  for (const Case& c : cases) {
    WriteHostFile(cProbeLumetrumFileIF::PowerOffPath(0), c.bytes);
    std::string config;
    ASSERT_EQ(m.files.GetConfigPath(0, &config), 1);
    WriteHostFile(config, c.bytes);
    ProbeCurrentRecord(0) = ProbeDefaultRecord();
    ProbeShadowRecord(0) = ProbeDefaultRecord();
    EXPECT_EQ(RestoreFromPowerOff(0), c.restore) << c.what;
    EXPECT_EQ(LoadProbeConfig(0), 0) << c.what;
    EXPECT_FALSE(PowerOffHoldsUserProbe(0)) << c.what;
    EXPECT_EQ(Bytes(ProbeCurrentRecord(0)), Bytes(ProbeDefaultRecord())) << c.what;
  }
  // A missing file reads as nothing at all.
  plat::vfs::DeleteFile(cProbeLumetrumFileIF::PowerOffPath(0));
  // Same answer as for the empty file: nothing stored is no failure.
  EXPECT_EQ(RestoreFromPowerOff(0), 1);
  EXPECT_FALSE(m.files.LastProblem().empty());
}

TEST_F(ProbeRecordsTest, ASmartProbeWithAnotherSerialGetsOnlyItsScalingBack) {
  ManagerBench m;
  m.Plug(2, eSimProbe::kSmart);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  m.manager->EndStartupDetection();
  sProbeSettings stored = Calibrated();
  stored.type = kProbeSmart;
  std::snprintf(stored.model, sizeof stored.model, "7354A");
  std::snprintf(stored.serial, sizeof stored.serial, "ANOTHER");
  // The word that recognises the probe with its model and serial, as its own record keeps it.
  stored.descriptorWord = ProbeCurrentRecord(2).descriptorWord;
  WriteHostFile(cProbeLumetrumFileIF::PowerOffPath(2), FileOf(stored));
  // A copy, since the restore changes the record in place.
  const sProbeSettings before = ProbeCurrentRecord(2);
  EXPECT_EQ(RestoreFromPowerOff(2), 1);
  const sProbeSettings& now = ProbeCurrentRecord(2);
  EXPECT_EQ(now.attenStatus, before.attenStatus);
  EXPECT_FLOAT_EQ(now.calGain, before.calGain);
  EXPECT_EQ(now.extScaling, 1u);
  EXPECT_FLOAT_EQ(now.extRatio, 2.0f);
  EXPECT_FLOAT_EQ(now.extOffset, 0.25f);

  // The same probe gets its whole record back.
  std::snprintf(stored.serial, sizeof stored.serial, "SIM0001");
  WriteHostFile(cProbeLumetrumFileIF::PowerOffPath(2), FileOf(stored));
  EXPECT_EQ(RestoreFromPowerOff(2), 1);
  EXPECT_EQ(ProbeCurrentRecord(2).attenStatus, kCalStatusDone);
}

TEST_F(ProbeRecordsTest, AStoredUserProbeComesBackWithoutAProbeAttached) {
  ManagerBench m;
  sProbeSettings stored = Calibrated();
  stored.type = kProbeUser;
  // Written before DetectAll, because start-up detection itself brings the stored user probe back.
  WriteHostFile(cProbeLumetrumFileIF::PowerOffPath(1), FileOf(stored));
  EXPECT_TRUE(PowerOffHoldsUserProbe(1));
  ASSERT_EQ(m.manager->DetectAll(), 1);
  EXPECT_EQ(m.manager->GetProbe(1)->GetType(), kProbeUser);
  // Without the start-up's detection, the restore turns the input into a user-defined probe.
  m.manager->SetProbeType(1, kProbeNone);
  EXPECT_EQ(RestoreFromPowerOff(1), 1);
  EXPECT_EQ(m.manager->GetProbe(1)->GetType(), kProbeUser);
  EXPECT_EQ(ProbeCurrentRecord(1).type, static_cast<uint32_t>(kProbeUser));
  EXPECT_FLOAT_EQ(ProbeCurrentRecord(1).extRatio, 2.0f);
}

TEST_F(ProbeRecordsTest, StartUpDetectionHoldsBackThePowerOffFiles) {
  ManagerBench m;
  ASSERT_EQ(m.manager->DetectAll(), 1);
  // Refused while start-up detection lasts, so records set up by it do not replace the stored
  // file.
  EXPECT_EQ(SaveProbeRecord(0), 0);
  m.manager->EndStartupDetection();
  EXPECT_EQ(SaveProbeRecord(0), 1);
}

TEST_F(ProbeRecordsTest, AllPowerOffFilesAreWrittenWhateverTheChannelCount) {
  // Model 5 has two analog channels, fewer than the four probe inputs with files.
  g_InstrumentInfo.SetForcedModelId(5);
  g_InstrumentInfo.SelectModel();
  ASSERT_EQ(g_InstrumentInfo.GetAnalogChannelCount(), 2);
  cProbeLumetrumFileIF files;
  sProbeFile file;
  BuildProbeFile(&file, ProbeDefaultRecord());
  const void* data[kProbeInputs] = {&file, &file, &file, &file};
  EXPECT_EQ(files.WriteAllPowerOff(data, kProbeFileBytes), 1);
  for (int32_t n = 0; n < kProbeInputs; ++n)
    EXPECT_TRUE(plat::vfs::Exists(cProbeLumetrumFileIF::PowerOffPath(n))) << n;
  // With the fourth file gone, a read that went past the two channels would meet a missing file.
  plat::vfs::DeleteFile(cProbeLumetrumFileIF::PowerOffPath(3));
  sProbeFile buffers[kProbeInputs];
  void* out[kProbeInputs] = {&buffers[0], &buffers[1], &buffers[2], &buffers[3]};
  EXPECT_EQ(files.ReadAllPowerOff(out, kProbeFileBytes), 1);  // only the two channels are read
}

TEST_F(ProbeRecordsTest, AProbeNameThatWouldLeaveTheFolderStaysInIt) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kSmart);
  // The serial holds path separators. They must come out as underscores: the dots that remain are
  // then part of a file name and no longer climb to a parent folder.
  m.bench.model.SetSmartMemory(0, sim::BuildSmartProbeMemory("..\\..\\x"));
  ASSERT_EQ(m.manager->DetectAll(), 1);
  ASSERT_EQ(m.manager->GetProbe(0)->GetType(), kProbeSmart);
  m.manager->EndStartupDetection();
  std::string path;
  ASSERT_EQ(m.files.GetConfigPath(0, &path), 1);
  EXPECT_EQ(path, "C:\\scope\\probes\\Chan1Corvane Technologies7354A.._.._x001.prbcfg");
  EXPECT_EQ(SaveProbeConfig(0), 1);
  EXPECT_TRUE(plat::vfs::Exists(path));
}

// The simulated smart probe as another model (the image's byte sum kept at 0).
std::array<uint8_t, 256> SmartModel(const char* model) {
  auto m = sim::BuildSmartProbeMemory();
  // 17 bytes are cleared and at most 16 written, so the name keeps a closing zero even at full
  // length.
  std::memset(&m[0x95], 0, 17);
  std::strncpy(reinterpret_cast<char*>(&m[0x95]), model, 16);
  // Byte 0x06 balances the sum and must not count with its old value.
  m[0x06] = 0;
  uint32_t sum = 0;
  for (int32_t i = 0; i < 0xE0; ++i) sum += m[i];
  // A low byte of 0x30 needs 0xD0 to reach 0x100; a low byte of 0 gives 0x100, which the cast
  // turns into 0.
  m[0x06] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  return m;
}

TEST_F(ProbeRecordsTest, AStoredHeadConfigurationIsKeptInTheHeadList) {
  ManagerBench m;
  m.Plug(0, eSimProbe::kSmart);
  // The image has to be in place before DetectAll reads it.
  m.bench.model.SetSmartMemory(0, SmartModel("7330A"));
  ASSERT_EQ(m.manager->DetectAll(), 1);
  cProbe* amp = m.manager->GetProbe(0);
  ASSERT_EQ(amp->GetHeadCount(), 8);
  ASSERT_EQ(amp->GetDefaultHead(), 1);

  struct Case {
    const char* what;
    uint32_t headInUse;
    uint32_t headType;
    uint32_t status;  // both calibration statuses of the record
    int32_t copiedTo;  // -1: nothing copied
    uint32_t selected;
  };
  // The record's own calibration belongs to head headType. Calibrated, it moves to entry 0,
  // labelled Copied, and the selection follows if no head was in use; otherwise 5 stays. The
  // uncalibrated default head 1 leaves nothing to copy, so the list stays empty.
  const Case cases[] = {
      {"no head in use: the first empty entry, selected", 0, 3, kCalStatusDone, 0, 0},
      {"head in use, calibrated: the first empty entry", 1, 3, kCalStatusDone, 0, 5},
      {"head in use, uncalibrated default head: nothing", 1, 1, kCalStatusNone, -1, 5},
  };
  for (const Case& c : cases) {
    sProbeSettings r = ProbeDefaultRecord();
    r.type = kProbeSmart;
    r.headInUse = c.headInUse;
    r.selectedHead = 5;
    r.headType = c.headType;
    r.attenStatus = r.skewStatus = c.status;
    r.calGain = 0.25f;
    ASSERT_EQ(ApplyProbeRecord(r, 0), 1) << c.what;
    const sProbeSettings& now = ProbeCurrentRecord(0);
    EXPECT_EQ(now.headType, 0u) << c.what;
    // Where a calibration was copied it now lives in the head entry, so the record's own status is
    // cleared.
    EXPECT_EQ(now.attenStatus, kCalStatusNone) << c.what;
    EXPECT_EQ(now.headInUse, 1u) << c.what;  // the probe has heads
    EXPECT_EQ(now.selectedHead, c.selected) << c.what;
    if (c.copiedTo < 0) {
      for (const sProbeHeadRecord& h : now.heads) EXPECT_EQ(h.type, -1) << c.what;
      continue;
    }
    const sProbeHeadRecord& e = now.heads[c.copiedTo];
    EXPECT_STREQ(e.label, "Copied") << c.what;
    EXPECT_EQ(e.type, static_cast<int32_t>(c.headType)) << c.what;
    EXPECT_FLOAT_EQ(e.calGain, 0.25f) << c.what;
    EXPECT_EQ(e.attenStatus, c.status) << c.what;
    // The gain comes from the probe's own head, unlike calGain, which is the stored value.
    EXPECT_FLOAT_EQ(e.gain, amp->GetHead(static_cast<int32_t>(c.headType))->GetGain()) << c.what;
  }
}

TEST_F(ProbeRecordsTest, ResettingTheCalibrationRecordsDropsAUserProbe) {
  ManagerBench m;
  ASSERT_EQ(m.manager->DetectAll(), 1);
  m.manager->EndStartupDetection();
  ASSERT_EQ(m.manager->ToggleUserProbe(2), 1);
  ProbeCurrentRecord(2).calGain = 0.5f;
  ProbeCurrentRecord(2).attenStatus = kCalStatusDone;
  ResetProbeCalRecords();
  EXPECT_EQ(m.manager->GetProbe(2)->GetType(), kProbeNone);
  EXPECT_FALSE(IsUserProbeRecord(2));
  EXPECT_EQ(ProbeCurrentRecord(2).attenStatus, kCalStatusNone);
  EXPECT_FLOAT_EQ(ProbeCurrentRecord(2).calGain, 1.0f);
  // The power-off file holds the default record.
  sProbeFile file{};
  // ReadPowerOff returns the number of bytes; the reset must have written a complete file, not
  // removed it.
  ASSERT_EQ(m.files.ReadPowerOff(2, &file, kProbeFileBytes), kProbeFileBytes);
  EXPECT_TRUE(IsValidProbeFile(file));
  EXPECT_EQ(Bytes(file.record), Bytes(ProbeDefaultRecord()));
  EXPECT_FALSE(PowerOffHoldsUserProbe(2));
}

}  // namespace probe_settings_test
