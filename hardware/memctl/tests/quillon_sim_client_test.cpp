/*
 * Runs the simulator client against a scripted TCP server in the same process and checks both ends
 * of the talk: the exact request texts that reach the server, and the results and status the
 * client derives from the replies. A test builds a list of steps, and the server thread greets,
 * reads one length-prefixed request per step, records it and acts on the step. The record belongs
 * to that thread until it is joined, and it ends when the connection closes or a wait runs out. So
 * a test must close the client's connection before it asks for the requests, and look at the
 * timeout flag only after that.
 */
#include "hardware/memctl/sim/quillon_sim_client.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace quillon_sim_client_test {

namespace net = plat::net;
constexpr uint32_t kLoopback = 0x7F000001;
// No step of a script may take this long: the server gives up and the test fails.
constexpr int kWatchdogMs = 15000;

// Puts a four-byte big-endian length before the text. The length counts the text alone, so "F"
// becomes 00 00 00 01 46.
std::string Frame(const std::string& text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::string f(4, '\0');
  f[0] = static_cast<char>(n >> 24);
  f[1] = static_cast<char>(n >> 16);
  f[2] = static_cast<char>(n >> 8);
  f[3] = static_cast<char>(n);
  return f + text;
}

// One step of a scripted server: after reading one request it sends `bytes` (already framed),
// or closes the connection.
struct sStep {
  // When this is empty and `drop` is false, the request gets no answer and the server goes on to
  // the next step.
  std::string bytes;
  bool drop = false;        // close instead of replying
  bool closeAfter = false;  // close after sending the bytes
};
// Only this helper adds a length header. Raw and Cut take the bytes as they stand, so that a test
// can send a header that is wrong or promises more than follows.
sStep Reply(const std::string& text) { return {Frame(text)}; }
sStep Raw(const std::string& bytes) { return {bytes}; }
sStep Drop() { return {"", true}; }
sStep Cut(const std::string& bytes) { return {bytes, false, true}; }

// A simulation server on a free loopback port that greets, then answers each request with the
// next step of its script and records what it was sent; past the script it only records, until
// the client closes. Every wait has the watchdog.
class cScriptedServer {
 public:
  cScriptedServer(std::string greeting, std::vector<sStep> script)
      : greeting_(std::move(greeting)), script_(std::move(script)) {
    // Port 0 lets the system choose a free port. The socket listens before the constructor
    // returns, so a client may connect at once and wait in the backlog until the thread accepts
    // it.
    listener_ = net::ListenTcp({kLoopback, 0}, 1);
    net::Endpoint at;
    net::LocalEndpoint(listener_, &at);
    port_ = at.port;
    // Started last, because Serve uses the listener and the script. The members declared after
    // `thread_` are ready too, since all of them are initialized before the constructor's body
    // runs.
    thread_ = std::thread([this] { Serve(); });
  }
  ~cScriptedServer() {
    // The thread must end before the listener is closed, as it may still be waiting on it.
    // Destroying a thread that was not joined would also terminate the program.
    Finish();
    net::CloseSocket(listener_);
  }
  uint16_t Port() const { return port_; }
  // Waits for the server's end (the client must have closed) and answers the requests.
  const std::vector<std::string>& Requests() {
    // The server thread fills `requests_` without a lock. The join puts all its writes before this
    // read.
    Finish();
    return requests_;
  }
  // Meaningful only once the server thread has been joined through Requests, because the flag is a
  // plain bool that the thread writes.
  bool TimedOut() const { return timedOut_; }

 private:
  void Finish() {
    // Requests and the destructor both come here, and a thread can be joined only once. The later
    // call finds nothing to join.
    if (thread_.joinable()) thread_.join();
  }
  bool Wait(net::SOCKET s) {
    pollfd p{s, POLLIN, 0};
    // A peer that closed also counts as readable, so a normal close is left for Recv to report. A
    // result of 0 is the timeout and -1 a poll error, and both set the flag.
    if (::poll(&p, 1, kWatchdogMs) == 1) return true;
    timedOut_ = true;
    return false;
  }
  // TCP may deliver a frame in pieces, so this loops until all `n` bytes are there. The watchdog
  // starts again for each piece.
  bool ReadAll(net::SOCKET s, char* at, int n) {
    while (n > 0) {
      if (!Wait(s)) return false;
      const int got = net::Recv(s, at, n);
      // Zero means the client closed. This ends the reading without setting `timedOut_`, since it
      // is how a script normally finishes.
      if (got <= 0) return false;
      at += got;
      n -= got;
    }
    return true;
  }
  bool ReadRequest(net::SOCKET s) {
    unsigned char h[4];
    if (!ReadAll(s, reinterpret_cast<char*>(h), 4)) return false;
    // Each shifted byte is widened to an unsigned type first. As a plain int, a first byte of 0x80
    // or more would be shifted into the sign bit.
    const uint32_t n = uint32_t{h[0]} << 24 | uint32_t{h[1]} << 16 | uint32_t{h[2]} << 8 | h[3];
    std::string text(n, '\0');
    if (n && !ReadAll(s, text.data(), static_cast<int>(n))) return false;
    // Only complete requests are recorded, and before the step is acted on, so a request answered
    // by a drop is in the list too.
    requests_.push_back(text);
    return true;
  }
  void Send(net::SOCKET s, const std::string& bytes) {
    if (!bytes.empty()) net::Send(s, bytes.data(), static_cast<int>(bytes.size()));
  }
  void Serve() {
    if (!Wait(listener_)) return;
    const net::SOCKET s = net::Accept(listener_, nullptr, nullptr);
    if (s == net::INVALID_SOCKET) return;
    if (!greeting_.empty()) Send(s, Frame(greeting_));
    bool open = true;
    for (const sStep& step : script_) {
      if (!ReadRequest(s)) {
        open = false;
        break;
      }
      if (step.drop) {
        open = false;
        break;
      }
      Send(s, step.bytes);
      if (step.closeAfter) {
        open = false;
        break;
      }
    }
    // Requests past the script are kept but not answered. An extra request therefore shows up in a
    // test's comparison instead of being lost.
    while (open && ReadRequest(s)) {
    }
    // For a drop or a cut reply, this close is what the client sees as the lost connection.
    net::CloseSocket(s);
  }

  std::string greeting_;
  std::vector<sStep> script_;
  net::SOCKET listener_ = net::INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::string> requests_;
  bool timedOut_ = false;
};

cQuillonSimClient::sStatus StatusOf(const cQuillonSimClient& c) {
  cQuillonSimClient::sStatus s;
  c.GetStatus(&s);
  return s;
}

// Runs `op` on a client connected to a server with `script`; answers the requests the server
// saw after the greeting.
std::vector<std::string> RunScript(std::vector<sStep> script,
                                   const std::function<void(cQuillonSimClient&)>& op,
                                   cQuillonSimClient::sStatus* status = nullptr) {
  // The greeting "R" is the one that lets Connect succeed. The server is declared outside the
  // client's block, so it outlives the client.
  cScriptedServer server("R", std::move(script));
  std::vector<std::string> requests;
  {
    cQuillonSimClient client("127.0.0.1", server.Port());
    EXPECT_TRUE(client.Connect());
    op(client);
    // Taken before Disconnect, so that it shows what `op` left behind.
    if (status) *status = StatusOf(client);
    client.Disconnect();
    // This joins the server thread, which is still reading until the client disconnects. Without
    // the Disconnect above, it would block until the watchdog fired.
    requests = server.Requests();
  }
  EXPECT_FALSE(server.TimedOut());
  return requests;
}

// The first argument of a register access is its width in bytes, and it selects the letter: 1
// gives B, 2 gives W and 4 gives L. Addresses and data go out as lowercase hex without leading
// zeros.
TEST(QuillonSimClient, RequestsAreWrittenAsTheServerReadsThem) {
  struct Case {
    const char* name;
    std::function<bool(cQuillonSimClient&)> op;
    std::vector<std::string> replies;
    std::vector<std::string> sent;
  };
  uint32_t words[3] = {};
  const Case cases[] = {
      {"16-bit write",
       [](cQuillonSimClient& c) {
         c.WriteRegister(2, 0x10000020, 0x1234);
         return true;
       },
       {"F"}, {"W.W1A10000020D1234"}},
      {"8-bit write keeps 8 bits",
       [](cQuillonSimClient& c) {
         c.WriteRegister(1, 0x10, 0x1FF);
         return true;
       },
       {"F"}, {"W.B1A10Dff"}},
      {"32-bit write of 0", [](cQuillonSimClient& c) {
         c.WriteRegister(4, 0x20000000, 0);
         return true;
       },
       {"F"}, {"W.L1A20000000D0"}},
      {"16-bit read keeps 16 bits",
       [](cQuillonSimClient& c) { return c.ReadRegister(2, 0x10000004) == 0x2345; },
       {"D12345"}, {"R.W1A10000004"}},
      {"memory read of 5 samples takes 3 words",
       [&words](cQuillonSimClient& c) {
         // Two samples share a 32-bit word, so 5 samples round up to 3 words. They lie at byte
         // addresses 0, 4 and 8, which agrees with the E8 in the request.
         return c.ReadMemory(0, words, 5) && words[0] == 1 && words[1] == 0xA && words[2] == 3;
       },
       {"D1DaD3"}, {"RMEMA0E8"}},
      {"memory write and transfer",
       [](cQuillonSimClient& c) { return c.StartTransfer() && c.WriteMemory(0x90000000, 0xBAD1); },
       {"F", "F"}, {"XMEM", "WMEMA90000000Dbad1"}},
      {"time advance", [](cQuillonSimClient& c) { return c.AdvanceTime(2000); }, {"F"},
       {"Y1:2000"}},
      {"trigger step", [](cQuillonSimClient& c) { return c.StepTrigger(); }, {"F"},
       {"STI:TAA=%"}},
      {"a slot without a chip number is chip 8",
       [](cQuillonSimClient& c) { return c.SetPattern(5, 3, 0) == 1; }, {"F"},
       {"STI:WV15=STEP;TX15=1000;TY15=1000;TA15=0;VX15=191;VY15=64;IN"}},
      {"RAM pattern on the second input",
       [](cQuillonSimClient& c) { return c.SetPattern(8, 3, 1) == 1 && c.GetPattern(3, 1) == 8; },
       {"F"}, {"STI:WV16=RAMF;TA16=0.5;RF16=/quillon/lib/qlsim/rams/kSquare;IN"}},
      {"status", [](cQuillonSimClient& c) { return c.QueryStatus() == cQuillonSimClient::kIdle; },
       {"I"}, {"S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sStep> script;
    for (const std::string& r : c.replies) script.push_back(Reply(r));
    bool ok = false;
    const auto sent = RunScript(script, [&](cQuillonSimClient& client) { ok = c.op(client); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(sent, c.sent);
  }
}

// A read of 6 samples needs 3 items, so "D5D6" is one short and counts as missing items, not bad
// syntax. An item may have at most eight hex digits: "D12345678" passes and "D123456789" does not.
TEST(QuillonSimClient, RepliesAreJudgedByTheirLetterAndItems) {
  constexpr int32_t kBadSize = cQuillonSimClient::kInvalidBufferSize;
  constexpr int32_t kMissing = cQuillonSimClient::kMissingItems;
  constexpr int32_t kSyntax = cQuillonSimClient::kInvalidSyntax;
  constexpr int32_t kServer = cQuillonSimClient::kServerError;
  struct Case {
    const char* reply;
    uint32_t samples;  // 0: a 32-bit register read
    bool ok;
    uint32_t first;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"DaBc", 0, true, 0xABC, 0, ""},
      {"D5D6", 6, false, 0, kMissing, "Error: Data Block From Server Missing Items"},
      {"D123456789", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"D12345678", 0, true, 0x12345678, 0, ""},
      {"D", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"DD1", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"D1g", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"D-1", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"F", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"R", 0, false, 0, kSyntax, "Error: Invalid Syntax From Server"},
      {"E", 0, false, 0, kServer, "Error: Server Detected An Error"},
      {"E", 6, false, 0, kServer, "Error: Server Detected An Error"},
      {"D7D8D9D10", 6, true, 7, 0, ""},  // items past the request are ignored
      // An uppercase D inside an item splits it: the server writes lowercase digits.
      {"D1Dd", 4, true, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    bool ok = false;
    uint32_t first = 0;
    cQuillonSimClient::sStatus status;
    RunScript({Reply(c.reply)},
        [&](cQuillonSimClient& client) {
          if (c.samples == 0) {
            first = client.ReadRegister(4, 0x10000000);
            // ReadRegister returns the value itself and has no room for a failure, so success is
            // read from the status code.
            ok = StatusOf(client).code == 0;
          } else {
            uint32_t words[3] = {};
            ok = client.ReadMemory(0, words, c.samples);
            first = words[0];
          }
        },
        &status);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) EXPECT_EQ(first, c.first);
    EXPECT_EQ(status.code, c.code);
    EXPECT_STREQ(status.text, c.text);
  }
  // Requests for no item or more than a reply can carry are refused without a request.
  cQuillonSimClient::sStatus status;
  // The script is empty, so a request sent by mistake would be recorded and fail the check below.
  // The second size needs kMaxItems + 1 words, one too many.
  const auto sent = RunScript({}, [&](cQuillonSimClient& client) {
    uint32_t word = 0;
    EXPECT_FALSE(client.ReadMemory(0, &word, 0));
    EXPECT_EQ(StatusOf(client).code, kBadSize);
    EXPECT_FALSE(client.ReadMemory(0, &word, 2 * cQuillonSimClient::kMaxItems + 1));
  }, &status);
  EXPECT_TRUE(sent.empty());
  EXPECT_STREQ(status.text, "Error: Invalid Data Buffer Size");
}

TEST(QuillonSimClient, BrokenFramesAndDroppedConnectionsGiveTheirCodes) {
  struct Case {
    const char* name;
    sStep step;
    int32_t code;
    const char* text;
    bool connected;  // and a later request is answered
  };
  // The length is given explicitly because the first byte is zero and would end a C string. The
  // bytes add up as 0x52 * 65536 + 0x65 * 256 + 0xC1 = 5,400,001.
  const std::string bigLength("\x00\x52\x65\xC1", 4);  // 5,400,001: past the largest reply
  // No body follows the two bad headers, so the next reply starts where the client expects a
  // header and the connection can go on. The cut reply promises 10 bytes and sends 3; its literal
  // is split so that "Fab" is not read as part of the hex escape.
  const Case cases[] = {
      {"zero length", Raw(std::string("\0\0\0\0", 4)), -6, "Error: Invalid Message From Server",
       true},
      {"too long", Raw(bigLength), -7, "Error: Msg Buffer Too Small To Hold Server Msg", true},
      {"dropped before the reply", Drop(), -5, "Server Not Responding", false},
      {"dropped inside the reply", Cut(std::string("\0\0\0\x0A" "Fab", 7)), -1,
       "Error: Server Closed The Connection", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sStep> script{c.step};
    if (c.connected) script.push_back(Reply("F"));
    cScriptedServer server("R", script);
    cQuillonSimClient client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Connect());
    EXPECT_FALSE(client.AdvanceTime(1));
    const auto status = StatusOf(client);
    EXPECT_EQ(status.code, c.code);
    EXPECT_STREQ(status.text, c.text);
    // The connection stays for what it can still carry; nothing crashes or hangs.
    EXPECT_EQ(client.WriteMemory(0, 0), c.connected);
    client.Disconnect();
    // Called for its join only, so that the timeout flag is final when it is checked.
    server.Requests();
    EXPECT_FALSE(server.TimedOut());
  }
}

TEST(QuillonSimClient, CheckConnectionTellsTheServerState) {
  struct Case {
    const char* greeting;
    const char* status;  // null: no status request is expected
    bool result;
    const char* text;
  };
  const Case cases[] = {
      {"R", "R", true, "Connection OK, Server Ready"},
      {"R", "B", true, "Connection OK, Server Busy"},
      {"R", "Y", true, "Connection OK, Server Has Data"},
      {"R", "I", true, "Connection OK, Server Idle"},
      {"R", "D", false, "Error: Invalid Syntax From Server"},
      {"R", "E", false, "Error: Server Detected An Error"},
      {"B", nullptr, false, "Error: Connection Busy"},
      {"E", nullptr, false, "Error: Server Detected An Error"},
      {"X", nullptr, false, "Error: Invalid Syntax From Server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.greeting) + (c.status ? c.status : ""));
    std::vector<sStep> script;
    // After a greeting other than "R" the script stays empty, as the client must give its verdict
    // without asking for the status.
    if (c.status) script.push_back(Reply(c.status));
    cScriptedServer server(c.greeting, script);
    cQuillonSimClient client("127.0.0.1", server.Port());
    char text[cQuillonSimClient::kCheckTextBytes] = {};
    EXPECT_EQ(client.CheckConnection(text), c.result);
    EXPECT_STREQ(text, c.text);
    // CheckConnection closes the connection it opened itself. That also lets the server thread
    // end, so no Disconnect is needed before Requests.
    EXPECT_FALSE(client.IsConnected());  // it was not connected before
    const auto& sent = server.Requests();
    EXPECT_EQ(sent, c.status ? std::vector<std::string>{"S"} : std::vector<std::string>{});
    EXPECT_FALSE(server.TimedOut());
  }
}

TEST(QuillonSimClient, NoServerIsAnErrorWithItsText) {
  // Listening briefly and closing again yields a port number that was free a moment ago, so the
  // connection attempt should be refused.
  net::SOCKET s = net::ListenTcp({kLoopback, 0}, 1);
  net::Endpoint at;
  net::LocalEndpoint(s, &at);
  net::CloseSocket(s);  // nobody listens there now
  cQuillonSimClient client("127.0.0.1", at.port);
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_STREQ(StatusOf(client).text, "Error:  Unable To Connect To Server");
  char text[cQuillonSimClient::kCheckTextBytes] = {};
  EXPECT_FALSE(client.CheckConnection(text));
  EXPECT_STREQ(text, "Error:  Unable To Connect To Server");
}

TEST(QuillonSimClient, ConfigurationNamesTheChipsIdentifiesTheServerAndSetsThePatterns) {
  struct Case {
    const char* id;
    bool configured;
  };
  // The two replies differ in the last digit only. Both runs send the same configuration requests,
  // so a wrong identity changes the result but does not cut the sequence short.
  const Case cases[] = {{"D5001c6e", true}, {"D5001c6f", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The replies match the requests by position: eight "F" for the stored pattern and the setup
    // up to "I1:", the identity for "R*L1A1000", then five for the rest, the last of them for the
    // release.
    std::vector<sStep> script(8, Reply("F"));
    script.push_back(Reply(c.id));
    for (int i = 0; i < 5; ++i) script.push_back(Reply("F"));
    bool ok = false, configured = false;
    int32_t chip0 = -1, chip2 = -1;
    const auto sent = RunScript(script, [&](cQuillonSimClient& client) {
      // Chip n, counted from 1, has inputs 2n-1 and 2n. Without a number the slot counts as chip
      // 8, so its second input is 16; once configured as the first chip, the same pattern goes out
      // again for input 2.
      client.SetPattern(1, 0, 1);  // stored while the slot has no chip number yet
      const int32_t triples[] = {0, 1, 0};  // slot 0: a two-channel chip in port mode 0
      ok = client.SendConfiguration(triples, 1, 0, "TerrazoTest0", "log.fmv0");
      configured = client.IsConfigured();
      chip2 = client.ChipNumber(2);
      chip0 = client.ChipNumber(0);
    });
    EXPECT_EQ(ok, c.configured);
    EXPECT_EQ(configured, c.configured);
    EXPECT_EQ(chip0, 0);
    EXPECT_EQ(chip2, cQuillonSimClient::kNoChip);
    const std::vector<std::string> expected = {
        "STI:WV16=STEP;TX16=0.5;TY16=0.5;TA16=0.5;VX16=128;VY16=128;IN",
        "DEF:InhibitReducerChk",
        "DEF:MSGOFF",
        "CON:SYS=KANDOR",
        "CON:FPGA=70000000",
        "CON:QUILLON1=10000000",
        "CON:DMA=80000000,20000000",
        "I1:TerrazoTest0/log.fmv0",
        "R*L1A1000",
        "ADC:2CH1=1",
        "STI:WV1=TRIA;TX1=127.5;TY1=0.5;TA1=0;VX1=255;VY1=0;IN",
        "STI:WV2=STEP;TX2=0.5;TY2=0.5;TA2=0.5;VX2=128;VY2=128;IN",
    };
    // Stops the test here if requests are missing, because the lines below index `sent` up to
    // expected.size().
    ASSERT_GE(sent.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sent[i], expected[i]) << i;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sent[expected.size()].rfind("STI:SAA=", 0), 0u);
    // Disconnect releases a configured server with "F".
    EXPECT_EQ(sent.size() == expected.size() + 2 && sent.back() == "F", c.configured);
  }
}

}  // namespace quillon_sim_client_test
