// The control port of a socket connection belongs to its data connection: one control connection
// at a time, only from the data connection's peer, service requests to it alone, and a device
// clear that completes whether or not its acknowledgement can be delivered.
#include "remote/lan/tests/lan_test_support.h"
#include "testing/temp_root.h"

namespace lan_test {
namespace {

// Another loopback address of this computer: a peer that is not the data connection's.
constexpr uint32_t kOtherLoopback = 0x7F000002;
const std::string kIdnReply = "VANTOR,FAKE,0,1.00\n";

// A client whose connection leaves from `source`.
SOCKET ConnectFrom(uint32_t source, int port) {
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in from = Endpoint{source, 0}.ToSockaddr();
  sockaddr_in to = Endpoint{kLoopback, static_cast<uint16_t>(port)}.ToSockaddr();
  if (s == INVALID_SOCKET || Bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      Connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (s != INVALID_SOCKET) CloseSocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Everything a connection receives until the server closes it (bounded); `closed` says whether
// it was closed.
std::string ReadToEnd(SOCKET s, bool* closed) {
  std::string got;
  *closed = false;
  for (;;) {
    SocketSet rd;
    rd.Add(s);
    if (Select(&rd, nullptr, nullptr, kBoundMs) <= 0) return got;
    char buf[256];
    int n = Recv(s, buf, sizeof buf);
    if (n <= 0) {
      *closed = true;
      return got;
    }
    got.append(buf, static_cast<size_t>(n));
  }
}

class ControlPortTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(inst.Start(false)) << telsock_lastStartMessage();
    data = std::make_unique<Client>(inst.port());
    auto session = inst.WaitSession(1);
    ASSERT_TRUE(session);
    controlPort = static_cast<int>(pxl_stream_status(session->h, ios_sockets_portno));
    ASSERT_GT(controlPort, 0);
  }
  // A control connection that the server has taken (its empty line is answered).
  std::unique_ptr<Client> TakeControl() {
    auto c = std::make_unique<Client>(controlPort);
    EXPECT_TRUE(c->Send("\n"));
    EXPECT_EQ(c->ReadExactly(1, kBoundMs), "\n");
    return c;
  }
  // True when a connection from `source` to the control port is closed with nothing sent to it.
  bool Refused(uint32_t source) {
    SOCKET s = ConnectFrom(source, controlPort);
    EXPECT_NE(s, INVALID_SOCKET);
    if (s == INVALID_SOCKET) return false;
    Send(s, "\n", 1);
    bool closed = false;
    std::string got = ReadToEnd(s, &closed);
    CloseSocket(s);
    return closed && got.empty();
  }
  void ExpectIdn(int ms = kBoundMs) {
    ASSERT_TRUE(data->Send("*IDN?\n"));
    EXPECT_EQ(data->ReadLine(ms), kIdnReply);
  }

  Instrument inst;
  std::unique_ptr<Client> data;
  int controlPort = 0;
};

TEST_F(ControlPortTest, OneControlConnectionAtATimeAndOnlyFromTheDataPeer) {
  EXPECT_TRUE(Refused(kOtherLoopback));  // not the data connection's peer, even with none open
  auto control = TakeControl();
  EXPECT_TRUE(Refused(kLoopback));       // the owner's own second one
  EXPECT_TRUE(Refused(kOtherLoopback));
  ASSERT_TRUE(control->Send("\n"));      // the first is still served
  EXPECT_EQ(control->ReadExactly(1), "\n");
  // Once the first is closed, the owner may connect again; another peer still may not.
  control->Close();
  EXPECT_TRUE(Refused(kOtherLoopback));
  auto again = TakeControl();
  ASSERT_TRUE(again->Send("DCL\n"));
  EXPECT_EQ(again->ReadExactly(4), "DCL\n");
  ExpectIdn();
}

TEST_F(ControlPortTest, ServiceRequestsReachOnlyTheOwnersControlConnection) {
  auto control = TakeControl();
  // Connections that try to take the port while the owner holds it.
  SOCKET second = ConnectFrom(kLoopback, controlPort);
  SOCKET stranger = ConnectFrom(kOtherLoopback, controlPort);
  ASSERT_NE(second, INVALID_SOCKET);
  ASSERT_NE(stranger, INVALID_SOCKET);
  ASSERT_TRUE(data->Send("SRE 32\nSRQ 32\n*IDN?\n"));
  EXPECT_EQ(control->ReadLine(), "SRQ +96\n");
  EXPECT_EQ(data->ReadLine(), kIdnReply);
  for (SOCKET s : {second, stranger}) {
    bool closed = false;
    EXPECT_EQ(ReadToEnd(s, &closed), "");
    EXPECT_TRUE(closed);
    CloseSocket(s);
  }
}

// A server that stops leaves its connections open; their control ports go on serving.
TEST_F(ControlPortTest, ControlPortOutlivesItsServer) {
  inst.StopServer();
  auto control = TakeControl();
  ASSERT_TRUE(control->Send("DCL\n"));
  EXPECT_EQ(control->ReadExactly(4), "DCL\n");
  EXPECT_TRUE(Refused(kOtherLoopback));
  ExpectIdn();
}

// The peer sends DCL and goes away before reading the acknowledgement, in an orderly way or with
// a reset: the clear completes and the data connection answers within the watchdog.
TEST_F(ControlPortTest, DeviceClearCompletesWhenItsAcknowledgementCannotBeDelivered) {
  constexpr int kWatchdogMs = 5000;
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    auto control = TakeControl();
    int clears = inst.deviceClears();
    ASSERT_TRUE(control->Send("DCL\n"));
    ASSERT_TRUE(inst.WaitDeviceClears(clears + 1));
    if (reset)
      control->Abort();
    else
      control->Close();
    ExpectIdn(kWatchdogMs);
    ExpectIdn(kWatchdogMs);
  }
  // Without a control connection ever taken again, a clear from the host completes too.
  auto session = inst.WaitSession(1);
  pxl_stream_control(session->h, ioc_device_clear);
  ASSERT_TRUE(inst.WaitDeviceClears(3));
  ExpectIdn(kWatchdogMs);
}

}  // namespace
}  // namespace lan_test
