// What the serial data measurements (clock recovery, data TIE, de-emphasis, the 8b10b decode and
// the serial search) need of the serial data settings and the serial-decode tables, which stand
// above the measurements. Installed by the application; the defaults are the factory settings, a
// code table that knows no code, no ordered sets and an empty search pattern.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Clock recovery methods.
constexpr int32_t kRecoverFirstOrder = 0;
constexpr int32_t kRecoverPciExpress = 1;
constexpr int32_t kRecoverConstant = 2;
constexpr int32_t kRecoverConstantSata = 3;
constexpr int32_t kRecoverFibreChannel = 4;
constexpr int32_t kRecoverSecondOrder = 5;
constexpr int32_t kRecoverExplicitClock = 6;

struct sSerialDataSettings {
  double dataRate = 2.5e9;  // bits per second
  double loopBandwidth = 1499700.0599880023;  // hertz
  double damping = 1.0;
  int32_t method = kRecoverFirstOrder;
  int32_t centring = 1;      // the recovered clock is moved to a zero mean phase error
  int32_t automaticRate = 0; // the constant-frequency method estimates the rate
  int32_t multiplier = 1;    // recovered clock times a period of an explicit clock
  int32_t phaseLocked = 0;   // an explicit clock goes through the first-order loop
  int32_t spreadSpectrum = 1;
  int32_t standard = 0;      // the 8b10b decode standard
  int32_t searchOn = 0;
  int32_t triggerOn = 0;
  int32_t searchSource = 0;
};

// An ordered set: four characters (0-255 data, 256 + n control code n, 268 any symbol).
using tOrderedSetRow = std::array<uint16_t, 4>;
constexpr uint16_t kSetAnySymbol = 268;
constexpr uint16_t kSetControlBase = 256;

// The search pattern: four columns, each a list of characters (0-255 data, 256 + n control code
// n, kPatternInvalidCode any code that is not an 8b10b code); an empty column is unused.
constexpr int32_t kPatternColumns = 4;
constexpr uint16_t kPatternInvalidCode = 0xFFFE;
struct sSerialPattern {
  std::array<std::vector<uint16_t>, kPatternColumns> columns;
};

class cSerialDataNeighbours {
 public:
  virtual ~cSerialDataNeighbours() = default;
  virtual sSerialDataSettings Settings() { return {}; }
  // The sampling of a source is real time (not equivalent time or a sequence).
  virtual bool RealTimeSamples(int32_t /*source*/) { return true; }
  // The recovered clock is shown in a way that needs the timebase reference at the right: its
  // first bit centre comes only after the loop settled, at `settleTime`.
  virtual bool RecoveredClockNeedsRightReference(double /*settleTime*/) { return false; }
  // The 8b10b code table.
  virtual bool IsValidCode(uint16_t /*code*/) { return false; }
  virtual bool IsCommaCode(uint16_t /*code*/) { return false; }
  // The two 10-bit codes of a character (0-255 data, 256 + n control code n); false for none.
  virtual bool CharacterCodes(uint16_t /*character*/, uint16_t* /*rdMinus*/,
                              uint16_t* /*rdPlus*/) {
    return false;
  }
  virtual std::vector<tOrderedSetRow> OrderedSets(int32_t /*standard*/) { return {}; }
  virtual sSerialPattern SearchPattern() { return {}; }
};
cSerialDataNeighbours& SerialDataNeighbours();  // never null
void InstallSerialDataNeighbours(std::unique_ptr<cSerialDataNeighbours> impl);
