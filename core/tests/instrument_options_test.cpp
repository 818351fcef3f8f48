// The option designations *OPT? and *IDN? list: the memory depth first, in whole millions of
// points, then the mixed-signal channels; nothing for standard memory on an analog model.
#include <gtest/gtest.h>

#include "core/instrument_options.h"
#include "core/model_table.h"

namespace instrument_options_test {

TEST(InstrumentOptions, TheMemoryDepthComesFirstThenTheDigitalChannels) {
  sModelEntry analog{};
  analog.flags = kModelFlagKnown;
  sModelEntry mixed = analog;
  mixed.flags |= kModelFlagMixedSignal;
  mixed.digitalPods = 2;
  struct Case {
    const char* name;
    const sModelEntry* model;
    int32_t depth;
    const char* expected;
  } cases[] = {
      {"standard memory, analog", &analog, 999999, ""},
      {"one million points", &analog, 1000000, "1M"},
      {"the Velmar board's deepest memory", &analog, 32800000, "32M"},
      {"mixed signal, standard memory", &mixed, 0, "MSO"},
      {"mixed signal, deep memory", &mixed, 8388608, "8M,MSO"},
  };
  for (const Case& c : cases) EXPECT_EQ(OptionDesignations(*c.model, c.depth), c.expected) << c.name;
  sModelEntry flaggedWithoutPods = mixed;
  flaggedWithoutPods.digitalPods = 0;
  EXPECT_EQ(OptionDesignations(flaggedWithoutPods, 0), "") << "no pods, no digital channels";
}

}  // namespace instrument_options_test
