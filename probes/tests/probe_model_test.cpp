/*
 * Tests probe objects and the decoding of a smart probe's memory without a manager. Objects come
 * straight from CreateProbeObject, and the tests check their type, names, defaults and calibration
 * results. The memory images are built here byte by byte: Format1 lays out the fields, Balanced
 * sets length and checksum, and Decode passes the result to the decoder. An image changed after
 * Balanced has to be balanced again unless the wrong sum is the point of the case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "probes/probe.h"
#include "probes/probe_cal.h"
#include "probes/probe_settings.h"
#include "probes/probe_tables.h"
#include "probes/smart_probe_image.h"
#include "sim/probe_interface_model.h"

namespace probe_model_test {

// Takes the image by value and returns the finished copy, so the caller's array is untouched. The
// length must not exceed the 256 bytes of the array.
std::array<uint8_t, 256> Balanced(std::array<uint8_t, 256> m, int32_t length) {
  m[0] = static_cast<uint8_t>(length >> 8);
  m[1] = static_cast<uint8_t>(length);
  // The checksum byte lies inside the summed range, so it has to be zero before the sum is taken.
  m[0x06] = 0;
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += m[i];
  // Makes the low byte of the whole sum zero. If the other bytes add up to 0x1234, the byte
  // becomes 0x100 - 0x34 = 0xCC, and if their low byte is already zero, the cast turns 0x100 into
  // 0.
  m[0x06] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  return m;
}

void PutFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  // Stores the most significant byte first whatever the host's byte order: 10.0f becomes 41 20 00
  // 00.
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}

// A format-1 image with its strings at S: behind the fixed fields in a long image, or over them
// in the shortest.
std::array<uint8_t, 256> Format1(const char* model, float attenuation, float dynamic,
                                 int32_t length = 0xC0, int32_t s = 0x60) {
  std::array<uint8_t, 256> m{};
  m[0x07] = 1;
  // The byte at 0x05 tells the decoder where the strings begin. Vendor, model and serial follow at
  // offsets 0, 25 and 42 from there.
  m[0x05] = static_cast<uint8_t>(s);
  std::strncpy(reinterpret_cast<char*>(&m[s]), "Corvane", 24);
  std::strncpy(reinterpret_cast<char*>(&m[s + 25]), model, 16);
  std::strncpy(reinterpret_cast<char*>(&m[s + 42]), "S1", 18);
  // The numbers are written after the strings. With the strings at 0x10 the model begins at 0x29,
  // so this one overwrites its first bytes, and such an image serves only to test whether the
  // length is accepted.
  PutFloat(&m[0x28], dynamic);
  PutFloat(&m[0x3C], attenuation);
  return Balanced(m, length);
}

struct sDecoded {
  bool ok;
  sSmartProbeBlocks blocks;
  std::string error;
};
sDecoded Decode(const std::array<uint8_t, 256>& m) {
  uint8_t memory[kSmartMemoryBytes];
  std::memcpy(memory, m.data(), sizeof memory);
  // The length is read from the image itself, high byte first, so 00 C0 gives 192. It is passed on
  // unlimited, which lets the decoder refuse a length of 256 itself.
  const int32_t length = memory[0] << 8 | memory[1];
  // What was not read stays zero: the decoder gets nothing past the image.
  for (size_t i = static_cast<size_t>(std::min<int32_t>(length, 256)); i < sizeof memory; ++i)
    memory[i] = 0;
  sDecoded d{};
  const char* why = nullptr;
  d.ok = DecodeSmartProbeImage(memory, length, &d.blocks, &why);
  // The reason stays null when the decoder gives none, and a string must not be built from a null
  // pointer.
  d.error = why ? why : "";
  return d;
}

TEST(ProbeModel, TypeIdsMakeTheirClassesAndReservedIdsReportUnknown) {
  struct Case {
    int32_t id;
    bool made;
    int32_t type;
  };
  // Ids 27 and 42 still make an object, but it reports type 2. Id 43, negative ids and 1000 make
  // none, so the result has to be checked for null before use.
  const Case cases[] = {{0, true, 0},   {1, true, 1},   {2, true, 2},   {5, true, 5},
                        {20, true, 20}, {26, true, 26}, {27, true, 2},  {42, true, 2},
                        {43, false, 0}, {-1, false, 0}, {1000, false, 0}};
  for (const Case& c : cases) {
    auto p = CreateProbeObject(0, c.id, nullptr);
    ASSERT_EQ(p != nullptr, c.made) << c.id;
    if (p) {
      EXPECT_EQ(p->GetType(), c.type) << c.id;
    }
  }
}

TEST(ProbeModel, ATenToOnePassiveProbeNamesItselfAndItsFile) {
  auto p = CreateProbeObject(0, 5, nullptr);
  ASSERT_EQ(p->Identify(), 1);
  EXPECT_STREQ(p->GetModelName(), "10:1 1M Ohm Probe");
  EXPECT_FLOAT_EQ(p->GetGain(), 0.1f);
  char name[kProbeFileNameSize];
  EXPECT_GT(p->GetFileName(name), 0);
  // The name joins Chan, the channel counted from 1, the model name and _std without separators,
  // so Chan1 and 10:1 run together. The calibration log uses the same name.
  EXPECT_STREQ(name, "Chan110:1 1M Ohm Probe_std");
  EXPECT_EQ(p->GetCal()->GetLogName(), "Chan110:1 1M Ohm Probe_std");
  // The unknown probe has no file name.
  auto none = CreateProbeObject(0, 0, nullptr);
  // A return of 0 means that no name was made.
  EXPECT_EQ(none->GetFileName(name), 0);
}

TEST(ProbeModel, UniqueProbesCarryTheirBuiltInDescription) {
  auto p = CreateProbeObject(2, kProbe7353A, nullptr);
  ASSERT_EQ(p->Identify(), 1);
  EXPECT_STREQ(p->GetModelName(), "7353A");
  EXPECT_EQ(p->GetAdapterCount(), 4);
  ASSERT_EQ(p->GetCtrlGrpCount(), 1);
  EXPECT_NE(p->FindCtrlGrp(kGrpCoupling), nullptr);
  char name[kProbeFileNameSize];
  p->GetFileName(name);
  // For this probe the file name is made of channel, vendor and model, without the _std ending.
  // Input 2 appears as Chan3.
  EXPECT_STREQ(name, "Chan3Corvane Technologies7353A");
  // The telecom adapters have a calibration of their own.
  EXPECT_EQ(CreateProbeObject(0, kProbeQ4821A, nullptr)->HasGenericCal(), 0);
  EXPECT_EQ(p->HasGenericCal(), 1);
}

TEST(ProbeModel, ModelNameFallsBackToTheTypeNameOrUnknown) {
  auto coded = CreateProbeObject(0, 3, nullptr);
  // Works without a call to Identify, since the name comes from the type id.
  EXPECT_STREQ(coded->GetModelName(), "1:1 1M Ohm Probe");
  auto smart = CreateProbeObject(0, kProbeSmart, nullptr);
  sProbeTextBlock empty{};
  smart->SetTextBlock(&empty);
  // The two fallbacks differ in one capital: a smart probe with an empty model text gives "Unknown
  // probe", while a reserved id gives "Unknown Probe".
  EXPECT_STREQ(smart->GetModelName(), "Unknown probe");
  EXPECT_STREQ(CreateProbeObject(0, 30, nullptr)->GetModelName(), "Unknown Probe");
}

TEST(ProbeModel, AbsentBlocksAnswerTheirDefaults) {
  ClearProbeRecords();
  // Identify is not called and no block is set, so each answer below is the default for a missing
  // block. Callers therefore get usable values, such as a range of -2.5 to 2.5, instead of having
  // to check for blocks.
  auto p = CreateProbeObject(0, kProbeSmart, nullptr);
  const sProbeRange r = p->GetDynamicRange();
  EXPECT_FLOAT_EQ(r.min, -2.5f);
  EXPECT_FLOAT_EQ(r.max, 2.5f);
  EXPECT_FLOAT_EQ(r.resolution, 0.0f);
  EXPECT_EQ(p->GetRequiredImpedance(), 4);
  EXPECT_EQ(p->GetRequiredCoupling(), 8);
  EXPECT_EQ(p->GetModeCode(), 8);
  EXPECT_EQ(p->IsOffsetGainCalAllowed(), 1);
  EXPECT_STREQ(p->GetSerial(), "");
  EXPECT_FALSE(p->FixesImpedance());
}

TEST(SmartProbeImage, LengthFormatAndSumDecideWhetherAnImageIsTaken) {
  struct Case {
    const char* what;
    std::array<uint8_t, 256> image;
    bool ok;
  };
  auto spoiled = sim::BuildSmartProbeMemory();
  // One bit is flipped and the sum is left as it was, so the checksum alone has to catch it.
  spoiled[0x20] ^= 0x01;
  auto unusable = Format1("7354A", 10, 1);
  unusable[0x07] = 0x81;
  // Balanced again, so that the format byte is the only thing left to refuse. Format 3 is treated
  // the same way.
  unusable = Balanced(unusable, 0xC0);
  auto format3 = Format1("7354A", 10, 1);
  format3[0x07] = 3;
  format3 = Balanced(format3, 0xC0);
  // The image is built with its strings at 0x10 and only then pointed to 0x30. The serial begins
  // 42 bytes further on, at 90, so length and sum are right and only the string position is not.
  auto stringsOutside = Format1("7354A", 10, 1, 80, 0x10);
  stringsOutside[0x05] = 0x30;  // the serial would start at 0x5A, past the 80-byte image
  stringsOutside = Balanced(stringsOutside, 80);
  const Case cases[] = {
      {"format 2 as the simulated probe has it", sim::BuildSmartProbeMemory(), true},
      {"length 80", Format1("7354A", 10, 1, 80, 0x10), true},
      {"length 79", Format1("7354A", 10, 1, 79, 0x10), false},
      {"length 255", Format1("7354A", 10, 1, 255), true},
      {"length 256", Format1("7354A", 10, 1, 256), false},
      {"a byte changed", spoiled, false},
      {"format byte 0x81", unusable, false},
      {"format 3", format3, false},
      {"strings past the image", stringsOutside, false},
  };
  for (const Case& c : cases) {
    const sDecoded d = Decode(c.image);
    EXPECT_EQ(d.ok, c.ok) << c.what << ": " << d.error;
    // A refused image has to come with a reason.
    if (!c.ok) {
      EXPECT_FALSE(d.error.empty()) << c.what;
    }
  }
}

TEST(SmartProbeImage, Format1GainAndHalvedDynamicRange) {
  // An attenuation of 0 gives a gain of 1 instead of a division by zero, and 10 gives 0.1. The
  // dynamic range of 2 is taken over in full for this model.
  const sDecoded zero = Decode(Format1("7354A", 0, 2));
  ASSERT_TRUE(zero.ok) << zero.error;
  EXPECT_FLOAT_EQ(zero.blocks.gain.gain, 1.0f);
  EXPECT_FLOAT_EQ(zero.blocks.cap.ranges[kRangeDynamic].max, 2.0f);
  EXPECT_EQ(zero.blocks.cap.modeFlagA, 1);
  const sDecoded ten = Decode(Format1("7354A", 10, 2));
  EXPECT_FLOAT_EQ(ten.blocks.gain.gain, 0.1f);
  // These three models get half the stored value on each side, so 2 becomes -1 to 1. The model
  // text alone makes the difference, as the images are otherwise alike.
  for (const char* halved : {"7356A", "7357A", "7358A"}) {
    const sDecoded d = Decode(Format1(halved, 10, 2));
    ASSERT_TRUE(d.ok) << halved;
    EXPECT_FLOAT_EQ(d.blocks.cap.ranges[kRangeDynamic].max, 1.0f) << halved;
    EXPECT_FLOAT_EQ(d.blocks.cap.ranges[kRangeDynamic].min, -1.0f) << halved;
    EXPECT_EQ(d.blocks.cap.modeFlagB, 1) << halved;
  }
}

TEST(SmartProbeImage, StringsWithoutTerminatorAreCutToTheirFields) {
  auto m = sim::BuildSmartProbeMemory();
  for (int32_t i = 0x7C; i < 0xE0; ++i) m[i] = 'X';  // vendor to serial without a terminator
  // The overwritten strings change the sum, so the image is balanced again at its length of 0xE0.
  // Otherwise it would be refused before the strings were read.
  const sDecoded d = Decode(Balanced(m, 0xE0));
  ASSERT_TRUE(d.ok) << d.error;
  // Each text fills its field up to the last byte, which holds the terminator.
  EXPECT_EQ(std::strlen(d.blocks.text.vendor), sizeof d.blocks.text.vendor - 1);
  EXPECT_EQ(std::strlen(d.blocks.text.model), sizeof d.blocks.text.model - 1);
  EXPECT_EQ(std::strlen(d.blocks.text.serial), sizeof d.blocks.text.serial - 1);
}

TEST(SmartProbeImage, TheSimulatedProbeDecodesAsThe7354A) {
  const sDecoded d = Decode(sim::BuildSmartProbeMemory("AB12"));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_STREQ(d.blocks.text.model, "7354A");
  EXPECT_STREQ(d.blocks.text.serial, "AB12");
  EXPECT_EQ(d.blocks.input.impedance, 0);
  EXPECT_EQ(d.blocks.input.coupling, 1);
  EXPECT_FLOAT_EQ(d.blocks.gain.gain, 0.1f);
  EXPECT_EQ(SmartProbeModelIndex(d.blocks.text.model), 0);
}

// A calibration that answers a gain as if measured.
class ScriptedCal : public cProbeCal {
 public:
  ScriptedCal(float measured, bool accept) : cProbeCal(0, nullptr), measured_(measured), accept_(accept) {}
  // Returns success with the scripted gain, so the only open question is how the probe judges that
  // value.
  int32_t CalibrateGain(const sProbeRange&, float, int32_t, float* gain) override {
    *gain = measured_;
    return 0;
  }
  bool AcceptOutsideLimits(float, float) override {
    // Counts the questions, so a test can tell a value that passed by itself from one the user
    // accepted.
    ++asked;
    return accept_;
  }
  int32_t asked = 0;

 private:
  float measured_;
  bool accept_;
};

TEST(ProbeModel, AttenuationResultsWithinTenPercentPassAndOthersAskTheUser) {
  ClearProbeRecords();
  ProbeCurrentRecord(0) = ProbeDefaultRecord();
  ProbeCurrentRecord(0).attenRatio = 10.0f;  // nominal gain 0.1
  // Read after the ratio is set, because the nominal gain follows from it: 10:1 gives 0.1.
  const float nominal = GetDefaultProbeGain(0);
  struct Case {
    float measured;
    bool accept;
    int32_t result;
    int32_t asked;
  };
  // The limits themselves still pass without a question. At 0.1 percent above the upper one the
  // user is asked once, and the answer decides between cancelled and accepted.
  const Case cases[] = {{nominal, false, kProbeCalDone, 0},
                        {kProbeCalHighLimit * nominal, false, kProbeCalDone, 0},
                        {kProbeCalLowLimit * nominal, false, kProbeCalDone, 0},
                        {kProbeCalHighLimit * nominal * 1.001f, false, kProbeCalCancelled, 1},
                        {kProbeCalHighLimit * nominal * 1.001f, true, kProbeCalAccepted, 1}};
  for (const Case& c : cases) {
    auto p = CreateProbeObject(0, 5, nullptr);
    auto cal = std::make_unique<ScriptedCal>(c.measured, c.accept);
    // The probe takes ownership in the next step, so this plain pointer is the only way left to
    // read the counter. It is valid as long as the probe keeps this calibration.
    ScriptedCal* raw = cal.get();
    p->SetCal(std::move(cal));
    float gain = 0;
    EXPECT_EQ(p->CalibrateAttenuation(&gain), c.result) << c.measured;
    EXPECT_EQ(raw->asked, c.asked) << c.measured;
    // The measured gain is handed back even when the user cancels, so a caller has to look at the
    // result code before using it.
    EXPECT_FLOAT_EQ(gain, c.measured);
  }
  // The records are global, so the ratio set here is removed before another test runs.
  ClearProbeRecords();
}

}  // namespace probe_model_test
