// The companion programs' I/O layer against a scripted instrument peer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/os/registry.h"
#include "core/registry_values.h"
#include "testing/temp_root.h"
#include "tools/iolib/tiol.h"
#include "tools/iolib/visa.h"
#include "tools/tests/tool_test_support.h"

namespace iolib_test {
namespace {

using tool_test::cScriptedPeer;

constexpr int32_t kShortTimeoutMs = 300;
// The query that opening a session sends first, so it heads the peer's list of lines in every
// comparison below.
const std::string kPortQuery = ":SYSTem:COMMunicate:TCPip:CONTrol?";

class IoLib : public vantor::testing::TempRootTest {
 protected:
  // The port goes into platform.conf before the open, because the address string names only a host
  // and the socket port comes from the configuration.
  tiol::Session OpenPeer(cScriptedPeer& peer) {
    tool_test::PointSocketPortAt(peer.port());
    return tiol::Open("lan[127.0.0.1]:inst0");
  }
  // An installed handler outlives the test body, so it is taken out here. Otherwise a failure in a
  // later test would still call a lambda of an earlier one.
  void TearDown() override { tiol::InstallErrorHandler(nullptr); }
};

TEST_F(IoLib, AWriteSendsTheWholeMessageEndedOnce) {
  cScriptedPeer peer([](const std::string&) { return std::nullopt; });
  tiol::Session s = OpenPeer(peer);
  ASSERT_NE(s, 0);
  const std::string big(5000, 'x');
  size_t written = 0;
  // The 14 characters carry no line feed. The end flag adds one on the wire, and the count
  // reported stays at the caller's 14.
  EXPECT_EQ(tiol::Write(s, ":CHAN1:DISP ON", 14, true, &written), 0);
  EXPECT_EQ(written, 14u);
  // This message already ends in a line feed. If a second were added, the peer would record an
  // empty line after "*CLS" and the comparison below would fail.
  EXPECT_EQ(tiol::Write(s, "*CLS\n", 5, true, nullptr), 0);
  // At 5000 bytes this is longer than the 4096 the peer takes in one receive, so the line has to
  // be put together from several pieces.
  EXPECT_EQ(tiol::Write(s, big.data(), big.size(), true, nullptr), 0);
  // The peer records on its own thread, so the list is compared only once four lines are there:
  // the port query and the three writes.
  ASSERT_TRUE(peer.WaitLines(4));
  EXPECT_EQ(peer.Lines(), (std::vector<std::string>{kPortQuery, ":CHAN1:DISP ON", "*CLS", big}));
  tiol::Close(s);
  // The close waited until the instrument had run what was written.
  EXPECT_EQ(peer.Lines().back(), "*OPC?");
}

TEST_F(IoLib, ReadsEndAtTheMessageEndTheTerminationCharacterOrAFullBuffer) {
  // The block reply reads as '#', one length digit, the length 5, then the five bytes a, LF, b,
  // CR, c. Only the line feed after those five ends the message.
  cScriptedPeer peer([](const std::string& line) -> std::optional<std::string> {
    if (line == "LONG?") return std::string("0123456789ABCDEF\n");
    if (line == "TERM?") return std::string("ab;cd\n");
    if (line == "BLOCK?") return std::string("#15a\nb\rc\n");
    return std::nullopt;
  });
  tiol::Session s = OpenPeer(peer);
  ASSERT_NE(s, 0);
  char buf[8];
  int32_t reason = 0;
  size_t n = 0;
  tiol::Write(s, "LONG?", 5, true, nullptr);
  std::string got;
  std::vector<int32_t> reasons;
  // The reply is 17 bytes and the buffer holds 8, so the reads bring 8, 8 and 1 bytes. The first
  // two stop on a full buffer, the third at the message end.
  do {
    ASSERT_EQ(tiol::Read(s, buf, sizeof buf, &reason, &n), 0);
    got.append(buf, n);
    reasons.push_back(reason);
  } while (reason == iolib::kReasonBufferFull);
  EXPECT_EQ(got, "0123456789ABCDEF\n");
  EXPECT_EQ(reasons, (std::vector<int32_t>{1, 1, iolib::kReasonEnd}));

  // The termination character is delivered as part of the data, and what follows it stays for the
  // next read: "ab;" first, then "cd\n".
  tiol::SetTermChar(s, ';');
  tiol::Write(s, "TERM?", 5, true, nullptr);
  ASSERT_EQ(tiol::Read(s, buf, sizeof buf, &reason, &n), 0);
  EXPECT_EQ(std::string(buf, n), "ab;");
  EXPECT_EQ(reason, iolib::kReasonTermChar);
  ASSERT_EQ(tiol::Read(s, buf, sizeof buf, &reason, &n), 0);
  EXPECT_EQ(std::string(buf, n), "cd\n");
  tiol::SetTermChar(s, iolib::kNoTermChar);

  // A line feed inside a definite-length block does not end the message.
  char big[64];
  tiol::Write(s, "BLOCK?", 6, true, nullptr);
  // The buffer is far larger than the 9 bytes of the reply, so a short result could only come from
  // stopping at the inner line feed.
  ASSERT_EQ(tiol::Read(s, big, sizeof big, &reason, &n), 0);
  EXPECT_EQ(std::string(big, n), "#15a\nb\rc\n");
  EXPECT_EQ(reason, iolib::kReasonEnd);
  tiol::Close(s);
}

TEST_F(IoLib, DeviceClearGoesThroughTheControlPortAndDropsWhatWasPending) {
  cScriptedPeer peer([](const std::string& line) -> std::optional<std::string> {
    if (line == "STALE?") return std::string("stale\n");
    if (line == "*IDN?") return std::string("VANTOR\n");
    return std::nullopt;
  });
  tiol::Session s = OpenPeer(peer);
  ASSERT_NE(s, 0);
  tiol::Write(s, "STALE?", 6, true, nullptr);
  ASSERT_TRUE(peer.WaitLines(1));
  // The second clear shows that the control connection still works after the first. The peer
  // records each "DCL" before it echoes it, so a clear that has had its echo is already in the
  // list.
  EXPECT_EQ(tiol::DeviceClear(s), 0);
  EXPECT_EQ(tiol::DeviceClear(s), 0);
  EXPECT_EQ(peer.ControlLines(), (std::vector<std::string>{"DCL", "DCL"}));
  // The port is asked once, as the connection opens.
  EXPECT_EQ(peer.Lines(), (std::vector<std::string>{kPortQuery, "STALE?"}));
  // The stale reply went with the clear.
  tiol::Write(s, "*IDN?", 5, true, nullptr);
  char buf[32];
  int32_t reason = 0;
  size_t n = 0;
  // Had the clear left the old reply in the stream, this first read would return "stale\n"
  // instead.
  ASSERT_EQ(tiol::Read(s, buf, sizeof buf, &reason, &n), 0);
  EXPECT_EQ(std::string(buf, n), "VANTOR\n");
  tiol::Close(s);
}

TEST_F(IoLib, FailuresNameTheirCauseAndReachTheHandler) {
  // Static, so that the handler lambda can reach it without a capture. It is set back to 0 because
  // a static keeps its value if the test runs again in the same process.
  static std::atomic<int32_t> handled{0};
  handled = 0;
  tiol::InstallErrorHandler([](tiol::Session, int32_t error) { handled = error; });

  // The script answers nothing, yet opening and closing still work, because the peer itself
  // replies to the port query and to "*OPC?".
  cScriptedPeer silent([](const std::string&) { return std::nullopt; });
  tiol::Session s = OpenPeer(silent);
  ASSERT_NE(s, 0);
  tiol::SetTimeout(s, kShortTimeoutMs);
  char buf[16];
  size_t n = 0;
  int32_t reason = 0;
  EXPECT_EQ(tiol::Read(s, buf, sizeof buf, &reason, &n), iolib::kIoTimeout);
  EXPECT_EQ(handled, iolib::kIoTimeout);
  EXPECT_STREQ(tiol::ErrorText(iolib::kIoTimeout),
               "I/O operation timed out: the instrument did not answer");
  tiol::Close(s);

  // Nobody listens at a port that was just given up.
  uint16_t deadPort = 0;
  { cScriptedPeer gone([](const std::string&) { return std::nullopt; }); deadPort = gone.port(); }
  // The peer's scope has ended, so its listener is closed and a connection to its old port is
  // refused rather than left to time out.
  tool_test::PointSocketPortAt(deadPort);
  // Cleared so that the timeout recorded above cannot be taken for the result of the failed open.
  handled = 0;
  EXPECT_EQ(tiol::Open("lan[127.0.0.1]:inst0"), 0);
  EXPECT_EQ(tiol::LastOpenError(), iolib::kIoRefused);
  EXPECT_EQ(handled, iolib::kIoRefused);
  // The top-level domain "invalid" is reserved and never resolves, so this fails in the name
  // lookup, before any connection is tried.
  EXPECT_EQ(tiol::Open("lan[no-such-host.invalid]:inst0"), 0);
  EXPECT_EQ(tiol::LastOpenError(), iolib::kIoHostNotFound);
  EXPECT_EQ(tiol::Write(12345, "x", 1, true, nullptr), iolib::kIoBadSession);
}

TEST_F(IoLib, AddressesReachTheSocketServerOrFail) {
  // Nothing needs to listen on 6000, since addresses are only resolved here. The number just has
  // to come back in each good result.
  tool_test::PointSocketPortAt(6000);
  struct {
    const char* address;
    int32_t error;
    const char* host;
  } const kCases[] = {
      {"lan[10.1.2.3]:inst0", iolib::kIoOk, "10.1.2.3"},
      {"LAN[scope7]:inst0", iolib::kIoOk, "scope7"},
      {"GPIB0::7::INSTR", iolib::kIoOk, "127.0.0.1"},
      {"gpib0,7", iolib::kIoOk, "127.0.0.1"},
      {"kvib7,7", iolib::kIoOk, "127.0.0.1"},
      {"GPIB0::8::INSTR", iolib::kIoNoGpibDevice, ""},
      {"lan[]:inst0", iolib::kIoBadAddress, ""},
      {"lan[host", iolib::kIoBadAddress, ""},
      {"GPIB0::x::INSTR", iolib::kIoBadAddress, ""},
      {"GPIB0::7::INSTRUMENT", iolib::kIoBadAddress, ""},
      {"", iolib::kIoBadAddress, ""},
  };
  for (const auto& c : kCases) {
    // A fresh result for each row, so a host left by an earlier row cannot satisfy a later one.
    iolib::sLinkAddress to;
    EXPECT_EQ(iolib::ResolveAddress(c.address, &to), c.error) << c.address;
    if (c.error == iolib::kIoOk) {
      EXPECT_EQ(to.host, c.host) << c.address;
      EXPECT_EQ(to.port, 6000) << c.address;
    }
  }
  // The instrument's GPIB address is the registry's.
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kRemoteInterfaceKey,
                                   KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The same process has just resolved address 7, so the change from 7 to 9 must take effect on
  // the next call, without a reload.
  ASSERT_EQ(key.SetDword("GPIBAddress", 9), ERROR_SUCCESS);
  iolib::sLinkAddress to;
  EXPECT_EQ(iolib::ResolveAddress("GPIB0::9::INSTR", &to), iolib::kIoOk);
  EXPECT_EQ(iolib::ResolveAddress("GPIB0::7::INSTR", &to), iolib::kIoNoGpibDevice);
}

TEST_F(IoLib, VisaFailuresCallTheEnabledExceptionHandlerWithTheOperation) {
  // Static for the same reason as the error counterpart above: the handler is a lambda without
  // captures.
  static std::string seen;
  seen.clear();
  cScriptedPeer silent([](const std::string&) { return std::nullopt; });
  tool_test::PointSocketPortAt(silent.port());
  visa::ViSession rm = 0, vi = 0;
  ASSERT_EQ(visa::viOpenDefaultRM(&rm), visa::VI_SUCCESS);
  // The GPIB address resolves to this computer, so the VISA session ends up at the silent peer.
  ASSERT_EQ(visa::viOpen(rm, "GPIB0::7::INSTR", 0, 0, &vi), visa::VI_SUCCESS);
  // The event handle is valid for the handler to query, so the status and the operation name are
  // read here and folded into one text, such as "viRead TMO".
  auto handler = [](visa::ViSession, visa::ViEventType, visa::ViEvent event,
                    visa::ViAddr) -> visa::ViStatus {
    visa::ViStatus status = 0;
    char op[visa::kViTextSize] = {};
    visa::viGetAttribute(event, visa::VI_ATTR_STATUS, &status);
    visa::viGetAttribute(event, visa::VI_ATTR_OPER_NAME, op);
    seen = std::string(op) + (status == visa::VI_ERROR_TMO ? " TMO" : " other");
    return visa::VI_SUCCESS;
  };
  ASSERT_EQ(visa::viInstallHandler(vi, visa::VI_EVENT_EXCEPTION, handler, nullptr), visa::VI_SUCCESS);
  visa::viSetAttribute(vi, visa::VI_ATTR_TMO_VALUE, kShortTimeoutMs);
  uint8_t buf[80];
  uint32_t got = 0;
  // Installed but not enabled: no call.
  EXPECT_EQ(visa::viRead(vi, buf, sizeof buf, &got), visa::VI_ERROR_TMO);
  EXPECT_EQ(seen, "");
  // The same read is repeated with the event enabled. Only this call differs, so the text that
  // appears in `seen` is due to it.
  visa::viEnableEvent(vi, visa::VI_EVENT_EXCEPTION, visa::VI_HNDLR, 0);
  EXPECT_EQ(visa::viRead(vi, buf, sizeof buf, &got), visa::VI_ERROR_TMO);
  EXPECT_EQ(seen, "viRead TMO");
  visa::viClose(vi);
  visa::viClose(rm);
}

}  // namespace
}  // namespace iolib_test
