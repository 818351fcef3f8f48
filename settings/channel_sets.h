// Channel sets: which inputs the model has, which can acquire, which are switched on and which
// changed since the last update, and the classification of sources that the channel code uses.
// Also here: switching whole sets of analog or digital channels on and off, switching the
// fourth input between a channel and the external trigger, and the channel entries of the setup
// summary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

// The sets (the installed and ever-installed sets and the pods live with the constant sets, the
// channels in use with the analysis requests).
extern sSignalSet g_DisplayedChannels;         // size 36
extern sSignalSet g_NotInstalledScratch;       // size 36
extern sSignalSet g_ModelAnalogInputs;         // size 4: {0, 1, 3}, plus 2 on four-channel models
extern sSignalSet g_ModelAnalogInputsCopy;     // size 4
extern sSignalSet g_InstalledChannelsCopy;     // size 36
extern sSignalSet g_SkewSources;               // size 6
extern sSignalSet g_VerticalChangedChannels;   // size 36
extern sSignalSet g_ActiveInputs;              // size 38
extern sSignalSet g_TriggerOnlyInputs;         // size 38
// Filled by the acquisition and signal set-up and by the board family; until they do, every
// analog input counts as present and every acquired source as displayable.
extern sSignalSet g_PresentInputs;             // size 38
extern sSignalSet g_DisplayableSources;        // size 36
// Sources that can be the trigger source (filled by the trigger code; until it does, the four
// analog channels).
extern sSignalSet g_TriggerCapableSources;     // size 38

// What the channel sets need of the display, the board, the acquisition loop, the measurements
// and the text window. The application installs their implementation at start-up; until it
// does, the defaults do nothing (no LED, no text window shown) except UseFrontEnd, which switches
// the front-end table.
class cChannelSetNeighbours {
 public:
  virtual ~cChannelSetNeighbours() = default;
  // DisplaySignalOn / DisplaySignalOff.
  virtual void DisplaySignal(int32_t /*signal*/, int32_t /*on*/) {}
  // The signal's change word.
  virtual void MarkChangeWord(int32_t /*signal*/, uint32_t /*bits*/) {}
  // Its vertical attribute word.
  virtual void MarkVerticalAttribute(int32_t /*signal*/, uint32_t /*bits*/) {}
  // Board control bits (channel LEDs).
  virtual void SetControlBit(int32_t /*bit*/, int32_t /*on*/) {}
  // The acquisition loop drops the signals.
  virtual void DropSignals(const sSignalSet& /*signals*/) {}
  // The signal's common buffer.
  virtual void ReleaseBuffers(int32_t /*signal*/) {}
  // The real (1) or the null (0) front end of input n.
  virtual void UseFrontEnd(int32_t n, int32_t real);
  // The channel's measurements of kind 19, indexes 0 and 1.
  virtual void RemoveChannelMeasurements(int32_t /*channel*/) {}
  // The on-screen text window that lists the channel set is shown. This default is right: the
  // screen has no such window (the results and readout panes follow the channel changes through
  // their own refreshes), so the channel-set event is never raised for it.
  virtual bool TextWindowShown() { return false; }
  // Both system event masks.
  virtual void RaiseSystemEvent(uint32_t /*bits*/) {}
};
cChannelSetNeighbours& ChannelSetNeighbours();  // never null
void InstallChannelSetNeighbours(std::unique_ptr<cChannelSetNeighbours> impl);  // null: defaults

// The system event bit raised when the set of shown channels changes.
constexpr uint32_t kEventChannelSetChanged = 0x400000u;
// Board control bit of channel n's key LED.
constexpr int32_t ChannelLedBit(int32_t n) { return n + 23; }
// Front-panel codes of channel n's scale and offset knobs.
constexpr int32_t ChannelScaleKnobCode(int32_t n) { return 128 + 16 * n; }
constexpr int32_t ChannelOffsetKnobCode(int32_t n) { return 64 + 16 * n; }

// Builds the channel sets for the model (start-up, after the control descriptors).
void BuildChannelSets();
// The sets back to what they are before any build: every present input counts as installed again
// and the source names and lists follow (a program's end; tests that built the sets of a model).
void ForgetChannelSets();
// Whether analog input n can acquire: a member of the installed set once the sets are built;
// before that every present input counts.
bool IsChannelInstalled(int32_t n);
// Adds input n to the sets its front end's kind allows.
void AddChannelToSets(int32_t n);
// Switch input n (the fourth input of a two-channel model) to its null front end (it leaves
// every channel set; its settings stay in the shadow record) or back to its real one.
void DisableChannelInput(int32_t n);
void EnableChannelInput(int32_t n);

// Switches the analog channels of `set` on (on 1) or their display flag off (on 0) and every
// other shown analog channel off. Members that are not installed are ignored.
void SetChannelsDisplayed(const sSignalSet& set, int32_t on);
// The same for the digital channels (sources 4-35) through their pod states.
void SetDigitalChannelsDisplayed(const sSignalSet& set, int32_t on);
// Raises the channel-set event while the text window is shown; nothing otherwise.
void PostChannelSetChanged();

// The channel entries of the setup summary: channels 1-4 (entries 0-3) and the external trigger
// (entry 4), item numbers 814 upward.
constexpr int32_t kChannelSummaryEntries = 5;
constexpr int32_t kChannelSummaryFirstItem = 814;
struct sChannelSummaryEntry {
  int32_t item;
  int32_t source;
  struct {
    int32_t group, id;
  } controls[10];  // free pairs are {255, 255}
};
const sChannelSummaryEntry& GetChannelSummaryEntry(int32_t entry);
// Registers the five entries in summary table slot 1.
void InstallChannelSummaries();
// Writes the entry's text ("Channel 1:" line, then name and value of each further control) at
// `buffer`; returns the end of the text (`buffer` when nothing is shown). Always terminated.
char* FormatChannelSummary(int32_t entry, char* buffer, size_t size);
// Whether a channel's summary entry is shown: the channel must be a trigger-capable source, and
// in the advanced trigger mode its qualifier must not exclude it.
bool IsChannelSummaryShown(int32_t channel);

// Source classification.
int32_t SourceClass(int32_t source);
inline bool IsDigitalSource(int32_t s) { return s >= 4 && s <= 35; }
inline bool IsAnalogSource(int32_t s) { return s >= 0 && s <= 3; }
inline bool IsAcCoupling(int32_t c) { return c >= 2 && c <= 5; }
// Digital channel d (source d + 4): its channel within the pod, its display control and its pod
// group.
inline int32_t DigitalPodChannel(int32_t d) { return d % 8; }
inline int32_t DigitalDisplayControl(int32_t d) { return 3 + d % 8; }
inline int32_t DigitalPodGroup(int32_t d) { return 14 + d / 8; }
