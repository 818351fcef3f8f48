// avgswitch: turns averaging on when it is off and off when it is on.
#include <string>

#include "tools/smalltools/averaging.h"
#include "tools/smalltools/tool_frame.h"

int main(int argc, char** argv) {
  const std::string line = smalltools::CommandLineOf(argc, argv);
  return smalltools::RunTool(line, [](visa::ViSession vi) {
    for (const std::string& c : smalltools::ToggleAverage(smalltools::Query(vi, "ACQUIRE:AVERAGE?")))
      smalltools::WriteCommand(vi, c);
  });
}
