/*
 * Runs a tool's body between opening and closing a VISA session. The status results of the VISA
 * calls are ignored here because OnException, once installed by Watch, shows a box and ends the
 * process on a failure. RunTool therefore watches the resource manager before opening the
 * instrument, and the instrument before the first transfer. The command line is kept in a static
 * so the handler can name it.
 */
#include "tools/smalltools/tool_frame.h"

#include <cstdlib>
#include <memory>

#include "tools/desktop/tool_desktop.h"

namespace smalltools {
namespace {

constexpr const char* kInstrument = "GPIB0::7::INSTR";
constexpr uint64_t kTimeoutMs = 10000;

// Set by RunTool before its first VISA call, since the handler is installed with a null user
// pointer and has no other way to get it.
std::string& CommandLine() {
  static std::string line;
  return line;
}

visa::ViStatus OnException(visa::ViSession vi, visa::ViEventType, visa::ViEvent event,
                           visa::ViAddr) {
  visa::ViStatus status = visa::VI_SUCCESS;
  char operation[visa::kViTextSize] = {};
  char description[visa::kViTextSize] = {};
  visa::viGetAttribute(event, visa::VI_ATTR_STATUS, &status);
  visa::viGetAttribute(event, visa::VI_ATTR_OPER_NAME, operation);
  visa::viStatusDesc(vi, status, description);
  ShowBox("Error executing " + CommandLine(), FailureText(operation, description), MB_OK | MB_ICONEXCLAMATION);
  // The failing call does not return to its caller, so code after a VISA call may assume it
  // succeeded. Exiting here also skips the Unwatch calls in RunTool.
  std::exit(1);
}

void Watch(visa::ViSession vi) {
  visa::viInstallHandler(vi, visa::VI_EVENT_EXCEPTION, OnException, nullptr);
  visa::viEnableEvent(vi, visa::VI_EVENT_EXCEPTION, visa::VI_HNDLR, visa::VI_NULL);
}

// Undoes Watch in reverse and then closes; with the handler already removed, a failing viClose
// shows no box.
void Unwatch(visa::ViSession vi) {
  visa::viDisableEvent(vi, visa::VI_EVENT_EXCEPTION, visa::VI_HNDLR);
  visa::viUninstallHandler(vi, visa::VI_EVENT_EXCEPTION, OnException, nullptr);
  visa::viClose(vi);
}

}  // namespace

std::string CommandLineOf(int argc, char** argv) {
  std::string line = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  return line;
}

std::string FailureText(const std::string& operation, const std::string& statusText) {
  return "This program has experienced a problem communicating "
         "with the oscilloscope application.\n"
         "(The I/O function is: \"" +
         operation + "\", and the error string is: \n\"" + statusText +
         "\".) \n\n"
         "Please make sure the Corvane I/O Libraries are installed "
         "and configured correctly.";
}

void ShowBox(const std::string& title, const std::string& text, UINT type) {
  // The desktop starts with the first box and lasts until the process exits, so a run that shows
  // nothing does not start one.
  static const std::unique_ptr<tooldesk::cDesktop> desktop = tooldesk::cDesktop::Start(nullptr);
  tooldesk::ShowMessageBox(HWND(), text, title, type);
}

void WriteCommand(visa::ViSession vi, const std::string& text) {
  uint32_t written = 0;
  visa::viWrite(vi, reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<uint32_t>(text.size()), &written);
}

std::string ReadReply(visa::ViSession vi) {
  uint8_t buffer[kReplyBytes] = {};
  uint32_t got = 0;
  visa::viRead(vi, buffer, kReplyBytes, &got);
  // Drops the terminator: "4\n" arrives as 2 bytes and gives "4". The test keeps an empty read
  // from wrapping the unsigned count.
  if (got > 0) --got;
  return std::string(reinterpret_cast<const char*>(buffer), got);
}

std::string Query(visa::ViSession vi, const std::string& text) {
  WriteCommand(vi, text);
  return ReadReply(vi);
}

int RunTool(const std::string& commandLine, const std::function<void(visa::ViSession)>& body) {
  CommandLine() = commandLine;
  visa::ViSession rm = visa::VI_NULL;
  visa::viOpenDefaultRM(&rm);
  Watch(rm);
  visa::ViSession vi = visa::VI_NULL;
  visa::viOpen(rm, kInstrument, visa::VI_NULL, visa::VI_NULL, &vi);
  Watch(vi);
  visa::viSetAttribute(vi, visa::VI_ATTR_TMO_VALUE, kTimeoutMs);
  visa::viClear(vi);
  WriteCommand(vi, "*CLS");
  // Replies must be bare values, because the parsers look at their first characters, as
  // AveragingOff does for '0'.
  WriteCommand(vi, "SYSTEM:HEADER OFF");
  body(vi);
  // The instrument session was opened from the resource manager, so it is closed first.
  Unwatch(vi);
  Unwatch(rm);
  return 0;
}

}  // namespace smalltools
