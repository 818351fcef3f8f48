// avgcount: steps averaging through off, 4, 32, 256 and off again.
#include <string>

#include "tools/smalltools/averaging.h"
#include "tools/smalltools/tool_frame.h"

// The count is asked for when averaging is on; otherwise it stays empty, which NextAverageStep
// does not look at. The resulting commands are sent in the order given, count before switch.
int main(int argc, char** argv) {
  const std::string line = smalltools::CommandLineOf(argc, argv);
  return smalltools::RunTool(line, [](visa::ViSession vi) {
    const std::string average = smalltools::Query(vi, "ACQUIRE:AVERAGE?");
    std::string count;
    if (!smalltools::AveragingOff(average)) count = smalltools::Query(vi, "ACQUIRE:AVERAGE:COUNT?");
    for (const std::string& c : smalltools::NextAverageStep(average, count))
      smalltools::WriteCommand(vi, c);
  });
}
