// What the quick-measure key ("Fleetmeas+") does besides adding measurements, by the quick-key
// mode (35, 90): 1 print the screen, 2 save the selected waveform to the next numbered file,
// 3 save the screen image to the next numbered file, 4 load the quick-key setup, 5 run the
// outside program (Fleetrun), 6 run the macro file. GUI thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/quick_key_controls.h"

namespace plat {
class Process;
}

// The quick key's settings are in the measurement setup group (settings/quick_key_controls.h);
// the text-export option of a saved waveform beside them.
constexpr int32_t kQuickKeyGroup = 35;
constexpr int32_t kTextOptionId = 99;
// The quick key's own menu command and the command its control sends for modes 1-6.
constexpr unsigned kQuickKeyActionCommand = 32610;
constexpr const char* kMacroFailureText = "I'm sorry, Lumetra cannot process the current macro file.";

// What the key needs of the rest of the instrument (installed by the application). Defaults: the
// settings of their controls, the setup and waveform files of the file layer, the program map,
// the view's print and message box.
class cQuickKeyNeighbours {
 public:
  virtual ~cQuickKeyNeighbours() = default;
  virtual int32_t Option(int32_t id);
  virtual void SetOption(int32_t id, int32_t value);
  // The text of "Fleetexe Args".
  virtual std::string ProgramArguments();
  // The lowest value of "Fleetexe Increment".
  virtual int32_t IncrementMinimum();
  virtual int32_t IncrementMaximum();
  virtual void StartPrint();
  virtual void LoadSetup(const std::string& path);
  // The waveform save (file type 0) or text export: 0 done, else the message that says why not.
  virtual int32_t SaveWaveform(int32_t range, int32_t source, const std::string& path);
  virtual int32_t ExportWaveformText(int32_t range, int32_t source, int32_t option,
                                     int32_t fileType, const std::string& path);
  virtual std::string SourceName(int32_t source);
  virtual std::shared_ptr<plat::Process> StartProgram(const std::vector<std::string>& argv);
  virtual void MessageBox(const std::string& text);
  virtual void PauseAcquisition();
  virtual void CommitChange();
  // The registered device-clear callbacks (a halted macro's commands stop).
  virtual void ClearDevice();
};
cQuickKeyNeighbours& QuickKeyNeighbours();
void InstallQuickKeyNeighbours(std::unique_ptr<cQuickKeyNeighbours> impl);

// The key (menu command 32436, front-panel code 38 and action 445): the macro mode runs at once,
// any other mode is the key's own press.
void OnQuickKey(bool screenSaverTookIt);
// The action of the current mode (command 32610).
void RunQuickKeyAction();
// Mode 2: message 40 without a selected source.
void SaveNumberedWaveform();
// Mode 5: starts the program, or (multi-run off, still running) arms and then carries out its end.
void RunFleetrun();
// The argument list: the text split at blanks outside double quotes, every "%d" the value as three
// digits; *replaced counts the "%d"s.
std::vector<std::string> FleetrunArguments(const std::string& text, int32_t value, int32_t* replaced);
// Mode 6.
void RunQuickKeyMacro();
// Forgets the running program (tests).
void ResetFleetrun();
