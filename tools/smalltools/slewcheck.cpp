// slewcheck [channel]: shows the slew rate of a channel's rising edge.
#include <string>

#include "tools/smalltools/slew_rate.h"
#include "tools/smalltools/tool_frame.h"

namespace {

// Clears the instrument's status before the query, so that nothing left by the previous
// measurement carries over.
smalltools::sMeasReply Measure(visa::ViSession vi, const std::string& query) {
  smalltools::WriteCommand(vi, "*CLS");
  return smalltools::ParseMeasReply(smalltools::Query(vi, query));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string line = smalltools::CommandLineOf(argc, argv);
  const int channel = smalltools::ChannelOfArgument(argc > 1 ? argv[1] : nullptr);
  return smalltools::RunTool(line, [channel](visa::ViSession vi) {
    smalltools::WriteCommand(vi, "MEASURE:SOURCE CHAN" + std::to_string(channel));
    // ParseMeasReply needs a validity code after the comma; a reply without a comma counts as
    // having no result.
    smalltools::WriteCommand(vi, "MEASURE:SENDVALID ON");
    // Acquisition is stopped first so that the three measurements describe the same waveform.
    smalltools::WriteCommand(vi, "STOP");
    const auto rise = Measure(vi, "MEASURE:RISETIME?");
    const auto lower = Measure(vi, "MEASURE:VLOWER?");
    const auto upper = Measure(vi, "MEASURE:VUPPER?");
    // Units are asked for only when the three codes are valid; otherwise SlewText returns its
    // failure text without using them.
    std::string units;
    if (rise.code <= smalltools::kLastValidCode && lower.code <= smalltools::kLastValidCode &&
        upper.code <= smalltools::kLastValidCode)
      units = smalltools::Query(vi, "CHAN" + std::to_string(channel) + ":UNITS?");
    smalltools::ShowBox("Measure Slew Rate",
                        smalltools::SlewText(channel, rise, lower, upper, units));
  });
}
