// Numbered user messages: everything the instrument tells its user on the status line is a
// message number. Showing a message puts a copy of its record into a priority-ordered list of 32
// active messages; the head of the list is the line on the status line. Timed messages expire by
// themselves (through a timer on the timer window, reaching the GUI thread as WM_USER+12), others
// stay until removed by number or cleared. Every shown message is also reported to the remote
// interface, so a remote client sees on-screen errors in its error queue.
//
// Beside it stands the critical-error box: a modal box titled "Critical Error" on a user-interface
// thread of its own, for conditions a worker thread cannot continue from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/message_table.h"

// Message numbers: 1-199 constant, 200-249 run-time slots, 250-274 filled at start-up by the
// acquisition interface (the calibration connection prompts in 250-267).
constexpr int32_t kFirstRunTimeMessage = 200;
constexpr int32_t kLastRunTimeMessage = 249;
constexpr int32_t kMessageTableSize = 274;
constexpr int32_t kFirstCalMessage = 250;
// The numbers ShowUserMessageWith, ShowSourceMessage and ShowProgressMessage take.
constexpr int32_t kLastSubstitutableMessage = 269;
// Run-time slots with fixed users.
constexpr int32_t kSourceMessageSlot = 204;
constexpr int32_t kSubstitutedMessageSlot = 205;       // messages that stay
constexpr int32_t kSubstitutedTimedMessageSlot = 206;  // messages with a time-out
constexpr int32_t kProgressMessageSlot = 207;
// "had a system firmware error": shown for a number the table does not hold.
constexpr int32_t kFirmwareErrorMessage = 13;

// The text of a substituted message fits the status line when it has at most this many
// characters; beyond it the short text is shown.
constexpr size_t kStatusLineChars = 87;
// The text of an active message: room for every text of the table (the longest has 89
// characters) and for a progress text with its bar; longer texts are cut.
constexpr size_t kActiveTextSize = 128;
// The text buffer of a run-time slot.
constexpr size_t kSlotTextSize = 256;

// One element of the active list: a copy of the record taken when the message was shown.
struct sActiveMessage {
  int32_t type;
  int32_t priority;  // for type 3 the progress index 0-7
  uint32_t duration;
  int32_t slot;      // message number - 1
  uint32_t serial;   // tells a new element from an old one in the same place
  char text[kActiveTextSize];
};

// What the messages need of the modules above them: the acquisition interface's calibration
// prompts, the status-line window, the remote reports, the setup recall and the main window. The
// defaults are the instrument without them: no prompts are added, nothing is drawn or reported,
// no recall is in progress and there is no main window to close.
class cUserMessageNeighbours {
 public:
  virtual ~cUserMessageNeighbours() = default;
  // The acquisition interface puts its calibration prompts into entries 250-267.
  virtual void RegisterCalMessages() {}
  // Message n was shown: the remote clients find it in their error queues.
  virtual void ReportShownMessage(int32_t /*n*/) {}
  // The status line now reads `text`: it becomes the remote status text.
  virtual void PublishStatusText(const char* /*text*/) {}
  // Writes `text` from the start of the status line in a text-window palette colour and blanks
  // the rest of the line.
  virtual void WriteStatusLine(int32_t /*colour*/, const char* /*text*/) {}
  // Blanks the whole status line.
  virtual void BlankStatusLine() {}
  // A setup recall is in progress.
  virtual bool IsRecallInProgress() { return false; }
  // Asks the main window to close, which runs the ordinary shutdown.
  virtual void CloseMainWindow() {}
};
cUserMessageNeighbours& UserMessageNeighbours();  // never null
// Null puts the defaults back.
void InstallUserMessageNeighbours(std::unique_ptr<cUserMessageNeighbours> impl);

// Builds the active list, the run-time slots and the message table; the acquisition interface
// adds its calibration prompts at the end. Called once by the start-up after the acquisition
// interface exists (and again in tests to start afresh).
void InitUserMessages();
// Puts `record` into table entry n (250-274; the record must outlive its use); null empties it.
// Used by the acquisition interface for its calibration prompts. False for other numbers.
bool SetUserMessageEntry(int32_t n, const sUserMessage* record);
// The record of message n, or null when the table has none.
const sUserMessage* GetUserMessage(int32_t n);

// n > 0 shows message n (after reporting it to the remote interface), n < 0 removes message -n,
// 0 clears every clearable message. Message 68 is dropped while "nouncaledmsg" is given.
void ShowUserMessage(int32_t n);
// The list operation behind ShowUserMessage, without the report and the option test. A number the
// table does not hold shows message 13.
void UpdateActiveMessages(int32_t n);
// Stores the record of run-time slot n (200-249: type, priority, duration word, the text followed
// by `appended` when given) and shows it as ShowUserMessage does.
void DefineUserMessage(int32_t n, int32_t type, int32_t priority, uint32_t duration,
                       const char* text, const char* appended);
// Builds a run-time slot from message n (1-269) with every "%" replaced by `substitution` and
// shows it. `slot` -1 picks 205 for a message that stays, 206 for a timed one. Returns the slot,
// or 0 when n (or the slot) is out of range.
int32_t ShowUserMessageWith(int32_t n, const char* substitution, int32_t slot);
// Builds slot 204 from message n (1-269) with "%" replaced by the channel digit (styles 0 and 4)
// or the source's name with a capital first letter, and shows it. 204, or 0 for a bad n.
int32_t ShowSourceMessage(int32_t sourceIndex, int32_t style, int32_t n);
// The progress line in slot 207 from message n (1-269): style 0 a bar when the message is a
// progress message (else as 6), 5 a bar shown for 1,024 ms, 6 the text ending in "...", 1-4
// remove the line. 207, or 0 for a bad n or a style above 6 (which shows message 13).
int32_t ShowProgressMessage(int32_t n, int32_t style);
// "...", "..", "." or "": the dots that make the text end in three dots.
const char* GetEllipsisSuffix(const char* text);
// Shows the head of the active list and starts its display timer.
void RedisplayMessages();
// The display timer of `slot` ran out: removes the head when it is that slot.
void ExpireUserMessage(int32_t slot);
// Writes a line on the status line in the type's colour; no text blanks it.
void ShowStatusText(int32_t type, const char* text);
// The status-line colour (text-window palette index) of a message type.
int32_t StatusColourOfType(int32_t type);
// The timer id of a slot's display timer: ((slot & 0xFF) << 8) | 3.
uint32_t MessageTimerId(int32_t slot);
// 174 while a setup recall is in progress, else 173.
int32_t GetDefaultSetupMessage();
// The character "1" plus the low byte of the channel index.
int32_t ChannelDigit(int32_t channelIndex);
// The progress percentage of a progress index (0-7).
int32_t GetProgressPercent(int32_t index);

// The active messages, head first: their numbers, and the elements themselves.
std::vector<int32_t> ActiveUserMessages();
std::vector<sActiveMessage> ActiveMessageElements();

// Shows the critical-error box (caption "Critical Error", the exclamation icon added to `style`)
// on a user-interface thread of its own and blocks the calling thread until it is answered, or
// until the program is shutting down. An answer of Cancel, Abort or No means the program cannot go
// on: the main window is asked to close, which runs the ordinary shutdown. Returns the answer
// (0 when no box could be shown).
int32_t ShowFatalError(const char* text, uint32_t style);
