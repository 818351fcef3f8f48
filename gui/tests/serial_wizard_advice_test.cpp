/*
 * Checks the sample rate, memory depth and sentence that AdviseSerialAcquisition works out for
 * each clock recovery method. Each test fills a sSerialAdviceChoices, passes it with a fake
 * acquisition and the loop sentence, and compares the returned sSerialAdvice. The fake answers
 * with fixed rates and depths, so the expected numbers can be worked out by hand. When write is
 * false the advice is not meant to be applied, and the text is the template unchanged.
 */
#include "gui/serial_wizard_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/serial_settings.h"

namespace {

// The loop methods put their own figures in place of 120ns, 20 GSa/s and 200 Mpoints; seeing these
// three in a result means that nothing was worked out.
constexpr const char* kLoopTemplate =
    "Based upon the specified loop bandwidth, it will take 120ns for the clock to lock to the "
    "data. It is recommended that you fix the sample rate to 20 GSa/s and set the memory depth "
    "to 200 Mpoints.";

// An acquisition with a fixed rate ladder and memory.
class cFakeAcq : public cSerialAdviceAcq {
 public:
  double highest = 4e9;
  double depth = 32e6;          // at any rate up to `limiting`
  double depthAtLimit = 32e6;   // at the limiting rate
  // 0 stands for no limiting rate, and MaxDepthAt then answers with depth for every rate.
  double limiting = 0.0;
  bool velmar = false;
  // Must run from fastest to slowest, since RateAtOrBelow takes the first entry that is not above
  // the rate asked for.
  std::vector<double> ladder = {4e9, 2e9, 1e9, 500e6, 250e6};

  double HighestRate() override { return highest; }
  // The comparison is exact: depthAtLimit is the answer only for the very value that LimitingRate
  // returns.
  double MaxDepthAt(double rate) override {
    return limiting > 0.0 && rate == limiting ? depthAtLimit : depth;
  }
  double LimitingRate() override { return limiting; }
  // 2.67 GSa/s gives 2 GSa/s. A rate below the whole ladder gives the slowest entry, so the result
  // can then be above the rate asked for.
  double RateAtOrBelow(double rate) override {
    for (double r : ladder)
      if (r <= rate) return r;
    return ladder.back();
  }
  bool VelmarModel() override { return velmar; }
};

sSerialAdviceChoices Loop(double bandwidth) {
  sSerialAdviceChoices c;
  c.method = kMethodFirstOrderPll;
  c.loopBandwidth = bandwidth;
  c.dataRate = 2.5e9;
  return c;
}

// At 1 MHz the lock takes 5 / 1e6 = 5 us. Half as much again makes 7.5 us, and 4e9 times 7.5e-6 is
// 30000 points.
TEST(SerialWizardAdvice, TheLoopMethodsRecordTheLockAndHalfAsMuchAgain) {
  cFakeAcq acq;
  const sSerialAdvice a = AdviseSerialAcquisition(Loop(1e6), acq, kLoopTemplate);
  ASSERT_TRUE(a.write);
  EXPECT_DOUBLE_EQ(a.rate, 4e9);
  EXPECT_EQ(a.depth, 30000);  // 4 GSa/s over 7.5 us
  // A hex escape takes in every hex digit that follows it. The s ends it here; a letter from a to
  // f in that place would change the character.
  EXPECT_EQ(a.text,
            "Based upon the specified loop bandwidth, it will take 5.00 \xBFs for the clock to "
            "lock to the data. It is recommended that you fix the sample rate to 4.00 GSa/s and "
            "set the memory depth to 30.0 kpoints.");
}

// The length in time is kept and the rate gives way: 7.5 us is 15000 points at 2 GSa/s and 7500 at
// 1 GSa/s. In the last case 20000 points would allow 2 GSa/s, but the Velmar model is held to its
// limiting rate.
TEST(SerialWizardAdvice, ARecordThatDoesNotFitLowersTheRate) {
  struct sCase {
    const char* what;
    double depth, depthAtLimit, limiting;
    bool velmar;
    double rate;
    int64_t points;
  } cases[] = {
      // 7.5 us at 4 GSa/s needs 30000 points: 20000 allow 2.67 GSa/s, the ladder 2 GSa/s.
      {"too little memory", 20000, 20000, 0, false, 2e9, 15000},
      {"enough at the rate", 40000, 40000, 0, false, 4e9, 30000},
      // Velmar: the memory at the limiting rate counts, and the rate stays below that rate.
      {"the limiting rate's memory fits", 20000, 40000, 1e9, true, 4e9, 30000},
      {"held to the limiting rate", 20000, 20000, 1e9, true, 1e9, 7500},
  };
  for (const sCase& c : cases) {
    cFakeAcq acq;
    acq.depth = c.depth;
    acq.depthAtLimit = c.depthAtLimit;
    acq.limiting = c.limiting;
    acq.velmar = c.velmar;
    const sSerialAdvice a = AdviseSerialAcquisition(Loop(1e6), acq, kLoopTemplate);
    EXPECT_DOUBLE_EQ(a.rate, c.rate) << c.what;
    EXPECT_EQ(a.depth, c.points) << c.what;
  }
}

TEST(SerialWizardAdvice, ShownSymbolsLengthenTheRecord) {
  cFakeAcq acq;
  sSerialAdviceChoices c = Loop(1e6);
  c.symbols = SerialSymbolCount(true, 0);  // PCI Express: 15400 symbols at 2.5 Gb/s = 6.16 us
  const sSerialAdvice a = AdviseSerialAcquisition(c, acq, kLoopTemplate);
  // The time of the symbols takes the place of the extra half: 5 us + 6.16 us = 11.16 us, not 7.5
  // us + 6.16 us.
  EXPECT_EQ(a.depth, 44640);  // (5 us + 6.16 us) at 4 GSa/s
}

// Symbols that are not shown count as 0, which leaves the record to the method's own length.
TEST(SerialWizardAdvice, SymbolCountsByStandard) {
  const struct {
    bool shown;
    int32_t standard, count;
  } cases[] = {{false, 0, 0}, {true, 0, 15400}, {true, 1, 46100}, {true, 2, 10000}, {true, 5, 10000}};
  for (const auto& c : cases)
    EXPECT_EQ(SerialSymbolCount(c.shown, c.standard), c.count) << c.shown << " " << c.standard;
}

// Unit intervals become points through the two rates: 3500 / 2.5e9 is 1.4 us, and at 4 GSa/s that
// is 5600 points. The PCI Express minimum of 3500 gives way to a larger symbol count, so 15400
// symbols need 24640 points.
TEST(SerialWizardAdvice, TheComplianceMethodsAcquireTheirUnitIntervals) {
  struct sCase {
    int32_t method, symbols;
    int64_t depth;
    const char* text;
  } cases[] = {
      {kMethodPciExpress, 0, 5600,
       "For PCI Express, 3500 unit intervals must be acquired. It is recommended that you fix the "
       "sample rate to 4.00 GSa/s and set the memory depth to 5600 points."},
      {kMethodPciExpress, 15400, 24640,
       "For PCI Express, 15400 unit intervals must be acquired. It is recommended that you fix "
       "the sample rate to 4.00 GSa/s and set the memory depth to 24640 points."},
      {kMethodSata, 0, 400,
       "For Serial ATA, 250 unit intervals must be acquired. It is recommended that you fix the "
       "sample rate to 4.00 GSa/s and set the memory depth to 400 points."},
  };
  for (const sCase& c : cases) {
    cFakeAcq acq;
    sSerialAdviceChoices ch;
    ch.method = c.method;
    ch.dataRate = 2.5e9;
    ch.symbols = c.symbols;
    const sSerialAdvice a = AdviseSerialAcquisition(ch, acq, kLoopTemplate);
    EXPECT_TRUE(a.write);
    EXPECT_EQ(a.depth, c.depth) << c.method;
    EXPECT_EQ(a.text, c.text);
  }
}

// Samples per interval are the sample rate over the data rate: 4e9 / 1e8 = 40. Without symbols the
// goal is 1000 intervals, but that would take 40000 points and the record stops at 10000, which
// shows 250. With 10000 symbols the need is 400000 points; memory holds 200000, which shows 5000.
TEST(SerialWizardAdvice, TheConstantFrequencyMethodShowsAThousandUnitIntervalsAsMemoryAllows) {
  struct sCase {
    const char* what;
    bool automatic;
    double dataRate;
    int32_t symbols, standard;
    double memory;
    int64_t depth;
    const char* text;
  } cases[] = {
      {"1.6 samples per interval", false, 2.5e9, 0, 0, 32e6, 1600,
       "At the maximum sample rate of 4.0 Gsa/s, 1.6 samples per unit interval are acquired. To "
       "display 1000 unit intervals, set the memory depth to 1600 points."},
      {"40 samples per interval", false, 1e8, 0, 0, 32e6, 10000,
       "At the maximum sample rate of 4.0 Gsa/s, 40 samples per unit interval are acquired. To "
       "display 250 unit intervals, set the memory depth to 10000 points."},
      {"symbols that do not fit", false, 1e8, 10000, 2, 200000, 200000,
       "At the maximum sample rate of 4.0 Gsa/s, 40 samples per unit interval are acquired. To "
       "display 5000 unit intervals, set the memory depth to 200000 points."},
      {"automatic, SATA symbols", true, 0.0, 10000, 2, 32e6, 26666,
       "At the maximum sample rate of 4.0 Gsa/s, 2.7 samples per unit interval are acquired. To "
       "display 10000 unit intervals, set the memory depth to 26666 points."},
      {"automatic without symbols", true, 0.0, 0, 0, 32e6, 777,
       "Set the memory depth and sample rate."},
  };
  // For the automatic SATA case the data rate is left at 0 and comes from the standard: 4e9 /
  // 1.5e9 is 2.67 samples. Over 10000 intervals that is 26666 points, rounded down, while the
  // sentence shows 2.7.
  for (const sCase& c : cases) {
    cFakeAcq acq;
    acq.depth = c.memory;
    sSerialAdviceChoices ch;
    ch.method = kMethodConstant;
    ch.automaticRate = c.automatic;
    ch.dataRate = c.dataRate;
    ch.symbols = c.symbols;
    ch.decodeStandard = c.standard;
    // No calculation here gives 777, so finding it in the result shows that the previous depth was
    // handed back.
    ch.lastDepth = 777;
    const sSerialAdvice a = AdviseSerialAcquisition(ch, acq, kLoopTemplate);
    EXPECT_TRUE(a.write) << c.what;
    EXPECT_EQ(a.depth, c.depth) << c.what;
    EXPECT_EQ(a.text, c.text) << c.what;
  }
}

// A recalled setup can hold a data rate or loop bandwidth of 0: nothing is divided by it, the
// acquisition is left alone and the sentence stays the template.
TEST(SerialWizardAdvice, ARateOrBandwidthOfZeroLeavesTheAcquisitionAlone) {
  struct sCase {
    const char* what;
    int32_t method;
    double dataRate, bandwidth;
    int32_t symbols;
  } cases[] = {
      {"loop bandwidth 0", kMethodFirstOrderPll, 2.5e9, 0.0, 0},
      {"second order, bandwidth 0", kMethodSecondOrderPll, 2.5e9, 0.0, 0},
      {"loop with symbols, rate 0", kMethodFirstOrderPll, 0.0, 1e6, 15400},
      {"PCI Express, rate 0", kMethodPciExpress, 0.0, 1e6, 0},
      {"constant frequency, rate 0", kMethodConstant, 0.0, 1e6, 0},
      {"explicit clock", kMethodExplicitClock, 2.5e9, 1e6, 0},
  };
  // A bandwidth alone is not enough once symbols are shown, because their time needs the data
  // rate. The explicit clock has both values and still gets no advice, so there the method itself
  // decides.
  for (const sCase& c : cases) {
    cFakeAcq acq;
    sSerialAdviceChoices ch;
    ch.method = c.method;
    ch.dataRate = c.dataRate;
    ch.loopBandwidth = c.bandwidth;
    ch.symbols = c.symbols;
    const sSerialAdvice a = AdviseSerialAcquisition(ch, acq, kLoopTemplate);
    EXPECT_FALSE(a.write) << c.what;
    EXPECT_EQ(a.text, kLoopTemplate) << c.what;
  }
  EXPECT_EQ(SerialEyeScale(0.0), 0.0);
  // Two intervals at 2.5 Gb/s last 0.8 ns, which makes 80 ps for each division.
  EXPECT_DOUBLE_EQ(SerialEyeScale(2.5e9), 8e-11);  // two unit intervals over ten divisions
}

}  // namespace
