// The measurement definitions: the table's records and the resolution of requested types into the
// types instantiated on a source.
#include "measure/meas_definitions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "measure/measurement_settings.h"

namespace meas_definitions_test {

constexpr int32_t kAnalog = 0, kDigital = 4, kDatabase = 53, kUnknown = -1;

int32_t Resolve(int32_t type, int32_t source, int32_t area = 2, int32_t dc = 2, int32_t tie = 3) {
  int32_t t1 = -1, t2 = -1;
  ResolveMeasurementType(type, source, source, &t1, &t2, area, dc, tie);
  return t1;
}

class MeasDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildMeasDefTable();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasAnalysisFlags = sMeasAnalysisFlags{};
  }
};

TEST_F(MeasDefinitions, TypesWithoutARecordCopyUndefined) {
  for (int32_t t : {0, 93, 94}) {
    const sMeasDef& d = GetMeasDef(t);
    EXPECT_STREQ(d.name, "Undefined") << t;
    EXPECT_EQ(d.compute, nullptr) << t;
    EXPECT_EQ(d.prepare, nullptr) << t;
    EXPECT_EQ(d.setup, nullptr) << t;
    EXPECT_EQ(d.release, nullptr) << t;
    ASSERT_NE(d.kinds, nullptr);
    EXPECT_TRUE(d.kinds->IsEmpty()) << t;
  }
  // Types outside the table read record 0 and are refused.
  EXPECT_FALSE(IsValidMeasType(194));
  EXPECT_FALSE(IsValidMeasType(-1));
  EXPECT_STREQ(GetMeasDef(194).name, "Undefined");
  EXPECT_STREQ(GetMeasDef(-5).name, "Undefined");
}

TEST_F(MeasDefinitions, OnlyPerEdgeTimingMeasurementsFeedATrend) {
  struct sCase {
    int32_t type;
    bool trend;
  } const cases[] = {
      {28, true},    // rise time
      {30, true},    // period
      {53, true},    // duty cycle
      {142, true},   // phase, two sources
      {153, true},   // clock TIE
      {154, true},   // data TIE before it is resolved
      {46, false},   // rms: one value per record
      {43, false},   // delta time: one value per record
      {143, false},  // the first half of phase is the engine's
      {172, false},  // clock recovery
      {186, false},  // serial decode
      {0, false},   {93, false}, {194, false}, {-1, false},
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(IsTrendMeasurement(c.type), c.trend) << c.type;
    EXPECT_EQ((GetMeasDef(c.type).flags & kMeasFlagTrend) != 0, c.trend) << c.type;
  }
}

TEST_F(MeasDefinitions, RecordsCarryTheirFields) {
  const sMeasDef& rise = GetMeasDef(28);
  EXPECT_STREQ(rise.name, "Rise time");
  EXPECT_EQ(rise.prerequisites[0], 27);
  EXPECT_EQ(rise.prerequisites[1], 0);
  EXPECT_EQ(rise.anchor, 1);
  EXPECT_EQ(rise.anchorDirection, 2);
  EXPECT_EQ(rise.alternateAnchorDirection, 2);
  EXPECT_EQ(rise.unitRule, 1);
  EXPECT_EQ(rise.readoutFormat, 15);
  EXPECT_EQ(rise.markerKind, 2);
  EXPECT_EQ(rise.paramRecord, 3);
  EXPECT_EQ(rise.allEdges, 1);
  EXPECT_EQ(rise.flags, 0x10080u | kMeasFlagTrend);
  EXPECT_EQ(rise.order, 1600);
  EXPECT_EQ(rise.paramMask, 0x1u);
  EXPECT_NE(rise.compute, nullptr);
  EXPECT_NE(rise.prepare, nullptr);

  const sMeasDef& period = GetMeasDef(30);
  EXPECT_EQ(period.compute, nullptr);
  EXPECT_EQ(period.furtherEdges[2].offset, 3);
  EXPECT_EQ(period.furtherEdges[2].kind, 1);

  const sMeasDef& dcRms = GetMeasDef(47);
  EXPECT_EQ(dcRms.digitsAdjust, -3);
  EXPECT_EQ(GetMeasDef(150).digitsAdjust, -6);
  EXPECT_EQ(GetMeasDef(182).sourceMode, 4);
  EXPECT_EQ(GetMeasDef(185).sourceMode, 7);
  EXPECT_EQ(GetMeasDef(193).setup != nullptr && GetMeasDef(193).release != nullptr, true);
  EXPECT_EQ(GetMeasDef(19).flags, 0x63u);
  EXPECT_EQ(GetMeasDef(34).order, 650);

  // The instrument font's delta sign and the "+-n sigma" bytes.
  EXPECT_EQ(static_cast<unsigned char>(GetMeasDef(43).name[0]), 0xB4);
  EXPECT_STREQ(GetMeasDef(43).name + 1, "Time");
  EXPECT_STREQ(GetMeasDef(66).name,
               "FFT \xB4"
               "freq");
  EXPECT_EQ(std::strcmp(GetMeasDef(77).name,
                        "\xBF\x9D"
                        "2\xC6"),
            0);
}

TEST_F(MeasDefinitions, KindSets) {
  struct Case {
    int32_t type, kind;
    bool allowed;
  } cases[] = {
      {33, 8, true},                      // V max on an analog channel ("magnify")
      {33, 2, false},                     // ... not on a digital one
      {33, 4, true},                      // ... but on a database signal
      {28, 4, false},                     // Rise time: the analog set only
      {125, 2, true},                     // digital Period
      {64, 19, true},                     // FFT on an FFT magnitude
      {64, 8, false},   {19, 24, false},  // MeasCompl: every kind but the digital markers
      {19, 32, true},   {176, 11, true},  // serial decode of a bus of functions
      {176, 12, false}, {182, 2, true},   // serial decode chain
      {182, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMeasDef(c.type).kinds->Contains(c.kind), c.allowed) << c.type << "/" << c.kind;
  // Readout identities are never measured on a signal.
  for (int32_t t : {1, 5, 9, 16, 18, 173})
    for (int32_t k = 0; k <= 32; ++k) EXPECT_FALSE(GetMeasDef(t).kinds->Contains(k)) << t;
}

TEST_F(MeasDefinitions, Resolution) {
  struct Case {
    int32_t type, source, area, dc, tie, expected;
  } cases[] = {
      {46, kAnalog, 0, 1, 3, 47},  // rms by area
      {46, kAnalog, 1, 1, 3, 48},
      {46, kAnalog, 0, 0, 3, 58},  // DC flag 0: the AC variant first
      {46, kAnalog, 1, 0, 3, 59},
      {54, kAnalog, 1, 2, 3, 56},     // V avg by area
      {120, kAnalog, 0, 2, 3, 121},   // Area by area
      {30, kDigital, 2, 2, 3, 125},   // Period by source class
      {30, kDatabase, 2, 2, 3, 116},  // 114 "db period", itself an alias by jitter mode
      {30, kAnalog, 2, 2, 3, 116},
      {27, kAnalog, 2, 2, 3, 115},  // FindEdges
      {27, kDigital, 2, 2, 3, 126},
      {24, kAnalog, 2, 2, 3, 25},    // threshold in percent
      {154, kAnalog, 2, 2, 2, 175},  // paired Data TIE: its first half
      {154, kAnalog, 2, 2, 0, 171},
      {24, kUnknown, 2, 2, 3, 24},  // no source: the source rules are skipped
      {30, kUnknown, 2, 2, 3, 30},
      {34, kAnalog, 2, 2, 3, 34},  // an ordinary type resolves to itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(Resolve(c.type, c.source, c.area, c.dc, c.tie), c.expected)
        << c.type << " on " << c.source;
  // The single class step: Period on a database signal is "db period".
  EXPECT_EQ(ResolveAliasByClass(30, kDatabase), 114);
  EXPECT_EQ(ResolveAliasByClass(30, kDigital), 125);
  EXPECT_EQ(ResolveAliasByClass(30, kAnalog), 116);
  EXPECT_EQ(ResolveAliasByClass(34, kDigital), 34);
  EXPECT_EQ(GetSourceMode(154, 2), 1);
  EXPECT_EQ(GetSourceMode(154, 0), 0);
  EXPECT_EQ(MapRmsType(46, 0), 57);
  EXPECT_EQ(MapRmsType(46, 1), 46);
  EXPECT_EQ(MapRmsType(48, 0), 48);
}

TEST_F(MeasDefinitions, ThresholdModeAndJitterModeAliases) {
  g_MeasurementSettings.absolute[kAnalog] = 1;
  EXPECT_EQ(Resolve(24, kAnalog), 26);
  EXPECT_EQ(Resolve(24, 1), 25);  // another channel keeps percent
  EXPECT_EQ(Resolve(105, kDatabase), 106);
  g_MeasAnalysisFlags.databaseMode = 1;
  EXPECT_EQ(Resolve(105, kDatabase), 107);
  EXPECT_EQ(Resolve(30, kDatabase), 117);  // "db period" in jitter mode: "eye period"
}

TEST_F(MeasDefinitions, PairTypesResolveBothHalves) {
  int32_t t1 = -1, t2 = -1;
  ResolveMeasurementType(43, 0, 1, &t1, &t2, 2, 2, 3);  // delta time on two analog channels
  EXPECT_EQ(t1, 135);
  EXPECT_EQ(t2, 137);
  ResolveMeasurementType(43, 4, 5, &t1, &t2, 2, 2, 3);  // on two digital channels
  EXPECT_EQ(t1, 136);
  EXPECT_EQ(t2, 138);
  EXPECT_TRUE(IsTwoSourceMeasurement(43));
  EXPECT_TRUE(IsTwoSourceMeasurement(137));
  EXPECT_FALSE(IsTwoSourceMeasurement(28));
  EXPECT_TRUE(IsChainMeasurement(183));
  EXPECT_FALSE(IsChainMeasurement(176));
}

TEST_F(MeasDefinitions, EdgesOfAType) {
  // Alternating further edges of Period (1/1, 2/1, 3/1) after a rising anchor.
  struct Case {
    int32_t index, anchor, offset, kind;
  } cases[] = {
      {0, 2, 0, 3}, {1, 2, 1, 2}, {2, 2, 1, 3},  // odd offsets the opposite direction
      {0, 3, 0, 2}, {1, 3, 1, 3}, {0, 1, 1, 1},  // an "either" anchor: as stored
  };
  for (const Case& c : cases) {
    int32_t offset = -9, kind = -9;
    GetFurtherEdge(30, c.index, c.anchor, &offset, &kind);
    EXPECT_EQ(offset, c.offset) << c.index << "/" << c.anchor;
    EXPECT_EQ(kind, c.kind) << c.index << "/" << c.anchor;
  }
  int32_t offset = -9, kind = -9;
  GetFurtherEdge(49, 0, 2, &offset, &kind);  // a fixed falling edge stays
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(kind, 3);

  struct Floor {
    int32_t type, edge, expected;
  } floors[] = {{28, 0, 0}, {28, -1, -2}, {28, 5, 5}, {43, -4, -4}};
  for (const Floor& f : floors) {
    int32_t e = f.edge;
    ApplyEdgeNumberFloor(f.type, &e);
    EXPECT_EQ(e, f.expected) << f.type << " edge " << f.edge;
  }
}

}  // namespace
