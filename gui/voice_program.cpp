/*
 * Starts, signals and stops an outside voice program that reports its state through a registry
 * value. Launch and stop both poll that value for a limited time, and requests are posted to the
 * program's main thread. The view's single record lives here and is shared by the dialog and the
 * functions at the end.
 */
#include "gui/voice_program.h"


#include "gui/control_support.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"

namespace voice_program {

constexpr DWORD kTerminatedCode = 1;
sVoiceProgram g_viewProgram;

// Polls "Active" until `done` says so, at most kVoicePolls times.
template <typename Done>
void PollActive(Done done) {
  // Sleeps before each read and gives up silently, so callers go on whether or not the state was
  // reached.
  for (int32_t i = 0; i < kVoicePolls; ++i) {
    plat::Sleep(kVoicePollMs);
    if (done(ReadVoiceActive())) return;
  }
}

}  // namespace voice_program

DWORD ReadVoiceActive() {
  plat::reg::Key key;
  // A missing key or value reads as 0, the same as not active.
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kVoiceKey, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  DWORD value = 0;
  return key.GetDword(kVoiceActiveValue, &value) == ERROR_SUCCESS ? value : 0;
}

sVoiceProgram LaunchVoiceProgram(const std::string& path, int32_t) {
  cWaitCursor wait;
  sVoiceProgram program;
  program.process = plat::Process::Start(std::vector<std::string>{path});
  if (!program.process) return {};
  program.processId = program.process->Id();
  program.process->WaitForInputIdle(kVoiceIdleWaitMs);
  // The record is returned even if the program never reports itself active in time.
  voice_program::PollActive([](DWORD active) { return active != 0; });
  return program;
}

DWORD StopVoiceProgram(const sVoiceProgram& program) {
  if (!program.process) return 0;
  cWaitCursor wait;
  // Taken before the stop, so a program that was still running returns STILL_ACTIVE (259) and not
  // its final code.
  const DWORD code = program.process->ExitCode();
  if (code == STILL_ACTIVE) {
    if (const uint64_t thread = program.process->MainThreadId())
      ui::PostThreadMessage(thread, WM_QUIT, 0, 0);
    voice_program::PollActive([](DWORD active) { return active != 1; });
    // A program no thread message reaches (a host program) is ended here.
    if (!program.process->HasExited()) program.process->Terminate(voice_program::kTerminatedCode);
  }
  return code;
}

bool PostVoiceMessage(const sVoiceProgram& program, const char* registeredName) {
  if (!program.process) return false;
  const uint64_t thread = program.process->MainThreadId();
  return thread != 0 &&
         ui::PostThreadMessage(thread, ui::RegisterWindowMessage(registeredName), 0, 0) != FALSE;
}

sVoiceProgram& ViewVoiceProgram() { return voice_program::g_viewProgram; }

void PostVoiceConfiguration() {
  if (voice_program::g_viewProgram.Running())
    PostVoiceMessage(voice_program::g_viewProgram, kVoiceConfigurationMessage);
}

void StopViewVoiceProgram() {
  if (!voice_program::g_viewProgram.Running()) return;
  StopVoiceProgram(voice_program::g_viewProgram);
  voice_program::g_viewProgram = {};
}
