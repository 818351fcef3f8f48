// What slewcheck, avgcount and avgswitch share: the VISA session to the instrument at
// "GPIB0::7::INSTR" with the exception handler that reports any failure and ends the program,
// and the message boxes they show (these programs have no window of their own).
#pragma once
#include <functional>
#include <string>

#include "platform/ui/winuser.h"
#include "tools/iolib/visa.h"

namespace smalltools {

// The size of a reply buffer.
constexpr uint32_t kReplyBytes = 80;

// The program's command line as the failure box's caption names it.
std::string CommandLineOf(int argc, char** argv);
// Opens the session, clears the instrument, sends "*CLS" and "SYSTEM:HEADER OFF", runs the body
// and closes: the exit code (0; a failure ends the program with 1 inside the handler).
int RunTool(const std::string& commandLine, const std::function<void(visa::ViSession)>& body);
void WriteCommand(visa::ViSession vi, const std::string& text);
// One reply of at most kReplyBytes bytes without its last byte (the line feed).
std::string ReadReply(visa::ViSession vi);
std::string Query(visa::ViSession vi, const std::string& text);
// A message box with its title (MB_* style bits).
void ShowBox(const std::string& title, const std::string& text, UINT type = MB_OK);
// The text of the failure box.
std::string FailureText(const std::string& operation, const std::string& statusText);

}  // namespace smalltools
