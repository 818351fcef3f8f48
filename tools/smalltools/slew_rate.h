// slewcheck's arithmetic: the channel of its argument, the measurement replies and the text of
// the slew rate.
#pragma once
#include <string>
#include <string_view>

namespace smalltools {

constexpr int kNoResult = 4;
constexpr int kLastValidCode = 3;

struct sMeasReply {
  double value = 0;
  int code = kNoResult;
};

// No argument or a value below 1: channel 1; above 4 wrapped onto 1-4.
int ChannelOfArgument(const char* argument);
// "<value>,<code>": a reply that does not read cleanly counts as code 4.
sMeasReply ParseMeasReply(std::string_view reply);
// The box's text after "Slew rate (n) " from the rise time, lower and upper voltage and the
// channel's units reply.
std::string SlewText(int channel, const sMeasReply& rise, const sMeasReply& lower,
                     const sMeasReply& upper, std::string_view units);

}  // namespace smalltools
