// What the display, system and root instrument commands need of the modules above the command
// set: the view's screen-image export and repaint, the main window's layout, the colour-grade
// database, the run-state messages, printing and the self-test manager with its log. The
// application installs the implementation at start-up; until it does, the defaults answer as an
// instrument without these parts: no image, no colour-grade database, no self test.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The levels of the colour-grade display.
inline constexpr int32_t kColourGradeLevels = 7;

// The last result of the self-test log.
struct sSelfTestResult {
  int32_t code = 0;  // 0 FAILED .. 6 NO_DATA
  std::string test;  // empty: the log names none
  std::string time;  // empty: the log has no time
};

// The attenuator test's results: per input (channels 1 to 4, the external input in row 3) a row
// of values.
inline constexpr int32_t kAttenuatorTestRows = 5;
struct sAttenuatorTestResults {
  std::vector<uint32_t> rows[kAttenuatorTestRows];
};

// The set of available hardware items, one bit per item index 0 to 15: item i is input i % 4
// (channel 1 to 4) on slice i / 4 (a to d). Each kind names the items that belong to it;
// `triggerItems` marks the items that are the trigger's own rather than a channel's.
inline constexpr int32_t kHardwareItems = 16;
struct sHardwareItems {
  uint32_t channels = 0;
  uint32_t edgeTriggers = 0;
  uint32_t logicTriggers = 0;
  uint32_t triggerItems = 0;
};

class cInstrumentCommandNeighbours {
 public:
  virtual ~cInstrumentCommandNeighbours() = default;

  // ---- display
  // Writes the screen image to `path` (format BMP 0, PCX 1, GIF 2, TIFF 3, JPEG 4; area screen
  // 0 or graticule 1; palette normal 0 or inverted 1). False when no file was written.
  virtual bool SaveScreenImage(const std::string& /*path*/, int32_t /*format*/,
                               bool /*factors*/, int32_t /*area*/, int32_t /*palette*/) {
    return false;
  }
  // The waveform window paints itself again.
  virtual void RepaintWaveformWindow() {}
  // The main window's pane layout that shortens the user text window. The default is right: the
  // main window has one pane layout, and the results pane and menu bar, which do shorten the
  // window, are counted apart.
  virtual bool MainWindowLayoutFlag() { return false; }
  // The upper hit counts of the colour-grade levels; false without a colour-grade database.
  virtual bool ColourGradeUpperCounts(uint32_t (& /*upper*/)[kColourGradeLevels]) {
    return false;
  }

  // ---- run control
  // 0, -32 or -33 remove the run-state messages 32 and 33; 32 shows "finished acquiring", 33
  // "stopped".
  virtual void ShowRunStateMessage(int32_t /*code*/) {}
  // The run and stop buttons show the running (1) or stopped (0) state.
  virtual void ShowRunStopState(int32_t /*running*/) {}
  // The main window prints, as its File menu's "Print..." does.
  virtual void Print() {}

  // ---- self test
  // A self-test run is in progress.
  virtual bool IsSelfTestRunActive() { return false; }
  // The manager may start a scope self-test now: the test to select in `*test`.
  virtual bool MayStartSelfTest(int32_t* /*test*/) { return false; }
  // One pass (0) or the configured repeats (1).
  virtual void SetSelfTestRepeat(int32_t /*repeat*/) {}
  // The view runs the selected self test (posted, it runs after the command).
  virtual void RunSelectedSelfTest() {}
  // Ends a running self test: the cancel flag is set and the test woken.
  virtual void CancelSelfTest() {}
  // The last result of the log; false when the log holds none. Without a self-test manager the
  // log holds no data and names no test.
  virtual bool LastSelfTestResult(sSelfTestResult* result) {
    *result = {kNoData, {}, {}};
    return true;
  }
  // Closes every open dialog.
  virtual void CloseAllDialogs() {}
  // Sends the main window menu command `id` and returns once it has been handled; false when
  // there is no main window.
  virtual bool SendMainWindowCommand(uint32_t /*id*/) { return false; }
  // The main view's dialogs by index (0 closes them all, 1-40 one, 44 all of its table): false
  // when the index lies outside the view's table (nothing happens then).
  virtual bool RunDialogCommand(int32_t /*index*/) { return false; }
  // The board family has an attenuator test.
  virtual bool HasAttenuatorTest() { return false; }
  // The results of the last attenuator test; false when there are none.
  virtual bool AttenuatorTestResults(sAttenuatorTestResults* /*results*/) { return false; }

  // ---- converter chips
  // Converter chip `chip`'s report (its chains, memory self tests and test points, written to the
  // report file) with the acquisition stopped, the chip programmed and calibrated again after
  // it: false when the board has no such chip, else `*passed` the report's result.
  virtual bool RunConverterChipReport(int32_t /*chip*/, bool* /*passed*/) { return false; }
  // Writes bit `p` of shift register `chain` of converter chip `chip` from bits[p] (0 or 1) for
  // every position of `bits`, then shifts the register out to the chip. Refused, with nothing
  // written, for a chip or chain the board lacks or more bits than the chain holds.
  enum eRegisterWrite : int32_t { kRegisterWritten, kNoSuchRegister, kBitsTooLong };
  virtual eRegisterWrite WriteConverterRegister(int32_t /*chip*/, int32_t /*chain*/,
                                                const std::vector<uint8_t>& /*bits*/) {
    return kNoSuchRegister;
  }

  // A Tolvi channel's (0-3) front-end gain set by hand (attenuator step, Gain2, Gain3, vernier
  // code), answering the range key it caches; or its four peaking values. Pending control
  // changes are committed first. False without such a channel's front end.
  virtual bool SetFrontEndManualGain(int32_t /*channel*/, int32_t /*atten*/, int32_t /*gain2*/,
                                     int32_t /*gain3*/, int32_t /*vernier*/, int32_t* /*key*/) {
    return false;
  }
  virtual bool SetFrontEndPeaking(int32_t /*channel*/, int32_t /*system*/, int32_t /*output0*/,
                                  int32_t /*output1*/, int32_t /*second*/) {
    return false;
  }

  // Converter chip `chip`'s registers stored into, or loaded from, the parameter file `path` (a
  // name of the user's folders); false when the board has no such chip or the file fails.
  virtual bool StoreConverterRegisters(int32_t /*chip*/, const std::string& /*path*/) {
    return false;
  }
  virtual bool LoadConverterRegisters(int32_t /*chip*/, const std::string& /*path*/) {
    return false;
  }
  // Input `channel`'s front-end chip's register image stored into, or loaded from, the text file
  // `path`; false when the board has no such chip or the file fails.
  virtual bool StoreFrontEndRegisters(int32_t /*channel*/, const std::string& /*path*/) {
    return false;
  }
  virtual bool LoadFrontEndRegisters(int32_t /*channel*/, const std::string& /*path*/) {
    return false;
  }
  // With a running acquisition paused, the chip's calibration manager measures the effective
  // bits of a sine at `frequency`, runs its per-slice debugging measurement, or runs the slice
  // test (a failed one puts the chip's calibration back to its defaults). False when the board
  // has no such chip.
  virtual bool MeasureConverterBits(int32_t /*chip*/, double /*frequency*/, float* /*bits*/) {
    return false;
  }
  virtual bool DebugConverterBits(int32_t /*chip*/, double /*frequency*/) { return false; }
  virtual bool RunConverterSliceTest(int32_t /*chip*/, bool* /*passed*/) { return false; }
  // Flag 0 stops the acquisition and powers the converters off; any other flag powers them on
  // again and runs the acquisition. False when the board has no converters.
  virtual bool PowerConverters(int32_t /*flag*/) { return false; }
  // The converter calibration run from its calibration log entry; `*passed` false when chip
  // `chip`'s calibration then failed. False when the board has no such chip.
  virtual bool CalibrateConverter(int32_t /*chip*/, bool* /*passed*/) { return false; }

  // ---- memory controllers and front ends
  // With a running acquisition paused, (re)initialises every memory controller of the board, or
  // takes them out of service; nothing without them.
  virtual void InitMemoryControllers() {}
  virtual void UninitMemoryControllers() {}
  // Runs the automatic calibration of input `channel`'s front end (0-3); nothing on a board whose
  // front ends have none. The default is right for the Velmar board, whose front ends have none;
  // the boards that have one fill it.
  virtual void CalibrateFrontEnd(int32_t /*channel*/) {}

  // ---- hardware
  // The hardware items available. Until the self-test framework names them, the channel items
  // are the model's installed analog inputs on their first slice, and no trigger item is known.
  virtual sHardwareItems AvailableHardwareItems();

  static constexpr int32_t kNoData = 6;
};
cInstrumentCommandNeighbours& InstrumentCommandNeighbours();  // never null
void InstallInstrumentCommandNeighbours(std::unique_ptr<cInstrumentCommandNeighbours> impl);

// The self-test cancel flag the running tests poll.
void ClearSelfTestCancel();
void RequestSelfTestCancel();
bool IsSelfTestCancelRequested();
