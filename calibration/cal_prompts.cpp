/*
 * Fills the user message table with the calibration prompts and shows them as modal questions.
 * Registration builds one record per prompt in static storage and hands its address to the table.
 * Showing a prompt reads the text back through that table, puts the channel digit in, and loops
 * over two message boxes until the user goes on or confirms the cancel. The answer travels back as
 * a step result, so a caller can return it like the result of a run.
 */
#include "calibration/cal_prompts.h"

#include <cstring>

#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "core/user_messages.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"

namespace {

constexpr int32_t kStatusType = 2, kErrorType = 1;
constexpr int32_t kStatusPriority = 20, kServicePriority = 50, kHardwarePriority = 45;
constexpr uint32_t kNoTimeOut = 2147483647u;
constexpr size_t kPromptChars = 159;
constexpr const char* kCalPromptTitle = "Calibration";
constexpr const char* kCancelQuestion = "Are you sure you want to Cancel Calibration?";
constexpr const char* kCancelTitle = "Cancel Calibration";

// Position is meaning here: the entry for message m sits at m - 250, so the sixth text belongs to
// 255. Inserting a text in the middle would shift the later ones away from their numbers and from
// the cases in PromptRecord.
constexpr const char* kPromptTexts[kCalPromptCount] = {
    "Connect Aux Out to Channel % with a 50 ohm cable",
    "Connection not detected. Please re-connect cable to Channel % ",
    "Connect Aux Out to Aux Trig In",
    "Disconnect everything from all inputs and Aux Out",
    "Connect Aux Out to Ext Trig with a 50 ohm cable",
    "Fine interpolator gain cal failed: Service is required",
    "Fine interpolator handshake failed: Service is required",
    "Hole code(s) detected in acquisition: Service is required",
    "Acquisition failure in cable connected test",
    "Connect Aux Out to Channel % with the supplied cable (Part# 71255-37731)",
    "Please check to make sure that Aux Out is connected to Channel % with the supplied cable "
    "(Part# 71255-37731)",
    "Connect a BNC shorting cap to Channel %",
    "Please check to make sure that a valid 10MHz source is connected to Channel 1",
    "Aborting Cal, Signal between Aux Out and a channel input is still being detected",
    "Please connect 52807A to Channel %",
    "Please connect 52807A to Channel %, Also verify the RS232 port on 52807A is connected to "
    "Serial port on Lumetra",
    "Acquisition RAM cal failed: Service is required",
    "Please connect 52807A to a BNC shorting cap, Also verify the RS232 port on 52807A is "
    "connected to Serial port on Lumetra",
};

// The type and priority of each prompt: service errors among the status prompts.
sUserMessage PromptRecord(int32_t message) {
  int32_t type = kStatusType, priority = kStatusPriority;
  if (message == 255) {
    type = kErrorType;
    priority = kServicePriority;
  } else if (message == 256 || message == 257 || message == 266 || message == 267) {
    type = kErrorType;
    priority = kHardwarePriority;
  }
  return {type, priority, kNoTimeOut, kPromptTexts[message - kFirstCalPrompt], nullptr};
}

sUserMessage* PromptRecords() {
  // Static, because the message table is given pointers to these records and they must outlive the
  // registration call.
  static sUserMessage records[kCalPromptCount];
  return records;
}

}  // namespace

void RegisterCalPrompts() {
  sUserMessage* records = PromptRecords();
  for (int32_t m = kFirstCalPrompt; m <= kLastCalPrompt; ++m) {
    records[m - kFirstCalPrompt] = PromptRecord(m);
    SetUserMessageEntry(m, &records[m - kFirstCalPrompt]);
  }
}

const char* CalPromptText(int32_t message, int32_t channel, char (&buffer)[160]) {
  buffer[0] = '\0';
  if (message < kFirstCalPrompt || message > kLastCalPrompt) return buffer;
  const sUserMessage* record = GetUserMessage(message);
  // The built-in text stands in when the table has no record or no text for the message, so a
  // prompt can be shown before RegisterCalPrompts has run.
  const char* text = record && record->text ? record->text : kPromptTexts[message - kFirstCalPrompt];
  std::strncpy(buffer, text, kPromptChars);
  // strncpy writes no terminator when the text has 159 characters or more.
  buffer[kPromptChars] = '\0';
  // Channel 2 gives '3'. A channel outside 0-8, such as -1, gives '1', so the result stays a
  // single digit.
  const char digit = static_cast<char>('1' + (channel >= 0 && channel <= 8 ? channel : 0));
  for (char* p = buffer; *p; ++p)
    if (*p == '%') *p = digit;
  return buffer;
}

int32_t CalPrompt(int32_t message, int32_t channel, int32_t beep) {
  char text[160];
  CalPromptText(message, channel, text);
  cCalNeighbours& n = CalNeighbours();
  if (beep) n.Beep();
  n.HideCancelBox();
  int32_t result = kCalPassed;
  for (;;) {
    // Anything but OK leads to the question, and anything but Yes leads back to the prompt. The
    // cancel is passed on as the return value; the progress clock's flag is not set here.
    if (ui::MessageBox(n.CalDialogWindow(), text, kCalPromptTitle, MB_OKCANCEL) == IDOK) break;
    if (ui::MessageBox(n.CalDialogWindow(), kCancelQuestion, kCancelTitle, MB_YESNO) == IDYES) {
      result = kCalAborted;
      break;
    }
  }
  n.ShowCancelBox();
  n.RepaintCalDialogs();
  return result;
}
