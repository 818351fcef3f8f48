// The outside voice-control program (C:\scope\bin\voice.exe, through the program map; nothing is
// mapped by default) and the record of the one the view started, which outlives the voice
// dialog. The program reports in the registry value "Active" (HKLM
// Software\Dravenholt\Lumetrum\Speakwell) that it listens; it takes registered thread messages
// ("Start Tutor", "Lumetrum configuration", WM_QUIT) on its main thread, which only a built-in
// program has. The waits run on the calling (GUI) thread on the layer's clock: the program's
// start at most 5 s, then at most 40 polls of 500 ms for "Active".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/wintypes.h"

namespace plat {
class Process;
}

constexpr const char* kVoiceProgramPath = "C:\\scope\\bin\\voice.exe";
constexpr const char* kVoiceKey = "Software\\Dravenholt\\Lumetrum\\Speakwell";
constexpr const char* kVoiceActiveValue = "Active";
constexpr const char* kStartTutorMessage = "Start Tutor";
constexpr const char* kVoiceConfigurationMessage = "Lumetrum configuration";
constexpr int32_t kVoicePolls = 40;
constexpr DWORD kVoicePollMs = 500;
constexpr DWORD kVoiceIdleWaitMs = 5000;

// A started program: empty (no process) means "no voice program".
struct sVoiceProgram {
  std::shared_ptr<plat::Process> process;
  DWORD processId = 0;
  bool Running() const { return process != nullptr; }
};

// The program `path` started with no command line: the record, empty when it could not start.
sVoiceProgram LaunchVoiceProgram(const std::string& path, int32_t showCommand);
// Asks the program to end (WM_QUIT) while it runs and waits for "Active" to leave 1; a program
// still running then is ended. The exit code read first (259 while it was running).
DWORD StopVoiceProgram(const sVoiceProgram& program);
// Posts a registered message to the program's main thread; false when nothing took it.
bool PostVoiceMessage(const sVoiceProgram& program, const char* registeredName);
// "Active" as a number; 0 when the key or value is missing or of another type.
DWORD ReadVoiceActive();

// The record the view keeps.
sVoiceProgram& ViewVoiceProgram();
// The configuration changed: "Lumetrum configuration" to a recorded program.
void PostVoiceConfiguration();
// The view's end: a recorded program is stopped.
void StopViewVoiceProgram();
