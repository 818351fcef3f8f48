/*
 * Serves the web pages over HTTP and turns requests below /zorvic/ into calls on automation
 * objects. The listener passes each request to Serve, which picks a member table by path prefix or
 * falls back to a file below the web root. ServeMember checks the request against the table,
 * creates the object, applies the password, session and login rules, and answers with the result
 * as JSON. Server, sessions and login penalties are shared between threads under g_lock.
 * FollowWebServices starts or stops it all to match the two web services.
 */
#include "platform/os/host_file.h"
#include "webcom/web_server.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/service_control.h"
#include "platform/com/class_registry.h"
#include "platform/os/clock.h"
#include "platform/os/config.h"
#include "platform/os/lazy_crypto.h"
#include "platform/os/vfs.h"
#include "webcom/http_loader.h"
#include "webcom/page_context.h"
#include "webcom/page_paths.h"
#include "webcom/web_allow.h"
#include "webcom/zorvic_database.h"
#include "webcom/zorvic_scope.h"

namespace zorvic {
namespace web_server {

constexpr const char* kCookieName = "zorvic_session";
// Threads that serve requests: beyond the connections a few idle browsers and scripts keep open,
// so that they do not hold up other clients while the header deadline runs out.
constexpr int kServerThreads = 16;
// Written as hex, so the cookie value has 64 characters.
constexpr int kSessionTokenBytes = 32;
// Eight hours counted from the login; using the session does not extend it.
constexpr uint64_t kSessionLifetimeMs = 8ull * 3600 * 1000;
// The failure that reaches this count is the first to cause a wait, so two wrong passwords in a
// row cost nothing.
constexpr int32_t kFreeFailures = 3;
constexpr uint64_t kFirstPenaltyMs = 1000;
constexpr uint64_t kLongestPenaltyMs = 60000;
constexpr const char* kNoPasswordText =
    "no web-control password is set on the instrument: set one there before changing it from a page\n";

// Describes one callable member. A name that is in no table is answered with 404 and never reaches
// an object, so a new member has to be added here to be usable from a page.
struct sMemberFields {
  const char* name;
  // The order matters: ServeMember builds the argument list in this order, and it must match the
  // member's parameters.
  std::vector<const char*> fields;
  // Also decides access: such a member takes POST only and needs both a password set on the
  // instrument and a logged-in session.
  bool changes;  // writes files or changes the instrument
};

// AuthenticatePasswd is marked as not changing anything, because a changing member needs the very
// session that it creates. ServeMember gives it its own rules.
const std::vector<sMemberFields> kScopeMembers = {
    {"ChannelsOn", {}, false},
    {"ProbeName", {"channel"}, false},
    {"ProbeAtten", {"channel"}, false},
    {"SaveSetup", {"project", "title"}, true},
    {"LoadSetup", {}, true},
    {"LoadWaveform", {"channel", "target"}, true},
    {"SaveWaveform", {"project", "title", "channel"}, true},
    {"SaveScreen", {"project", "title", "flag"}, true},
    {"WebAccessEnabled", {}, false},
    {"SaveScreenToFile", {"path"}, true},
    {"AuthenticatePasswd", {"password"}, false},
    {"ScopeFound", {}, false},
    {"WebPasswordSize", {}, false},
    {"LastPWChange", {}, false},
    {"PublishNextTrigger", {}, true},
    {"NumWebControlSessions", {}, false},
    {"SaveImage", {}, true},
    {"CalInProgress", {}, false},
    {"WindowsDisplay", {"value"}, true},
};

const std::vector<sMemberFields> kDatabaseMembers = {
    {"ProjectNames", {}, false},
    {"PageTitles", {"project"}, false},
    {"PagesByDate", {}, false},
    {"CreatePageFiles", {"project", "title", "data"}, true},
    {"URLOfPage", {"project", "title"}, false},
    {"DataFields", {}, false},
    {"URLs", {}, false},
    {"ProjectName", {}, false},
    {"PageTitle", {}, false},
};

// The automation object's front-panel events and setting reads, at /zorvic/control/<member>:
// the events change the instrument as a press or a turn would.
const std::vector<sMemberFields> kControlMembers = {
    {"Momentary", {"group", "control"}, true},
    {"OneofN", {"group", "control", "value"}, true},
    {"Continuous", {"group", "control", "value", "absolute"}, true},
    {"Advisory", {"text", "show"}, true},
    {"VoiceAnnunciator", {"value"}, true},
    {"OneofNSetting", {"group", "control"}, false},
    {"ContinuousSetting", {"group", "control"}, false},
    {"ChannelsAvailable", {}, false},
    {"EdgeSourcesAvailable", {}, false},
    {"ExtTrigAvailable", {}, false},
    {"HasDigital", {}, false},
    {"HasSelectableImpedance", {}, false},
    {"HasSelectableTrigCoupling", {}, false},
    {"HasSelectableTrigHyst", {}, false},
};

// The members one path serves and the object that answers them.
struct sMemberSet {
  // A reference to one of the tables above, which live as long as the program.
  const std::vector<sMemberFields>& members;
  const char* progId;
  bool pageObject;  // started with the calling page (OnStartPage)
};
// Passed by reference throughout: ServeMember recognises the login by comparing the address of the
// set with this one, and a copy would not match.
const sMemberSet kScopeSet{kScopeMembers, kScopeProgId, true};
const sMemberSet kDatabaseSet{kDatabaseMembers, kDatabaseProgId, true};
const sMemberSet kControlSet{kControlMembers, kAppProgId, false};

// The default values describe a peer that may log in at once, which is what a first lookup in
// g_penalties creates.
struct sPenalty {
  int32_t failures = 0;
  // A time on the plat::clock::Now scale in milliseconds; logins are refused until it is reached.
  uint64_t notBefore = 0;
};

using zorvic_http::sRequest;
using zorvic_http::sResponse;

constexpr const char* kRefusedPeerText = "this address may not use the instrument's web pages\n";

// Declared early because sServer calls it and the definition needs the helpers further down.
void Serve(const sRequest& req, sResponse& res);

// The listener keeps using this object as its handler, so it must stay at one address while
// requests run. The listener is declared after allow and is therefore destroyed before it, which
// keeps the list valid for late peer checks.
struct sServer final : zorvic_http::Handler {
  WebAllowList allow;
  std::unique_ptr<zorvic_http::Listener> listener;

  bool PeerAllowed(const std::string& remoteAddr) override { return WebPeerAllowed(allow, remoteAddr); }
  // The qualified name is needed: a plain Serve would find this member function and call itself.
  void Serve(const sRequest& req, sResponse& res) override { web_server::Serve(req, res); }
};

// Held for short map accesses and while starting, but not while an automation object is called or
// a listener is stopped.
std::mutex g_lock;  // the server, the sessions and the penalties
std::unique_ptr<sServer> g_server;
std::map<std::string, uint64_t> g_sessions;  // token -> expiry
std::map<std::string, sPenalty> g_penalties;  // peer -> failed logins

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up stay above 0x20 and are copied unchanged. As
  // negative chars they would be taken for control characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      // A line feed becomes a backslash, u000a: six characters and the terminator, which fit the
      // eight bytes of buf.
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Sends the type number along with the value, so a page can tell answers apart that look alike in
// JSON, for example null for VT_EMPTY and null for a type not handled here.
std::string Json(const com::Variant& v) {
  std::string value;
  switch (v.vt) {
    case com::VT_EMPTY: value = "null"; break;
    case com::VT_UI1: value = std::to_string(v.ui1); break;
    case com::VT_I2: value = std::to_string(v.i2); break;
    case com::VT_I4: value = std::to_string(v.i4); break;
    // Any non-zero value counts as true, since an automation true is usually -1 and not 1.
    case com::VT_BOOL: value = v.i2 ? "true" : "false"; break;
    case com::VT_BSTR: value = JsonText(v.bstr); break;
    case com::VT_R8:
    case com::VT_DATE: {
      char buf[40];
      // Seventeen significant digits are enough to get the same double back when the text is
      // parsed.
      std::snprintf(buf, sizeof buf, "%.17g", v.r8);
      value = buf;
      break;
    }
    default: value = "null"; break;
  }
  return "{\"vt\": " + std::to_string(v.vt) + ", \"value\": " + value + "}\n";
}

// Leaves res.headers alone, so headers added before the call, such as Retry-After, are still sent.
void Answer(sResponse& res, int status, const std::string& text) {
  res.status = status;
  res.body = text;
  res.contentType = "text/plain";
}

std::string NewToken() {
  uint8_t bytes[kSessionTokenBytes];
  // An empty token signals that no random bytes were available; the caller then creates no
  // session.
  if (!plat::crypto::RandomBytes(bytes, sizeof bytes)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    // High half first: the byte 0xA7 becomes a7.
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

// Looks at each cookie of the right name until one holds a live token, so a stale cookie ahead of
// a good one does no harm. In "a=1; zorvic_session=ab" the key is found at 5 after a blank, and
// the token starts at 20.
bool HasSession(const sRequest& req) {
  const std::string& cookies = req.cookie;
  const std::string key = std::string(kCookieName) + "=";
  std::lock_guard<std::mutex> hold(g_lock);
  size_t at = 0;
  while ((at = cookies.find(key, at)) != std::string::npos) {
    // The key must begin a cookie. Without this test the tail of a longer name, as in
    // xzorvic_session=, would match as well.
    if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
      const size_t start = at + key.size();
      const size_t end = cookies.find(';', start);
      const std::string token = cookies.substr(start, end == std::string::npos ? std::string::npos : end - start);
      auto it = g_sessions.find(token);
      if (it != g_sessions.end()) {
        if (it->second > plat::clock::Now()) return true;
        // Expired tokens are dropped when they are presented again; the search then goes on with
        // the next cookie.
        g_sessions.erase(it);
      }
    }
    // Moves past this match, as find would otherwise return the same position forever.
    at += key.size();
  }
  return false;
}

// False (and how long to wait) while the peer's failed logins hold it back.
bool LoginAllowed(const std::string& peer, uint64_t* waitMs) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Looking up an unknown peer adds an entry with zeros, which passes the test below.
  const sPenalty& p = g_penalties[peer];
  const uint64_t now = plat::clock::Now();
  if (p.notBefore > now) {
    *waitMs = p.notBefore - now;
    return false;
  }
  return true;
}

void RecordLogin(const std::string& peer, bool ok) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (ok) {
    // A successful login forgets all earlier failures, so the count covers failures since the last
    // success.
    g_penalties.erase(peer);
    return;
  }
  sPenalty& p = g_penalties[peer];
  if (++p.failures < kFreeFailures) return;
  // Doubles from the third failure on: 1, 2, 4, 8, 16 and 32 seconds, then 64, which is cut to 60.
  // Limiting the shift to 16 keeps it defined and the product within 64 bits however large the
  // count grows.
  uint64_t penalty = kFirstPenaltyMs << std::min(p.failures - kFreeFailures, 16);
  if (penalty > kLongestPenaltyMs) penalty = kLongestPenaltyMs;
  p.notBefore = plat::clock::Now() + penalty;
}

// Compares the full name with case. The pointer goes into a static table and stays valid after the
// call.
const sMemberFields* FindMember(const std::vector<sMemberFields>& members, const std::string& name) {
  for (const auto& m : members)
    if (name == m.name) return &m;
  return nullptr;
}

// The value of a field; null without one.
const std::string* Param(const sRequest& req, const char* field) {
  // The pointer refers to the request's own map, so it may be used only while the request exists.
  // A field that is present but empty gives a pointer to an empty string, not null.
  auto it = req.params.find(field);
  return it == req.params.end() ? nullptr : &it->second;
}

// Runs one member call of a page: creates the object by ProgID, starts the page, invokes.
void ServeMember(const sRequest& req, sResponse& res, const sMemberSet& set, const std::string& name) {
  // The checks run from cheap to costly: member, method, fields and page come before any object is
  // created. From then on each early return has to release what it holds.
  const sMemberFields* member = FindMember(set.members, name);
  if (!member) return Answer(res, 404, "unknown member: " + name + "\n");
  // The login is held to POST like the changing members but skips their password and session
  // checks.
  const bool isLogin = &set == &kScopeSet && name == "AuthenticatePasswd";
  if ((member->changes || isLogin) && req.method != "POST")
    return Answer(res, 405, name + " takes POST only\n");
  std::vector<com::Variant> args;
  for (const char* field : member->fields) {
    const std::string* value = Param(req, field);
    if (!value) return Answer(res, 400, std::string("missing field: ") + field + "\n");
    // Fields go in as text whatever the member expects. A text that does not convert comes back
    // from the call as a type mismatch or overflow and is answered with 400 below.
    args.push_back(com::Variant::Str(*value));
  }
  // The calling page: its folder and the root.
  com::IDispatch* context = nullptr;
  if (const std::string* page = Param(req, "page")) {
    std::string folder;
    // Nothing has been created yet, so this return has nothing to release.
    if (!PageFolderOf(kWebRoot, *page, &folder))
      return Answer(res, 400, "bad page: it must be a path inside the web root\n");
    context = NewPageContext(kWebRoot, folder);
  }
  void* out = nullptr;
  const com::HRESULT created = com::CoCreateInstance(set.progId, com::IID_IDispatch, &out);
  if (created != com::S_OK || !out) {
    if (context) context->Release();
    return Answer(res, 503, "the page objects are not registered\n");
  }
  auto* object = static_cast<com::IDispatch*>(out);
  if (set.pageObject) {
    com::Variant started;
    // Without a page field context is null, and the object is started with a null dispatch.
    com::InvokeByName(object, "OnStartPage", {com::Variant::Dispatch(context)}, &started);
  }
  // Gives up this function's reference whether or not the page was started, since sets without
  // pageObject never use the context.
  if (context) context->Release();

  if (member->changes) {
    com::Variant size;
    void* scopeOut = nullptr;
    // The password size is a member of the scope class, so it is asked from a fresh scope object
    // even when the call is for the database or the instrument.
    if (com::CoCreateInstance(kScopeProgId, com::IID_IDispatch, &scopeOut) == com::S_OK) {
      auto* scope = static_cast<com::IDispatch*>(scopeOut);
      com::InvokeByName(scope, "WebPasswordSize", {}, &size);
      scope->Release();
    }
    // Also refuses when the size could not be read: the Variant then lacks the expected type, and
    // a scope without its instrument answers -1.
    if (size.vt != com::VT_I2 || size.i2 <= 0) {
      object->Release();
      return Answer(res, 403, kNoPasswordText);
    }
    // Has to come before the invoke below, as the member takes effect there.
    if (!HasSession(req)) {
      object->Release();
      return Answer(res, 403, "log in first (AuthenticatePasswd)\n");
    }
  }
  if (isLogin) {
    uint64_t waitMs = 0;
    // Checked before the password is passed on, so a peer that is held back learns nothing about
    // whether it was right.
    if (!LoginAllowed(req.remoteAddr, &waitMs)) {
      object->Release();
      // Rounded up to whole seconds, because rounding down would invite a retry that is still too
      // early: 1500 ms gives 2 and 1 ms gives 1.
      res.headers.emplace_back("Retry-After", std::to_string((waitMs + 999) / 1000));
      return Answer(res, 429, "too many failed logins: try again later\n");
    }
  }
  com::Variant result;
  const com::HRESULT hr = com::InvokeByName(object, name, std::move(args), &result);
  // Released straight after the call, so the returns below need no clean-up.
  object->Release();
  // Splits errors by who can mend them: wrong fields or names are answered with 400, and any other
  // failure with 503 and the HRESULT in hex.
  if (hr == com::DISP_E_TYPEMISMATCH || hr == com::DISP_E_OVERFLOW)
    return Answer(res, 400, "a field is not of its member's type\n");
  if (hr == com::E_INVALIDARG)
    return Answer(res, 400, "bad project, title, channel or path: one plain name each, paths inside the web root\n");
  if (hr != com::S_OK) {
    char text[64];
    std::snprintf(text, sizeof text, "the instrument refused the call (0x%08X)\n", static_cast<uint32_t>(hr));
    return Answer(res, 503, text);
  }
  if (isLogin) {
    const bool ok = result.vt == com::VT_BOOL && result.i2;
    // Reached only when the call itself succeeded, so an error from the instrument does not count
    // as a wrong password.
    RecordLogin(req.remoteAddr, ok);
    if (ok) {
      const std::string token = NewToken();
      // Without a token the reply still carries the result, but no session is stored and no cookie
      // is set.
      if (!token.empty()) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_sessions[token] = plat::clock::Now() + kSessionLifetimeMs;
        // HttpOnly hides the token from scripts in the page, and SameSite=Strict keeps the browser
        // from sending it with requests started by other sites.
        res.headers.emplace_back("Set-Cookie", std::string(kCookieName) + "=" + token +
                                                   "; Path=/; HttpOnly; SameSite=Strict");
      }
    }
  }
  res.status = 200;
  res.body = Json(result);
  res.contentType = "application/json";
}

const char* ContentType(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  // Pages ending in asp are sent as they are on disk, as HTML; no script in them is run here.
  // Extensions are compared with case, so GIF in capitals falls through to the binary default.
  if (ext == "html" || ext == "htm" || ext == "asp") return "text/html";
  if (ext == "gif") return "image/gif";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "css") return "text/css";
  if (ext == "js") return "text/javascript";
  if (ext == "txt" || ext == "dat") return "text/plain";
  return "application/octet-stream";
}

// The largest file the web pages serve.
constexpr size_t kMaxServedFileBytes = size_t{64} << 20;

void ServeFile(const sRequest& req, sResponse& res) {
  std::string path;
  // The path goes through the same resolver as page paths, so parent steps and foreign drives end
  // here. Every failure in this function gives the same 404.
  if (!ResolveInsideRoot(kWebRoot, req.path, &path)) return Answer(res, 404, "not found\n");
  if (!plat::vfs::Exists(path) || plat::vfs::IsDirectory(path)) return Answer(res, 404, "not found\n");
  const std::string host = plat::vfs::ToHostPath(path);
  std::string body;
  plat::FileProblem problem;
  // The whole file is read into memory for the reply, which is why its size is limited.
  if (host.empty() || !plat::ReadWholeRegularFile(host, kMaxServedFileBytes, &body, &problem))
    return Answer(res, 404, "not found\n");
  res.status = 200;
  res.body = std::move(body);
  res.contentType = ContentType(path);
}

// The member named after `prefix` in `path` (letters only, to the end); "" when `path` is not
// such a member's.
std::string MemberName(const std::string& path, const std::string& prefix) {
  // A path equal to the prefix names no member. Neither does "/zorvic/scope/ChannelsOn/", because
  // of its last slash; Serve then answers both with 404.
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return {};
  const std::string name = path.substr(prefix.size());
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return {};
  return name;
}

void Serve(const sRequest& req, sResponse& res) {
  struct sRoute {
    const char* prefix;
    const sMemberSet& set;
  };
  static const sRoute kRoutes[] = {{"/zorvic/scope/", kScopeSet},
                                   {"/zorvic/database/", kDatabaseSet},
                                   {"/zorvic/control/", kControlSet}};
  for (const sRoute& route : kRoutes) {
    const std::string name = MemberName(req.path, route.prefix);
    if (!name.empty()) return ServeMember(req, res, route.set, name);
  }
  // Catches what no route took, so that nothing below /zorvic/ is looked up as a file, even if the
  // web root has a folder of that name.
  if (req.path.compare(0, 8, "/zorvic/") == 0) return Answer(res, 404, "unknown member\n");
  if (req.method != "GET") return Answer(res, 404, "not found\n");
  ServeFile(req, res);
}

}  // namespace web_server

using namespace web_server;

constexpr int32_t kDefaultWebPort = 8080;

bool StartWebServer(std::string* problem) {
  // Held until the server is stored, so two callers at once cannot both open a listener; the
  // second finds it running and returns true.
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_server) return true;
  auto s = std::make_unique<sServer>();
  // The list must be complete before ListenHttp, since peers can be checked against it as soon as
  // the port is open. A list that does not parse stops the start instead of counting as empty,
  // which would admit everyone.
  if (!ParseWebAllow(plat::config::Get("web.allow", ""), &s->allow)) {
    if (problem) *problem = "\"web.allow\" in platform.conf must list addresses or address/prefix entries";
    return false;
  }
  zorvic_http::sListen how;
  // By default only programs on the same machine can connect; other clients need web.bind to be
  // set.
  how.bind = plat::config::Get("web.bind", "127.0.0.1");
  const std::optional<int32_t> port = plat::config::GetPort("web.port", kDefaultWebPort, problem);
  if (!port) return false;
  how.port = *port;
  how.maxBodyBytes = kMaxBodyBytes;
  how.threads = kServerThreads;
  how.refusedText = kRefusedPeerText;
  s->listener = ListenHttp(*s, how, problem);
  if (!s->listener) return false;
  // Only a server that is listening gets stored, so other code may use g_server->listener without
  // a null test. Moving the pointer leaves the object where the listener expects it.
  g_server = std::move(s);
  return true;
}

void StopWebServer() {
  std::unique_ptr<sServer> s;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Taken out under the lock, so the server counts as stopped from here on and a second caller
    // finds nothing to stop.
    s = std::move(g_server);
  }
  if (!s) return;
  // Must run without g_lock: requests under way may need it for sessions and logins, and waiting
  // for them while holding it would deadlock.
  s->listener.reset();  // stops serving and waits for the requests under way
}

bool WebServerRunning() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_server != nullptr;
}

int32_t WebServerPort() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_server ? g_server->listener->Port() : 0;
}

// May be called again at any time: starting a running server and stopping a stopped one both do
// nothing. After a failed start g_server stays null, so the next call tries again.
void FollowWebServices() {
  const bool wanted = IsServiceRunning("IISAdmin") && IsServiceRunning("W3SVC");
  if (wanted) {
    std::string problem;
    if (!StartWebServer(&problem)) std::fprintf(stderr, "%s\n", problem.c_str());
  } else {
    StopWebServer();
  }
}

}  // namespace zorvic
