// The three remote sessions (GPIB, LAN, internal) and the objects they share: what the session
// threads, the GUI-thread execution, the replies and the command handlers reach of them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "remote/lang/pxl_base.h"

struct pxl_memmgr;
struct pxl_stream;
struct sPxlLanguage;
struct sPxlParser;
struct sPxlReporter;
struct sPxlSemeval;
struct sPxlTeeReporter;
namespace plat {
class Event;
}

enum eRemoteSessionId : int32_t { kGpibSession = 0, kLanSession = 1, kInternalSession = 2 };
inline constexpr int32_t kRemoteSessionCount = 3;

// Each session's reply buffer: a reply is a NUL-terminated text from the buffer's start.
inline constexpr size_t kReplyBufferSize = 33056;
// The parser's working buffer of every session.
inline constexpr uint32_t kParserBufferSize = 0x8000;
// The message-status ring of a session.
inline constexpr int32_t kMessageStatusRing = 1024;

// Header options of a session (bits of its options word).
inline constexpr uint16_t kOptionHeaders = 2;
inline constexpr uint16_t kOptionLongForm = 4;

struct sRemoteSession {
  eRemoteSessionId id;
  sPxlSemeval* evaluator = nullptr;
  pxl_stream* stream = nullptr;
  sPxlReporter* reporter = nullptr;
  // Read by the other session's thread while it waits for this one's teardown.
  std::atomic<sPxlParser*> parser{nullptr};
  pxl_stream* debug = nullptr;
  // The internal session's own language handle (the others use the shared one).
  sPxlLanguage* language = nullptr;
  // The statuses of finished program messages, a post-mortem record.
  int16_t ring[kMessageStatusRing] = {};
  int32_t ringIndex = 0;
  int32_t ringWraps = 0;
  // Header options; cleared when the parser starts a run.
  uint16_t options = 0;
  // The reply being built and where the next text goes.
  std::unique_ptr<char[]> reply;
  size_t replyPos = 0;
  // Signalled by the GUI thread when it has run a unit this session handed over.
  std::shared_ptr<plat::Event> completion;
};

// The session (never null for 0-2).
sRemoteSession& RemoteSession(int32_t id);
// The session whose parser this is; null for a parser of no session.
sRemoteSession* SessionOfParser(const sPxlParser* parser);

// The shared objects (null before InitRemoteInterface and after the teardown).
pxl_memmgr* RemoteMemoryManager();
sPxlTeeReporter* RemoteTeeReporter();
