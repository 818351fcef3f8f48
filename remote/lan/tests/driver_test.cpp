// The driver core on single connections driven directly through the stream interface: error
// reporting, driver actions (device clear, EOF-terminate, reset, close, disconnect), the output
// path, service requests, status and control requests.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/config.h"
#include "remote/lan/inet_core.h"
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

struct Notes {
  std::mutex m;
  std::vector<std::pair<int32_t, std::string>> errors;
  std::vector<int> srq;
  std::atomic<int> connects{0}, disconnects{0}, clears{0};
};

void OnError(int32_t code, int32_t, const char* message, intptr_t, intptr_t user) {
  auto* n = reinterpret_cast<Notes*>(user);
  std::lock_guard g(n->m);
  n->errors.emplace_back(code, message ? message : "(null)");
}
void OnSrq(int32_t asserted, intptr_t user) {
  auto* n = reinterpret_cast<Notes*>(user);
  std::lock_guard g(n->m);
  n->srq.push_back(asserted);
}
void OnClear(intptr_t user) { ++reinterpret_cast<Notes*>(user)->clears; }
int32_t OnConnect(sInetDriverHandle*, int32_t connected, intptr_t user) {
  auto* n = reinterpret_cast<Notes*>(user);
  ++(connected ? n->connects : n->disconnects);
  return 0;
}

bool HasError(Notes& n, int32_t code) {
  std::lock_guard g(n.m);
  for (auto& e : n.errors)
    if (e.first == code) return true;
  return false;
}

// One connection: a client socket and the driver's handle for the accepted side, no reader.
class Connection : public vantor::testing::TempRootTest {
 protected:
  void Open(bool telnet, int32_t bufferSize = -1) {
    mm = pxl_create_memmgr(0, 0, 0, 0);
    SOCKET l = ListenTcp({kLoopback, 0}, 1);
    ASSERT_NE(l, INVALID_SOCKET);
    Endpoint at;
    LocalEndpoint(l, &at);
    client = std::make_unique<Client>(at.port);
    SOCKET s = Accept(l, nullptr, nullptr);
    CloseSocket(l);
    ASSERT_NE(s, INVALID_SOCKET);
    int32_t st = -1;
    h = telsock_open_connection(mm, OnConnect, reinterpret_cast<intptr_t>(&notes), telnet, s,
                                "localhost", "127.0.0.1", bufferSize, nullptr, &st);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(st, 0);
    h->registerFunction(h, "ErrorNotify", reinterpret_cast<pxl_fn>(&OnError), reinterpret_cast<intptr_t>(&notes));
    h->registerFunction(h, "SRQCNotify", reinterpret_cast<pxl_fn>(&OnSrq), reinterpret_cast<intptr_t>(&notes));
    h->registerFunction(h, "DCASNotify", reinterpret_cast<pxl_fn>(&OnClear), reinterpret_cast<intptr_t>(&notes));
    if (telnet) {
      ASSERT_EQ(client->ReadExactly(6), "\xFF\xFB\x01\xFF\xFB\x03");
    }
  }
  void TearDown() override {
    if (h) h->ops->close(h);
    client.reset();
    if (mm) mm->destroy(mm);
  }
  void Put(const std::string& text) { pxl_put_block(h, text.data(), static_cast<int32_t>(text.size())); }
  std::string GetLine() {
    std::string s;
    for (;;) {
      pxl_code c = pxl_get_char(h);
      if (c >= 256) return s + "<" + std::to_string(c) + ">";
      s += static_cast<char>(c);
      if (c == '\n') return s;
    }
  }

  // True once a reader waits in the driver for input; false at the watchdog.
  bool ReaderWaits() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (h->readerWaiting.load() == 0)
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::yield();
    return true;
  }

  Notes notes;
  pxl_memmgr* mm = nullptr;
  std::unique_ptr<Client> client;
  sInetDriverHandle* h = nullptr;
};

TEST(ErrorReporting, MessagesCodesAndMerging) {
  pxl_memmgr* mm = pxl_create_memmgr(0, 0, 0, 0);
  int32_t st = 0;
  sInetDriverHandle* h = MODULE_CREATEHANDLE(mm, INET_TYPE_SOCKETS, &st);
  ASSERT_NE(h, nullptr);
  Notes n;
  h->errorNotify = OnError;
  h->errorUser = reinterpret_cast<intptr_t>(&n);

  int32_t code = 5;
  reportError(h, &code, OP_PUTCHAR, nullptr, "putCharToBuffer", "puts.cpp", 9, 0);
  EXPECT_EQ(code, -5);
  reportError(h, &code, OP_PUTCHAR, nullptr, "again", "puts.cpp", 10, 0);  // already reported
  code = 36;
  reportError(h, &code, OP_PUTCHAR, nullptr, "quiet", "puts.cpp", 11, 0);
  EXPECT_EQ(code, -36);
  code = 41;
  reportError(h, &code, 7, nullptr, "", "", 0, 0);
  code = 2;
  reportError(h, &code, 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_EQ(n.errors.size(), 3u);
  EXPECT_EQ(n.errors[0].second, "ERROR 5,parameter error; Operation: putChar; Routine: putCharToBuffer(); File: puts.cpp, Line: 9");
  EXPECT_EQ(n.errors[1].second, "ERROR 41,unknown critical error; Operation: Unknown(7)");
  EXPECT_EQ(n.errors[2].second, "(null)");
  EXPECT_TRUE(h->state.load() & ST_ERROR_REPORTED);

  struct Case {
    int32_t main, code, result;
  } merges[] = {
      {0, -2, -2},    {32, -2, -2},  {-32, -2, -2}, {17, -32, 17},
      {-36, -5, -5},  {5, -32, 5},   {-2, -7, -2},
  };
  for (auto& m : merges) {
    int32_t main = m.main;
    EXPECT_EQ(mergeStatus(m.code, &main), m.code < 0 ? -m.code : m.code);
    EXPECT_EQ(main, m.result) << m.main << " " << m.code;
  }
  EXPECT_STREQ(inetOperationName(31 + ioc_flush_output), "ioc_flush_output");
  EXPECT_STREQ(inetOperationName(61 + ios_telnet_echo_mode), "ios_telnet_echo_mode");
  EXPECT_EQ(kInetDriverOps.open(mm), nullptr);
  int32_t c = 0;
  MODULE_OPENCOMPLETE(h, &c);
  uint8_t held = 0;
  EXPECT_EQ(MODULE_CLOSEROUTINE(h, &held), 0);
  mm->destroy(mm);
}

TEST_F(Connection, SocketsOutputEndsWithOneLineFeed) {
  Open(false);
  Put("ABC");
  pxl_put_char(h, PXL_CODE_END);
  // Without "end of message parsed" the END stays buffered until a flush.
  pxl_stream_control(h, ioc_flush_output, 1);
  EXPECT_EQ(client->ReadExactly(4), "ABC\n");
  Put("D\r\n");
  pxl_stream_control(h, ioc_eom_parsed);
  pxl_put_char(h, PXL_CODE_NL_END);
  EXPECT_EQ(client->ReadExactly(4), "D\r\n\n");
}

TEST_F(Connection, TelnetOutputTranslationTable) {
  Open(true);
  struct Case {
    std::vector<int> codes;
    std::string wire;
  } cases[] = {
      {{'A', '\n', 'B', 256}, "A\r\nB\r\nSCPI> "},
      {{'\r', 256}, std::string("\r\0\r\n", 4) + "SCPI> "},
      {{'\r', '\r', 'x', 256}, std::string("\r\0\r\0x\r\n", 7) + "SCPI> "},
      {{'\n', '\r', 256}, "\r\n\r\nSCPI> "},
      {{0xFF, 256}, "\xFF\xFF\r\nSCPI> "},
  };
  for (auto& k : cases) {
    pxl_stream_control(h, ioc_eom_parsed);
    for (int c : k.codes) pxl_put_char(h, static_cast<pxl_code>(c));
    EXPECT_EQ(client->ReadExactly(k.wire.size()), k.wire);
  }
  // Blocks: two lines keep their line break; binary block data stay as they are.
  pxl_stream_control(h, ioc_eom_parsed);
  Put("L1\nL2 ");
  Put(std::string("#14\n\r\xFF") + "x");
  Put(",#0\n\n");
  pxl_put_char(h, PXL_CODE_END);
  std::string wire = std::string("L1\r\nL2 #14\n\r\xFF\xFFx,#0\n\n\r\nSCPI> ");
  EXPECT_EQ(client->ReadExactly(wire.size()), wire);
}

TEST_F(Connection, TelnetPromptAndEchoModeRequests) {
  Open(true);
  EXPECT_EQ(pxl_stream_status(h, ios_telnet_echo_mode), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(pxl_stream_status(h, ios_telnet_prompt)), "SCPI> ");
  EXPECT_EQ(pxl_stream_control(h, ioc_telnet_prompt, reinterpret_cast<intptr_t>(std::string(26, 'p').c_str())), 0);
  EXPECT_TRUE(HasError(notes, INET_ERR_PARAMETER));
  EXPECT_STREQ(reinterpret_cast<const char*>(pxl_stream_status(h, ios_telnet_prompt)), "SCPI> ");
  pxl_stream_control(h, ioc_telnet_prompt, reinterpret_cast<intptr_t>("scope$ "));
  pxl_stream_control(h, ioc_telnet_echo_mode, 2);
  EXPECT_EQ(pxl_stream_status(h, ios_telnet_echo_mode), 0);
  pxl_stream_control(h, ioc_telnet_echo_mode, 1);
  EXPECT_EQ(pxl_stream_status(h, ios_telnet_echo_mode), 1);
  EXPECT_EQ(client->ReadExactly(6), "\xFF\xFC\x01\xFF\xFC\x03");  // WONT ECHO, WONT SGA
  pxl_stream_control(h, ioc_telnet_echo_mode, 0);
  EXPECT_EQ(pxl_stream_status(h, ios_telnet_echo_mode), 2);
  EXPECT_EQ(client->ReadExactly(6), "\xFF\xFB\x01\xFF\xFB\x03");
  pxl_stream_control(h, ioc_telnet_echo_mode, 7);
  pxl_stream_control(h, ioc_flush_output, 1);
  EXPECT_EQ(client->ReadExactly(7), "scope$ ");
  EXPECT_EQ(pxl_stream_status(h, ios_connection_type), INET_TYPE_TELNET);
  EXPECT_STREQ(reinterpret_cast<const char*>(pxl_stream_status(h, ios_ipaddr)), "127.0.0.1");
  EXPECT_EQ(pxl_stream_status(h, ios_sockets_portno), 0);
  EXPECT_TRUE(HasError(notes, INET_ERR_NOT_SUPPORTED));
}

TEST_F(Connection, TelnetServiceRequestMessage) {
  Open(true);
  h->ops->spollSet(h, 0x20);  // not enabled: nothing
  EXPECT_TRUE(notes.srq.empty());
  h->ops->spollEnSet(h, 0x20 | kStatusRQS);
  EXPECT_EQ(h->ops->spollEnRead(h), 0x20);
  EXPECT_EQ(client->ReadExactly(23), " <Service Request +96> ");
  EXPECT_EQ(notes.srq, (std::vector<int>{1, 0}));
  EXPECT_EQ(h->ops->spollRead(h), 0x60);  // RQS while an enabled bit is set
  h->ops->spollSet(h, kStatusRQS);        // no effect
  h->ops->spollClear(h, 0x20);
  EXPECT_EQ(h->ops->spollRead(h), 0);
  EXPECT_EQ(notes.srq.size(), 2u);
}

TEST_F(Connection, SocketsServiceRequestWithoutControlConnectionIsPolledSilently) {
  Open(false);
  h->ops->spollEnSet(h, 0x20);
  h->ops->spollSet(h, 0x20);
  EXPECT_EQ(notes.srq, (std::vector<int>{1, 0}));
  EXPECT_EQ(h->ops->spollRead(h), 0x60);
}

TEST_F(Connection, ReadsDeliverBytesAndBlocksWaitForTheRest) {
  Open(false);
  client->Send("ab");
  EXPECT_EQ(pxl_get_char(h), 'a');
  pxl_unget_char(h);
  EXPECT_EQ(pxl_get_char(h), 'a');
  EXPECT_EQ(pxl_get_char(h), 'b');
  client->Send("0123");
  auto rest = std::async(std::launch::async, [&] {
    uint8_t buf[10];
    int32_t n = h->ops->getBlock(h, buf, 10);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  });
  EXPECT_EQ(rest.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  client->Send("456789");
  EXPECT_EQ(rest.get(), "0123456789");
}

TEST_F(Connection, ReaderWaitingOnEmptyInputSendsBufferedReplyFirst) {
  Open(false);
  Put("pending");
  pxl_put_char(h, PXL_CODE_END);
  auto reader = std::async(std::launch::async, [&] { return pxl_get_char(h); });
  EXPECT_EQ(client->ReadExactly(8), "pending\n");
  client->Send("z");
  EXPECT_EQ(reader.get(), 'z');
}

TEST_F(Connection, EofTerminateEndsReadsUntilReset) {
  Open(false);
  auto reader = std::async(std::launch::async, [&] { return pxl_get_char(h); });
  pxl_stream_control(h, ioc_eof_terminate);
  EXPECT_EQ(reader.get(), PXL_CODE_EOF);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_EOF);
  EXPECT_TRUE(HasError(notes, INET_ERR_EOF_TERMINATE));
  EXPECT_EQ(pxl_stream_status(h, ios_connection_type), INET_TYPE_SOCKETS);  // still answers
  pxl_stream_control(h, ioc_set_userptr, 42);                              // refused
  EXPECT_EQ(pxl_stream_status(h, ios_get_userptr), 0);
  pxl_stream_control(h, ioc_reset_driver, 0);
  client->Send("q");
  EXPECT_EQ(pxl_get_char(h), 'q');

  // A reset while a reader waits gives that reader the reset's EOF code (the reset goes once the
  // reader is in its wait: one that came after the reset would wait for input instead).
  auto waiting = std::async(std::launch::async, [&] { return pxl_get_char(h); });
  EXPECT_TRUE(ReaderWaits());
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  pxl_stream_control(h, ioc_reset_driver, PXL_CODE_NL_END);
  if (waiting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the reset did not wake the reader";
    client->Send("x");  // the reader ends, and the test with it
  }
  EXPECT_EQ(waiting.get(), PXL_CODE_NL_END);
  client->Send("r");
  EXPECT_EQ(pxl_get_char(h), 'r');
}

TEST_F(Connection, DeviceClearsAreCountedAndReleasedInTurn) {
  Open(false);
  auto port = static_cast<int>(pxl_stream_status(h, ios_sockets_portno));
  Client control(port);
  control.Send("\n");
  ASSERT_EQ(control.ReadExactly(1), "\n");
  client->Send("junk");
  pxl_stream_control(h, ioc_device_clear);
  pxl_stream_control(h, ioc_device_clear);  // while the first is pending: counted
  EXPECT_EQ(notes.clears, 1);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_DCAS);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_DCAS);  // until released
  Put("dropped");                             // refused while the clear is pending
  EXPECT_TRUE(HasError(notes, INET_ERR_DEVICE_CLEAR));
  pxl_stream_control(h, ioc_release_error);
  EXPECT_EQ(control.ReadExactly(4), "DCL\n");
  EXPECT_EQ(notes.clears, 2);                 // the counted one follows at once
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_DCAS);
  pxl_stream_control(h, ioc_release_error);
  EXPECT_EQ(control.ReadExactly(4), "DCL\n");
  client->Send("k");
  EXPECT_EQ(pxl_get_char(h), 'k');
}

TEST_F(Connection, BlockedWriterReturnsWhenDeviceClearAbortsOutput) {
  Open(false, 4096);
  std::string big(1 << 16, 'w');
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < 400; ++i) {
      Put(big);
      if (h->state.load() & ST_DCL_PENDING) break;
    }
  });
  // The client reads nothing: the writer ends up waiting for the socket.
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  pxl_stream_control(h, ioc_device_clear);
  writer.get();
  // On a loaded machine the writer may not have reached the full socket before the clear; its
  // next output is then the one refused. Either way the clear is reported as an error.
  if (!HasError(notes, INET_ERR_DEVICE_CLEAR)) Put("x");
  EXPECT_TRUE(HasError(notes, INET_ERR_DEVICE_CLEAR));
  pxl_stream_control(h, ioc_release_error);
}

TEST_F(Connection, PeerResetDuringWriteIsCompletedWhenTheWriteEnds) {
  Open(false);
  client->Abort();
  // The write that meets the reset reports the disconnect; later writes send nothing.
  for (int i = 0; i < 50 && !(h->state.load() & ST_DISCONNECTED); ++i) {
    Put(std::string(60000, 'x'));
    pxl_stream_control(h, ioc_flush_output);
  }
  EXPECT_TRUE(h->state.load() & ST_DISCONNECTED);
  EXPECT_EQ(notes.disconnects, 1);
  bool called = false;
  h->ops->putCall(h, [](intptr_t u) { *reinterpret_cast<bool*>(u) = true; return 0; },
                  reinterpret_cast<intptr_t>(&called));
  EXPECT_TRUE(called);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_EOF);
  EXPECT_TRUE(HasError(notes, INET_ERR_DISCONNECT));
}

TEST_F(Connection, PeerCloseLetsReaderDrainThenEnds) {
  Open(false);
  client->Send("xy");
  client->Close();
  EXPECT_EQ(pxl_get_char(h), 'x');
  EXPECT_EQ(pxl_get_char(h), 'y');
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_EOF);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_EOF);
  EXPECT_EQ(notes.disconnects, 1);
}

// A peer that leaves while its input fills the ring, nothing read: the departure is noticed all
// the same (it used to wait until the reader had made room), and the reader still drains what
// the ring holds before it ends.
TEST_F(Connection, PeerCloseWithTheRingFullIsNoticedWithoutReading) {
  constexpr int32_t kRing = 4096;
  Open(false, kRing);
  ASSERT_TRUE(client->Send(std::string(4 * kRing, 'x')));
  client->Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (notes.disconnects.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(notes.disconnects.load(), 1);
  EXPECT_TRUE(h->state.load() & ST_DISCONNECTED);
  int32_t drained = 0;
  while (pxl_get_char(h) == 'x') ++drained;
  EXPECT_LE(drained, 4 * kRing);
}

// A peer that sends far more than the ring and both sockets' buffers hold while nothing reads,
// then leaves: its bytes are taken in behind the ring, so its send completes and its departure is
// seen (its end of connection used to wait behind the unread bytes for as long as the reader was
// busy); the reader then gets every byte, in order, before the end.
TEST_F(Connection, PeerLeavingWithMoreThanTheBuffersHoldIsNoticedAndLosesNothing) {
  constexpr int32_t kRing = 4096;
  constexpr int kSmallSocketBuffer = 65536;
  constexpr size_t kSent = size_t{4} << 20;
  Open(false, kRing);
  ASSERT_EQ(SetSockOpt(h->dataSocket, SOL_SOCKET, SO_RCVBUF, &kSmallSocketBuffer,
                       sizeof kSmallSocketBuffer), 0);
  ASSERT_EQ(SetSockOpt(client->socket(), SOL_SOCKET, SO_SNDBUF, &kSmallSocketBuffer,
                       sizeof kSmallSocketBuffer), 0);
  // A send that finds no room for kBoundMs fails instead of hanging the test.
  const timeval bound{kBoundMs / 1000, (kBoundMs % 1000) * 1000};
  ASSERT_EQ(SetSockOpt(client->socket(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound), 0);
  std::string data(kSent, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(client->Send(data));
  client->Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (notes.disconnects.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(notes.disconnects.load(), 1);
  std::string got(kSent, '\0');
  int32_t total = 0;
  while (total < static_cast<int32_t>(kSent)) {
    const int32_t n = h->ops->getBlock(h, reinterpret_cast<uint8_t*>(got.data()) + total,
                                       static_cast<int32_t>(kSent) - total);
    if (n <= 0) break;
    total += n;
  }
  EXPECT_EQ(total, static_cast<int32_t>(kSent));
  EXPECT_TRUE(got == data);
  EXPECT_EQ(pxl_get_char(h), PXL_CODE_EOF);
}

TEST_F(Connection, CloseWhileReaderBlocksEndsTheRead) {
  Open(false);
  auto reader = std::async(std::launch::async, [s = h] { return pxl_get_char(s); });
  // The close must find the reader inside its read: on a loaded machine the reader's thread may
  // not have started yet, and a read begun after the close meets a handle that is gone.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!(static_cast<uint32_t>(pxl_stream_status(h, ios_driver_status, 1)) & ST_INPUT_OWNED) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(static_cast<uint32_t>(pxl_stream_status(h, ios_driver_status, 1)) & ST_INPUT_OWNED);
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(h->ops->close(h), 0);
  h = nullptr;
  EXPECT_EQ(reader.get(), PXL_CODE_EOF);
  EXPECT_TRUE(HasError(notes, INET_ERR_INVALID_HANDLE));
  EXPECT_TRUE(client->WaitClosed());
}

// Data many times the buffers' size goes through whole and in order: received into the input ring
// around its end again and again, and sent from the writer's memory after what was buffered.
TEST_F(Connection, LargeDataPassesWholeAndInOrderThroughSmallBuffers) {
  Open(false, 4096);
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  std::string got(data.size(), '\0');
  auto* into = reinterpret_cast<uint8_t*>(got.data());

  // Bytes arrive while a read holds the first of them, so the ring's data starts past its
  // beginning when more comes, and wraps around its end.
  auto buffered = [&](int32_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (pxl_stream_status(h, ios_inbuff_count) < n &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return pxl_stream_status(h, ios_inbuff_count) == n;
  };
  ASSERT_TRUE(client->Send(data.substr(0, 1000)));
  into[0] = static_cast<uint8_t>(pxl_get_char(h));
  ASSERT_TRUE(client->Send(data.substr(1000, 1000)));
  ASSERT_TRUE(buffered(1999));
  ASSERT_EQ(h->ops->getBlock(h, into + 1, 999), 999);
  ASSERT_TRUE(client->Send(data.substr(2000, 3000)));
  ASSERT_TRUE(buffered(4000));
  auto sender = std::async(std::launch::async, [&] { return client->Send(data.substr(5000)); });
  int32_t total = 1000;
  while (total < static_cast<int32_t>(got.size())) {
    int32_t n = h->ops->getBlock(h, into + total,
                                 std::min<int32_t>(1000, static_cast<int32_t>(got.size()) - total));
    ASSERT_GT(n, 0);
    total += n;
  }
  EXPECT_TRUE(sender.get());
  EXPECT_TRUE(got == data);

  auto reply = std::async(std::launch::async, [&] { return client->ReadExactly(data.size() + 9); });
  Put("head");
  Put(data);
  Put("tail");
  pxl_stream_control(h, ioc_eom_parsed);
  pxl_put_char(h, PXL_CODE_END);
  EXPECT_TRUE(reply.get() == "head" + data + "tail\n");
}

// Once a read has taken a chunk, the next characters come from it without the handle lock; every
// driver action on the handle still takes effect from the next read on.
TEST_F(Connection, ActionsTakeEffectOnBytesAlreadyBuffered) {
  struct Case {
    const char* name;
    void (*act)(sInetDriverHandle* h);
    std::vector<pxl_code> next;  // what the reads give after the action
    bool dropsInput;             // the buffered rest is gone: a new byte is read next
  } cases[] = {
      {"device clear", [](sInetDriverHandle* h) { pxl_stream_control(h, ioc_device_clear); },
       {PXL_CODE_DCAS, PXL_CODE_DCAS}, true},
      {"eof terminate", [](sInetDriverHandle* h) { pxl_stream_control(h, ioc_eof_terminate); },
       {PXL_CODE_EOF, PXL_CODE_EOF}, false},
      {"clear input", [](sInetDriverHandle* h) { pxl_stream_control(h, ioc_clear_input); }, {},
       true},
      {"reset", [](sInetDriverHandle* h) { pxl_stream_control(h, ioc_reset_driver, 0); }, {}, true},
      {"unget", [](sInetDriverHandle* h) { pxl_unget_char(h); }, {'b', 'c', 'd'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(false);
    client->Send("abcdef");
    ASSERT_EQ(pxl_get_char(h), 'a');
    ASSERT_EQ(pxl_get_char(h), 'b');
    c.act(h);
    for (pxl_code expected : c.next) EXPECT_EQ(pxl_get_char(h), expected);
    if (c.dropsInput) {
      if (c.next.size()) pxl_stream_control(h, ioc_release_error);
      client->Send("z");
      EXPECT_EQ(pxl_get_char(h), 'z');
    }
    TearDown();
    h = nullptr;
    mm = nullptr;
  }
}

// Data bytes of a message that has begun go into the output buffer without the handle lock; once
// the host clears "message available", the next byte sets it again and may request service.
TEST_F(Connection, MessageAvailableIsSetAgainAfterTheHostClearsIt) {
  Open(false);
  h->ops->spollEnSet(h, kStatusMAV);
  pxl_put_char(h, 'a');
  EXPECT_EQ(notes.srq, (std::vector<int>{1, 0}));
  pxl_put_char(h, 'b');
  EXPECT_EQ(notes.srq.size(), 2u);
  h->ops->spollClear(h, kStatusMAV);
  EXPECT_EQ(h->ops->spollRead(h), 0);
  pxl_put_char(h, 'c');
  EXPECT_EQ(notes.srq, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(h->ops->spollRead(h) & kStatusMAV, kStatusMAV);
  pxl_stream_control(h, ioc_eom_parsed);
  pxl_put_char(h, PXL_CODE_END);
  EXPECT_EQ(client->ReadExactly(4), "abc\n");
  EXPECT_EQ(h->ops->spollRead(h) & kStatusMAV, 0);
}

TEST_F(Connection, InputCountAndRegistration) {
  Open(false);
  client->Send("abcd");
  EXPECT_EQ(pxl_get_char(h), 'a');
  // The count follows the bytes as they arrive; wait for them through a read of the rest.
  uint8_t buf[3];
  EXPECT_EQ(h->ops->getBlock(h, buf, 3), 3);
  EXPECT_EQ(pxl_stream_status(h, ios_inbuff_count), 0);
  pxl_unget_char(h);
  EXPECT_EQ(pxl_stream_status(h, ios_inbuff_count), 1);
  EXPECT_EQ(pxl_get_char(h), 'd');

  int reporter = 0;
  EXPECT_EQ(h->registerHandle(h, "hapreporter", &reporter), 0);
  EXPECT_EQ(h->getHandle(h, "hapreporter"), &reporter);
  EXPECT_EQ(h->getHandle(h, "other"), nullptr);
  EXPECT_EQ(h->registerHandle(h, "other", &reporter), PXL_ERR_BAD_CALL);
  EXPECT_EQ(h->registerFunction(h, "Nope", nullptr, 0), PXL_ERR_BAD_CALL);
  intptr_t user = 0;
  EXPECT_EQ(h->getFunction(h, "SRQCNotify", &user), reinterpret_cast<pxl_fn>(&OnSrq));
  EXPECT_EQ(user, reinterpret_cast<intptr_t>(&notes));
  uint32_t st = static_cast<uint32_t>(pxl_stream_status(h, ios_driver_status, 1));
  EXPECT_TRUE(st & ST_ERROR_REPORTED);
  st = static_cast<uint32_t>(pxl_stream_status(h, ios_driver_status, 0));
  EXPECT_FALSE(st & ST_ERROR_REPORTED);
  pxl_stream_control(h, ioc_return_to_local);
  EXPECT_TRUE(HasError(notes, INET_ERR_NOT_SUPPORTED));
}

}  // namespace
}  // namespace lan_test
