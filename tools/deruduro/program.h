// The measure-all program's own logic: its command line, the window title, the choice of the
// next source (cycling through the displayed sources and the off state) and the four-channel
// models.
#pragma once
#include <string>
#include <string_view>

#include "tools/deruduro/report.h"

namespace deruduro {

// The choice that shows no window and closes the others.
constexpr int kOffState = -1;

struct sOptions {
  bool help = false;
  bool remove = false;
  std::string address;       // the instrument (default: this computer's)
  int forcedSource = -1;     // "source=": always this one
};

// The instrument on this computer.
std::string DefaultAddress();
// The command line searched in lower case for "help", "remove", "address=" and "source=".
sOptions ParseOptions(std::string_view commandLine);
// "Deruduro - Channel 1", with " on <host>" when the address is not the default one.
std::string WindowTitle(int source, const std::string& address);
// Whether the "MODEL?" reply names a four-channel model.
bool FourChannelModel(std::string_view modelReply);
// The help text (paragraphs separated by an empty line).
std::string HelpText();

// The next source from the instrument's measurement source: the first displayed source after
// it (channels 3 and 4 skipped on a two-channel model); `wrapped` when the cycle went past the
// last source back to the first, `displayed` whether the source found is displayed.
int NextSource(cInstrumentTalk* talk, bool fourChannel, bool* wrapped, bool* displayed);
// Whether the source's display is on.
bool SourceDisplayed(cInstrumentTalk* talk, int source);

}  // namespace deruduro
