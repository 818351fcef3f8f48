/*
 * Runs the real web server on the loopback address against a fake instrument object. The fixture
 * registers the fake's class factory, starts the server through FollowWebServices and takes both
 * down again after the test. Ordinary requests go through httplib on a client thread while the
 * test thread dispatches messages, because the server's calls to the instrument are handled there;
 * malformed or unfinished requests go through RawPeer instead. Tests see what reached the
 * instrument in `saved` and steer its password through `passwordSize`, both shared with the fake
 * by pointer.
 */
#include "webcom/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/com/class_registry.h"
#include "platform/os/clock.h"
#include "platform/os/config.h"
#include "platform/os/named_mutex.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "testing/temp_root.h"
#include "webcom/page_paths.h"
#include "webcom/zorvic_module.h"
#include "webcom/zorvic_scope.h"

namespace web_server_test {

using com::Variant;

// The instrument's automation object as the pages see it: a password "secret" (or none), two
// channels on, and every save recorded.
class cFakeApp final : public com::IDispatch {
 public:
  // Both pointers lead into the fixture and must outlive this object; a test that changes the
  // password size is seen at the next call.
  cFakeApp(int16_t* passwordSize, std::vector<std::string>* saved)
      : passwordSize_(passwordSize), saved_(saved) {}
  com::HRESULT QueryInterface(const com::Guid&, void** out) override {
    AddRef();
    *out = static_cast<com::IDispatch*>(this);
    return com::S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (!left) delete this;
    return left;
  }
  // The front-panel members by name, as the automation object numbers them.
  static constexpr int32_t kMomentary = 1, kOneofNSetting = 13;
  com::HRESULT GetIDsOfNames(std::string_view name, int32_t* id) override {
    if (name == "Momentary") *id = kMomentary;
    else if (name == "OneofNSetting") *id = kOneofNSetting;
    else return com::DISP_E_UNKNOWNNAME;
    return com::S_OK;
  }
  com::HRESULT Invoke(int32_t id, uint16_t, std::vector<Variant>& a, Variant* r) override {
    if (id == kMomentary || id == kOneofNSetting) {
      // Two numbers, coerced as the automation object's dispatch does.
      Variant group, control;
      if (a.size() != 2 || com::ChangeType(a[0], com::VT_I2, &group) != com::S_OK ||
          com::ChangeType(a[1], com::VT_I2, &control) != com::S_OK)
        return com::DISP_E_TYPEMISMATCH;
      if (id == kOneofNSetting) {
        *r = Variant::I4(group.i2 * 10 + control.i2);
      } else {
        saved_->push_back("Momentary " + std::to_string(group.i2) + " " + std::to_string(control.i2));
        *r = Variant();
      }
      return com::S_OK;
    }
    switch (id) {
      case zorvic::kAppChannelsOn: *r = Variant::I2(0x3); break;
      case zorvic::kAppProbeName: *r = Variant::Str("Unknown"); break;
      case zorvic::kAppPasswordSize: *r = Variant::I2(*passwordSize_); break;
      // With a size of 0 no password is right, not even "secret".
      case zorvic::kAppAuthenticate: *r = Variant::Bool(*passwordSize_ > 0 && *a[0].pbstr == "secret"); break;
      case zorvic::kAppSaveSetup:
      case zorvic::kAppSaveScreen:
      case zorvic::kAppSaveWaveform:
        // The file path is the third argument when a waveform is saved and the first in the other
        // two saves; only the path is recorded.
        saved_->push_back(*a[id == zorvic::kAppSaveWaveform ? 2 : 0].pbstr);
        *r = Variant::I4(0);
        break;
      default: *r = Variant::I4(0); break;
    }
    return com::S_OK;
  }

 private:
  ~cFakeApp() = default;
  int16_t* passwordSize_;
  std::vector<std::string>* saved_;
  std::atomic<uint32_t> refs_{1};
};

// The factory is a member of the fixture, so its reference counts are constants and nothing
// deletes it.
class cFakeFactory final : public com::IClassFactory {
 public:
  cFakeFactory(int16_t* size, std::vector<std::string>* saved) : size_(size), saved_(saved) {}
  com::HRESULT QueryInterface(const com::Guid&, void** out) override { *out = this; return com::S_OK; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown*, const com::Guid& iid, void** out) override {
    auto* app = new cFakeApp(size_, saved_);
    const com::HRESULT hr = app->QueryInterface(iid, out);
    // The new object starts with one reference and QueryInterface adds the caller's; dropping the
    // first leaves the caller as the only owner (1, 2, 1).
    app->Release();
    return hr;
  }
  com::HRESULT LockServer(bool) override { return com::S_OK; }

 private:
  int16_t* size_;
  std::vector<std::string>* saved_;
};

const com::Guid kFakeClsid{0x66666666, 6, 6, {6, 6, 6, 6, 6, 6, 6, 6}};

struct sReply {
  int status = -1;  // -1: no connection
  std::string body;
  std::string cookie;
};

class WebServer : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // The tests ask WebServerPort for the port in use instead of assuming a number.
    plat::config::Set("web.port", "0");
    // Both services must be marked as running before FollowWebServices below, or the server does
    // not start.
    plat::config::Set("service.IISAdmin", "running");
    plat::config::Set("service.W3SVC", "running");
    zorvic::DllRegisterServer();
    plat::vfs::CreateDirectories(zorvic::kWebRoot);
    mutex_ = plat::NamedMutex::Create(zorvic::kAppMutexName, false);
    com::WriteClassRegistration(kFakeClsid, zorvic::kAppProgId, "");
    // The factory is in place before the server starts, so the first request can already reach the
    // fake.
    ASSERT_EQ(com::RegisterClassObject(kFakeClsid, &factory_, &cookie_), com::S_OK);
    zorvic::FollowWebServices();
    ASSERT_TRUE(zorvic::WebServerRunning());
  }
  void TearDown() override {
    // The server goes first, while the class object it uses is still registered.
    zorvic::StopWebServer();
    com::RevokeClassObject(cookie_);
  }
  // The request runs on a client thread while this thread, where the instrument's object lives,
  // handles the calls the server carries to it.
  sReply Request(const std::function<httplib::Result(httplib::Client&)>& send) {
    std::atomic<bool> done{false};
    sReply reply;
    std::thread client([&] {
      httplib::Client c("127.0.0.1", zorvic::WebServerPort());
      // When no reply comes, the block is skipped and the status stays -1.
      if (auto res = send(c)) {
        reply.status = res->status;
        reply.body = res->body;
        reply.cookie = res->get_header_value("Set-Cookie");
      }
      // Set last, after the reply is filled in, since it ends the loop of the waiting thread.
      done = true;
    });
    MSG msg;
    // Joining at once could hang: a member call waits for this thread to dispatch it, and the
    // client waits for that call.
    while (!done) {
      if (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchMessage(&msg);
      else std::this_thread::yield();
    }
    client.join();
    return reply;
  }
  sReply Get(const std::string& path) {
    return Request([&](httplib::Client& c) { return c.Get(path); });
  }
  sReply Post(const std::string& path, const httplib::Params& fields, const std::string& cookie = "") {
    return Request([&](httplib::Client& c) {
      httplib::Headers headers;
      // Set-Cookie also carries attributes; a client sends back only the part before the first
      // ';'. A cookie without one, like the forged one below, goes out whole.
      if (!cookie.empty()) headers.emplace("Cookie", cookie.substr(0, cookie.find(';')));
      return c.Post(path, headers, fields);
    });
  }

  // The length of "secret", the password the fake accepts.
  int16_t passwordSize = 6;
  std::vector<std::string> saved;
  cFakeFactory factory_{&passwordSize, &saved};
  uint32_t cookie_ = 0;
  std::shared_ptr<plat::NamedMutex> mutex_;
};

TEST_F(WebServer, MembersAnswerJsonAndBadRequestsAShortText) {
  ASSERT_TRUE(plat::vfs::ReplaceFileContents("C:\\scope\\web\\index.html", "<p>hi</p>"));
  // In the bodies, "vt" is the variant type: 2 a 16-bit integer, 8 a string, 0 empty. Channel
  // 70000 fails like "abc" because it does not fit into 16 bits. "%252e%252e" decodes once to
  // "%2e%2e", which the '%' keeps from being a plain name.
  const struct {
    std::string path;
    int status;
    const char* body;  // a part of it
  } cases[] = {
      {"/zorvic/scope/ChannelsOn", 200, "{\"vt\": 2, \"value\": 3}"},
      {"/zorvic/scope/ProbeName?channel=2", 200, "{\"vt\": 8, \"value\": \"Unknown\"}"},
      {"/zorvic/scope/WebPasswordSize", 200, "\"value\": 6"},
      {"/zorvic/database/ProjectNames", 200, "\"value\": \"0&\""},
      {"/zorvic/database/URLOfPage?project=P&title=missing", 200, "\"vt\": 0, \"value\": null"},
      {"/zorvic/scope/Nope", 404, "unknown member"},
      {"/zorvic/scope/OnStartPage", 404, "unknown member"},
      {"/zorvic/elsewhere/ChannelsOn", 404, "unknown member"},
      {"/zorvic/scope/ProbeName", 400, "missing field: channel"},
      {"/zorvic/scope/ProbeName?channel=abc", 400, "not of its member's type"},
      {"/zorvic/scope/ProbeName?channel=70000", 400, "not of its member's type"},
      {"/zorvic/database/PageTitles?project=..", 400, "plain name"},
      {"/zorvic/database/PageTitles?project=%252e%252e", 400, "plain name"},
      {"/zorvic/database/DataFields?page=/../../x.asp", 400, "bad page"},
      {"/zorvic/database/CreatePageFiles?project=P&title=T&data=x", 405, "POST only"},
      {"/zorvic/scope/AuthenticatePasswd?password=secret", 405, "POST only"},
      {"/index.html", 200, "<p>hi</p>"},
      {"/../../platform.conf", 404, "not found"},
      {"/%2e%2e/%2e%2e/platform.conf", 404, "not found"},
      {"/missing.html", 404, "not found"},
  };
  for (const auto& c : cases) {
    const sReply r = Get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // A part is enough, so the rows need not repeat whole JSON texts or messages.
    EXPECT_NE(r.body.find(c.body), std::string::npos) << c.path << ": " << r.body;
  }
  // The value alone is 10 bytes over the limit, before the field name is counted.
  const sReply big = Post("/zorvic/database/ProjectNames", {{"data", std::string(zorvic::kMaxBodyBytes + 10, 'a')}});
  EXPECT_EQ(big.status, 413);
}

// A raw connection to the web server, for requests no well-behaved client sends.
class RawPeer {
 public:
  RawPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(zorvic::WebServerPort()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A socket that could not be made counts as not connected, so tests need to check Connected
    // only.
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test program. A partial send counts as a failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The status of the reply (-1 when none came before the bound or the close).
  int Status(int boundMs = kReplyBoundMs) {
    std::string got;
    char chunk[4096];
    // The first line is enough for the status, so a connection the server keeps open does not
    // delay the result. The bound applies to each wait for more bytes, not to the whole reply.
    while (got.find("\r\n") == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, boundMs) <= 0) return -1;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return -1;
      got.append(chunk, static_cast<size_t>(n));
    }
    // The prefix is nine characters long; atoi starts behind it and stops at the blank after the
    // number.
    return got.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(got.c_str() + 9) : -1;
  }

 private:
  // Only a server that does not answer reaches it.
  static constexpr int kReplyBoundMs = 20000;
  int fd_ = -1;
  bool connected_ = false;
};

// Connections that send nothing, or half a request, hold no thread another client needs: with
// eight of them open a GET is answered (it used to wait until four of them timed out).
TEST_F(WebServer, IdleAndPartialConnectionsDoNotHoldUpAGet) {
  ASSERT_TRUE(plat::vfs::ReplaceFileContents("C:\\scope\\web\\index.html", "<p>hi</p>"));
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(idle.back()->Connected());
    // The odd ones send a request line and a header but no blank line, which makes four silent and
    // four unfinished connections.
    if (i % 2) ASSERT_TRUE(idle.back()->Send("GET /index.html HTTP/1.1\r\nHost: x\r\n"));
  }
  RawPeer get;
  ASSERT_TRUE(get.Connected());
  ASSERT_TRUE(get.Send("GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  // Bounded below the 5 s a silent connection used to hold its thread.
  constexpr int kSoonerThanAnIdleTimeoutMs = 4000;
  EXPECT_EQ(get.Status(kSoonerThanAnIdleTimeoutMs), 200);
}

// A request whose header cannot be read one way only is refused with 400 before it is served.
TEST_F(WebServer, MalformedHeadersAreAnswered400) {
  // Pages only: the members' calls go to this thread, which waits in the peer's reads.
  ASSERT_TRUE(plat::vfs::ReplaceFileContents("C:\\scope\\web\\index.html", "<p>hi</p>"));
  // Left without its blank line, which the table below adds.
  std::string many = "GET /index.html HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 20000; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  // In the first row a reader that believed the length 3 would take "de" for the start of another
  // request, while one that believed 5 would not. The last row is the control: the same way of
  // sending gets 200 when the head is in order.
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"two lengths", "POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                      "Content-Length: 5\r\n\r\nabcde", 400},
      {"20,000 headers", many + "\r\n", 400},
      {"a line without a colon", "GET /index.html HTTP/1.1\r\nHost: x\r\nX-Note\r\n\r\n", 400},
      {"a folded line", "GET /index.html HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\n\r\n", 400},
      {"a chunked body", "POST /index.html HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"a sound one", "GET /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own connection, so what the server does with one after a refusal cannot
    // affect the next.
    RawPeer peer;
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(peer.Send(c.request));
    EXPECT_EQ(peer.Status(), c.status);
  }
}

// A peer that trickles its header a byte at a time, each byte inside the idle bound, holds its
// thread only until the header's own deadline: it is then answered 408 and let go.
TEST_F(WebServer, ATrickledHeaderIsCutAtItsDeadline) {
  RawPeer peer;
  ASSERT_TRUE(peer.Connected());
  // There is no blank line at the end, so the header stays unfinished even if all of it is sent.
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: x\r\n" + std::string(200, 'X');
  // A byte every quarter second, far inside the 2 s the server waits for the next one; the
  // header would take 50 s to come whole.
  constexpr int kTrickleGapMs = 250;
  int status = -1;
  for (char byte : request) {
    // A failed send means the server has closed the connection; the check after the loop then
    // decides.
    if (!peer.Send(std::string(1, byte))) break;
    // Reading the status is also the pause between bytes: without a reply it waits out the gap and
    // gives -1.
    status = peer.Status(kTrickleGapMs);
    if (status != -1) break;
  }
  EXPECT_EQ(status, 408);
}

TEST_F(WebServer, ChangingMembersNeedTheLoginCookie) {
  // The login delay further down is passed by moving this clock, not by sleeping.
  plat::clock::VirtualClock clock;
  const httplib::Params page{{"project", "P"}, {"title", "T"}, {"data", "x=1"}};
  sReply r = Post("/zorvic/database/CreatePageFiles", page);
  EXPECT_EQ(r.status, 403);
  EXPECT_NE(r.body.find("log in"), std::string::npos) << r.body;
  r = Post("/zorvic/scope/AuthenticatePasswd", {{"password", "secret"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("true"), std::string::npos);
  const std::string cookie = r.cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // The cookie's value is checked, not just its presence: the right name with a made-up value is
  // still refused.
  EXPECT_EQ(Post("/zorvic/database/CreatePageFiles", page, "zorvic_session=forged").status, 403);
  r = Post("/zorvic/database/CreatePageFiles", page, cookie);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.body.find("P/T/pagetemp.asp"), std::string::npos);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\web\\P\\T\\data.dat"));
  // The order counts: setup, screen, then one waveform for each of the two channels the fake
  // reports as on.
  EXPECT_EQ(saved, (std::vector<std::string>{"C:\\scope\\web\\P\\T\\setup.set", "C:\\scope\\web\\P\\T\\screen.gif",
                                             "C:\\scope\\web\\P\\T\\chan1.wfm", "C:\\scope\\web\\P\\T\\chan2.wfm"}));
  // A title that would leave the web root: refused, nothing written.
  r = Post("/zorvic/database/CreatePageFiles", {{"project", "P"}, {"title", "..\\..\\x"}, {"data", "y"}}, cookie);
  EXPECT_EQ(r.status, 400);
  // This is where the title would lead: from C:\scope\web\P, two steps up end in C:\scope.
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\x"));

  // Failed logins: the first three are answered, then the peer waits longer each time.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("/zorvic/scope/AuthenticatePasswd", {{"password", "wrong"}}).status, 200);
  // Even the right password is refused during the wait, so the delay cannot be used to test
  // guesses.
  r = Post("/zorvic/scope/AuthenticatePasswd", {{"password", "secret"}});
  EXPECT_EQ(r.status, 429);
  clock.Advance(1001);
  r = Post("/zorvic/scope/AuthenticatePasswd", {{"password", "secret"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("true"), std::string::npos);
}

TEST_F(WebServer, FrontPanelEventsTakePostAndTheLoginSettingsAreRead) {
  // The rows cover the order of the rules: a GET is refused for its method, a POST for the missing
  // login, and only a logged-in POST has its fields checked. Reading a setting needs neither POST
  // nor login.
  const struct {
    const char* name;
    bool post;
    bool loggedIn;
    std::string path;
    httplib::Params fields;
    int status;
    const char* body;
  } cases[] = {
      {"an event as GET", false, false, "/zorvic/control/Momentary?group=5&control=3", {}, 405, "POST only"},
      {"an event without the login", true, false, "/zorvic/control/Momentary", {{"group", "5"}, {"control", "3"}}, 403, "log in"},
      {"an event after the login", true, true, "/zorvic/control/Momentary", {{"group", "5"}, {"control", "3"}}, 200, "\"vt\": 0"},
      {"a field that is no number", true, true, "/zorvic/control/Momentary", {{"group", "x"}, {"control", "3"}}, 400, "not of its member's type"},
      {"a missing field", true, true, "/zorvic/control/Momentary", {{"group", "5"}}, 400, "missing field: control"},
      {"a setting read", false, false, "/zorvic/control/OneofNSetting?group=2&control=7", {}, 200, "{\"vt\": 3, \"value\": 27}"},
      {"a page member on this path", false, false, "/zorvic/control/ChannelsOn", {}, 404, "unknown member"},
  };
  std::string cookie;
  for (const auto& c : cases) {
    // The login happens once, at the first row that needs it, and later rows reuse the cookie.
    if (c.loggedIn && cookie.empty()) {
      cookie = Post("/zorvic/scope/AuthenticatePasswd", {{"password", "secret"}}).cookie;
      ASSERT_FALSE(cookie.empty());
    }
    const sReply r = c.post ? Post(c.path, c.fields, c.loggedIn ? cookie : "") : Get(c.path);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.body.find(c.body), std::string::npos) << c.name << ": " << r.body;
  }
  // Only the logged-in event with good fields reached the instrument.
  EXPECT_EQ(saved, std::vector<std::string>{"Momentary 5 3"});
}

TEST_F(WebServer, WithoutAStoredPasswordChangesAreRefusedSayingSo) {
  // The fake reads this through its pointer, so the server that is already running sees an
  // instrument without a password.
  passwordSize = 0;
  const sReply r = Post("/zorvic/scope/SaveScreen", {{"project", "P"}, {"title", "T"}, {"flag", "0"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_NE(r.body.find("no web-control password is set"), std::string::npos) << r.body;
  // The refusal has to come before the instrument is asked to save.
  EXPECT_TRUE(saved.empty());
}

TEST_F(WebServer, ItServesOnlyWhileBothWebServicesRun) {
  EXPECT_EQ(Get("/zorvic/scope/ScopeFound").status, 200);
  // Read while the server still runs, so that the connection below tries the port it really used.
  const int32_t port = zorvic::WebServerPort();
  plat::config::Set("service.W3SVC", "stopped");
  zorvic::FollowWebServices();
  EXPECT_FALSE(zorvic::WebServerRunning());
  // A plain client will do here: no server is left to call back into this thread, so no messages
  // need dispatching.
  httplib::Client c("127.0.0.1", port);
  EXPECT_FALSE(c.Get("/zorvic/scope/ScopeFound"));
  plat::config::Set("service.W3SVC", "running");
  zorvic::FollowWebServices();
  EXPECT_TRUE(zorvic::WebServerRunning());
  // Get asks for the port again, so the test holds even if the restarted server listens on another
  // one.
  EXPECT_EQ(Get("/zorvic/scope/ScopeFound").status, 200);
}

TEST_F(WebServer, PeersOutsideTheAllowListAreTurnedAway) {
  // The fixture's server was started without this setting, so it is stopped and started anew.
  zorvic::StopWebServer();
  plat::config::Set("web.allow", "10.0.0.0/8");
  std::string problem;
  ASSERT_TRUE(zorvic::StartWebServer(&problem)) << problem;
  EXPECT_EQ(Get("/zorvic/scope/ChannelsOn").status, 403);
  zorvic::StopWebServer();
  plat::config::Set("web.allow", "everyone");
  // A value that is no address range keeps the server from starting, and the reason names the
  // setting.
  EXPECT_FALSE(zorvic::StartWebServer(&problem));
  EXPECT_NE(problem.find("web.allow"), std::string::npos);
}

}  // namespace web_server_test
