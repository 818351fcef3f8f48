// Every command of a remote session runs on the GUI thread: the session's thread hands each
// parsed unit to the main view (message WM_USER + 20) and waits until the GUI thread has run it.
// Command strings of the application itself run at once through the internal session, on the
// calling thread, which is the GUI thread.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"
#include "remote/lang/pxl_base.h"

struct pxl_stream;
struct sPxlOpInfo;

// The message that carries a unit to the view: wParam the unit, lParam the hand-over record.
inline constexpr UINT kRemoteUnitMessage = 0x0400 + 20;  // WM_USER + 20
// The longest internal command text and reply (with the terminating NUL).
inline constexpr int32_t kInternalCommandSize = 1024;

// The execute step of every session's parser. On a thread that is inside an internal execution
// the unit runs at once; otherwise it goes to the GUI thread and the caller waits for it. -56
// when there is no view to take it or the remote interface is shutting down (the unit is then
// refused).
pxl_status ExecuteOnGuiThread(sPxlOpInfo* unit, uint8_t endOfMessage);
// A command whose handler only raises a flag that a long run on the GUI thread reads (the cancel
// of a running self test): its units run at once on the session's own thread, so that a second
// session reaches the run while the GUI thread is busy with it. The handler must touch nothing
// but what is safe from any thread.
void RunOnSessionThread(uint32_t functionCode);

// The view's handling of kRemoteUnitMessage, on the GUI thread: runs the unit, commits the
// settings change unless the unit left nothing for it (see CommitPendingSince) and wakes the
// waiting session thread. A message whose unit was refused meanwhile does nothing.
LRESULT RunRemoteUnit(WPARAM unit, LPARAM record);
// The shutdown of the remote interface: every unit handed over and not yet taken by the GUI
// thread (also one whose message went with the destroyed view) is refused with -56, and so is
// every unit handed over from now on, so that no session thread waits for a GUI thread that no
// longer runs them. A unit the GUI thread is running finishes.
void RefuseRemoteUnits();
// Units are taken again (the remote interface starts anew).
void AcceptRemoteUnits();

// Runs `work(context)` on the GUI thread as an internal execution, one at a time with every
// remote unit, while the calling thread waits; returns what the work returned. For the parts of
// a reply that a session thread produces after its handler has returned but that touch the
// controls or the signals (only the GUI thread may). On a thread inside an internal execution
// (the GUI thread itself) the work runs at once. -56 when no GUI thread takes it.
pxl_status RunOnGuiThread(pxl_status (*work)(void* context), void* context);

// Runs `command` (at most 1023 characters) through the internal session and copies the reply
// (at most 1023 characters and a NUL) into `reply`, which holds kInternalCommandSize bytes.
// Returns the nonzero run status of the internal parser, else 0; -56 without an internal
// session. Command errors stay in the internal session's error queue (":SYST:ERR? STRING;").
pxl_status ExecuteCommandString(const char* command, char* reply);
// The same for the rest of the application, with the execution depth raised around it.
void ExecuteInternalCommand(const char* command, char* reply);
// A command string that stands for itself, as a remote session's unit does (typed into the
// command dialog): run as ExecuteInternalCommand, then what it left pending is committed as the
// hand-over of a remote unit commits it (the acquisition a Run released or a change paused).
// Commands inside an action of the application's own leave the commit to that action.
void ExecuteInternalCommandCommitted(const char* command, char* reply);

// The output function of the whole-subsystem setup queries: the reply is a prefix and what the
// session's own parser answers to a program message (its last character, the terminator, left
// out), whole however long. The message runs on the GUI thread as an internal execution, through
// a private string stream; the parser's streams are restored afterwards. Returns 0 or the nested run's status.
struct sPxlParser;
struct sSessionReplyArea {
  int32_t reserved;
  const char* prefix;
  const char* message;  // at most 1023 characters
  sPxlParser* parser;
};
pxl_status OutputSessionParserReply(pxl_stream* out, void* area, intptr_t arg1, sPxlOpInfo* op,
                                    intptr_t arg2);

// Runs `command` (at most 1023 characters) through another session's parser in the same way,
// and copies what that parser answers (at most 1023 characters and a NUL) into `reply`, which
// holds kInternalCommandSize bytes. Returns 0 or the run's nonzero status (the reply is then
// empty); -56 without a parser, command or reply.
pxl_status ExecuteOnSessionParser(sPxlParser* parser, const char* command, char* reply);

// Internal executions in progress (changed only on the GUI thread); replies skip the flush of
// pending control changes while it is nonzero.
int32_t InternalExecutionDepth();
// A remote command is being run on the GUI thread (and how deeply nested).
bool IsRemoteCommandExecuting();
