/*
 * Sends mails over a plain SMTP session on one socket. OpenSession connects and greets, SendMail
 * may then run for one mail after another, and CloseSession says goodbye. Each command is one
 * SendText followed by one ExpectReply, which keeps surplus received bytes for the next reply.
 * Failures go through Fail, so the error can be read from the object as well as from the platform.
 */
#include "services/smtp_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/os/clock.h"
#include "platform/os/config.h"
#include "platform/os/wintypes.h"
#include "services/smtp_message.h"

namespace net = plat::net;

namespace {

constexpr size_t kReceiveBlock = 4096;
constexpr size_t kHostNameChars = 100;
constexpr DWORD kErrorBadCommand = 22;  // ERROR_BAD_COMMAND

// 0 when the line is "ddd", "ddd " or "ddd-" (the code in *code, '-' in *more); else -1.
int ParseReplyLine(std::string_view line, int* code, bool* more) {
  // "250-SIZE" gives code 250 with more lines to come, "250 OK" and a bare "250" end the reply,
  // and "2500" is rejected for its fourth character.
  if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
      !std::isdigit(static_cast<unsigned char>(line[1])) ||
      !std::isdigit(static_cast<unsigned char>(line[2])))
    return -1;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
  *code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  *more = line.size() > 3 && line[3] == '-';
  return 0;
}

bool ResolveAddress(std::string_view host, uint32_t* address) {
  // A numeric address is taken as it stands, and only other names need a lookup.
  if (net::ParseAddress(host, address)) return true;
  if (net::Resolve(host, address) == 0) return true;
  net::SetLastError(net::WSAEINVAL);
  return false;
}

}  // namespace

uint16_t ConfiguredSmtpPort() {
  const int64_t port = plat::config::GetInt(kMailPortKey, kDefaultSmtpPort);
  // A value out of range gives the default instead of being cut to 16 bits, which would turn 70000
  // into port 4464.
  return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultSmtpPort;
}

uint32_t ConfiguredReplyTimeoutMs() {
  const int64_t ms = plat::config::GetInt(kMailReplyTimeoutKey, kDefaultReplyTimeoutMs);
  // Accepts 1 ms up to one hour; anything else gives the default.
  return ms > 0 && ms <= 3600000 ? static_cast<uint32_t>(ms) : kDefaultReplyTimeoutMs;
}

CSMTPConnection::CSMTPConnection() = default;

CSMTPConnection::~CSMTPConnection() {
  // Ending an open session sends QUIT and waits for the answer, so destruction can take as long as
  // a reply may.
  if (connected_) CloseSession();
  CloseSocket();
}

// Records the error in all three places and returns false, so that callers can fail in one
// statement.
bool CSMTPConnection::Fail(int error) {
  lastError_ = error;
  net::SetLastError(error);
  plat::SetLastError(static_cast<DWORD>(error));
  return false;
}

void CSMTPConnection::CloseSocket() {
  if (socket_ != net::INVALID_SOCKET) net::CloseSocket(socket_);
  socket_ = net::INVALID_SOCKET;
  // Leftover bytes would otherwise be read as the first reply of the next session.
  pending_.clear();
}

bool CSMTPConnection::SendText(std::string_view text) {
  if (socket_ == net::INVALID_SOCKET) return Fail(net::WSAENOTCONN);
  while (!text.empty()) {
    // One send may take only part of the text, so the loop drops what was taken and goes on. The 1
    // MiB cap keeps the length within an int.
    const int n = net::Send(socket_, text.data(), static_cast<int>(std::min<size_t>(text.size(), 1 << 20)));
    if (n == net::SOCKET_ERROR) return Fail(net::LastError());
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CSMTPConnection::ConnectSocket(std::string_view server, uint16_t port,
                                    std::string_view localAddress) {
  socket_ = net::Socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ == net::INVALID_SOCKET) return Fail(net::LastError());
  uint32_t address = 0;
  if (!localAddress.empty()) {
    if (!ResolveAddress(localAddress, &address)) {
      CloseSocket();
      return Fail(net::WSAEINVAL);
    }
    // Port 0 lets the system choose the local port; only the local address is fixed.
    const sockaddr_in local = net::Endpoint{address, 0}.ToSockaddr();
    if (net::Bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      // The error is fetched before the socket is closed, as closing may replace it.
      const int err = net::LastError();
      CloseSocket();
      return Fail(err);
    }
  }
  if (!ResolveAddress(server, &address)) {
    CloseSocket();
    return Fail(net::WSAEINVAL);
  }
  const sockaddr_in remote = net::Endpoint{address, port}.ToSockaddr();
  if (net::Connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int err = net::LastError();
    CloseSocket();
    return Fail(err);
  }
  return true;
}

bool CSMTPConnection::OpenSession(std::string_view server, int authMethod,
                                  std::string_view /*user*/, std::string_view /*password*/,
                                  uint16_t port, std::string_view localAddress) {
  replyTimeoutMs_ = ConfiguredReplyTimeoutMs();
  lastReply_.clear();
  lastReplyCode_ = 0;
  if (socket_ != net::INVALID_SOCKET) CloseSocket();
  if (!ConnectSocket(server, port, localAddress)) return false;
  // Set before the greeting is read, so that a failure from here on makes CloseSession send QUIT.
  connected_ = true;
  auto failClosed = [&] {
    // CloseSession can record an error of its own when QUIT fails; the caller should see the one
    // that ended the session.
    const int err = lastError_;
    CloseSession();
    return Fail(err);
  };
  if (!ExpectReply(220)) return failClosed();
  // The host name replaces "auto" for later sessions too. One byte of the zeroed buffer is held
  // back, so a cut name still ends in a zero.
  if (heloName_ == "auto") {
    char name[kHostNameChars] = {};
    if (gethostname(name, sizeof name - 1) == 0) heloName_ = name;
  }
  if (authMethod == kAuthNone) {
    if (!SendText("HELO " + heloName_ + "\r\n") || !ExpectReply(250)) return failClosed();
    return true;
  }
  if (!SendText("EHLO " + heloName_ + "\r\n") || !ExpectReply(250)) return failClosed();
  // Both logins would send the user name and password readable on the wire: this client has no
  // encrypted session, so it refuses them here, before any credential leaves the instrument.
  Fail(authMethod == kAuthLogin || authMethod == kAuthLoginPlain ? ERROR_NOT_SUPPORTED
                                                                  : ERROR_INVALID_PARAMETER);
  return failClosed();
}

// Builds the whole mail in memory, then runs the envelope: sender, recipients, DATA, text. A
// failure at any step returns without closing the session, which is left to the caller.
bool CSMTPConnection::SendMail(const CSMTPMessage& message) {
  if (!connected_) return Fail(net::WSAENOTCONN);
  if (!message.IsSafeToSend()) return Fail(ERROR_INVALID_DATA);
  // The data text is complete before the envelope starts: nothing is half-sent for a part that
  // cannot be built.
  std::string data = message.BuildHeader();
  const CSMTPBodyPart& root = message.Root();
  if (message.IsMime() && root.ChildCount() > 0) {
    std::string body;
    if (!root.BuildPartBody(&body)) return Fail(ERROR_FILE_NOT_FOUND);
    data += body;
    for (size_t i = 0; i < root.ChildCount(); ++i) {
      const CSMTPBodyPart& part = root.Child(i);
      // Only one level of children is written, so a child with its own children is refused before
      // anything is sent.
      if (part.ChildCount() > 0) return Fail(ERROR_NOT_SUPPORTED);  // nested trees: unused
      data += part.BuildPartHeader();
      if (!part.BuildPartBody(&body)) return Fail(ERROR_FILE_NOT_FOUND);
      data += body;
    }
    data += root.BuildPartFooter();
  } else {
    data += "\r\n" + root.Text();
  }
  // The leading CR LF puts the closing dot on a line of its own however the text ends. Text lines
  // that start with a dot must have been doubled before this, as SetPartText does, or the server
  // could end the mail early.
  data += "\r\n.\r\n";

  if (!SendText("MAIL FROM:<" + message.From().Address() + ">\r\n")) return false;
  // A wrong, late or missing reply is reported as one error here; what the server said stays in
  // lastReply_.
  if (!ExpectReply(250)) return Fail(kErrorBadCommand);
  for (int kind : {CSMTPMessage::kTo, CSMTPMessage::kCc, CSMTPMessage::kBcc}) {
    for (size_t i = 0; i < message.AddressCount(kind); ++i) {
      if (!SendText("RCPT TO:<" + message.GetAddress(i, kind)->Address() + ">\r\n")) return false;
      // One refused recipient stops the whole mail, and only 250 counts as acceptance.
      if (!ExpectReply(250)) return Fail(kErrorBadCommand);
    }
  }
  if (!SendText("DATA\r\n")) return false;
  if (!ExpectReply(354)) return Fail(kErrorBadCommand);
  if (!SendText(data)) return false;
  if (!ExpectReply(250)) return Fail(kErrorBadCommand);
  return true;
}

// True only when the server answered QUIT with 221. The socket is closed in each case, also when
// no session was open.
bool CSMTPConnection::CloseSession() {
  bool ok = false;
  if (connected_) {
    const int kept = lastError_;
    SendText("QUIT\r\n");
    ok = ExpectReply(221);
    if (!ok) Fail(kErrorBadCommand);
    else lastError_ = kept;
    connected_ = false;
  }
  CloseSocket();
  return ok;
}

// Collects one reply, which may have several lines, and compares its code. For "250-a\r\n250
// b\r\n" the first line sets the code to 250 and moves scanned to 7; the second has no dash, so
// the reply is complete and 14 bytes leave pending_.
bool CSMTPConnection::ExpectReply(int code) {
  if (socket_ == net::INVALID_SOCKET) return Fail(net::WSAENOTCONN);
  const uint64_t start = plat::clock::Now();
  // Two limits run side by side: silence starts anew with each block received, while total stays
  // fixed, so a server that trickles bytes cannot hold the call for ever. The factor is applied in
  // 64 bits to avoid overflow.
  const uint64_t total = start + uint64_t{replyTimeoutMs_} * kReplyTotalFactor;
  uint64_t silence = start + replyTimeoutMs_;
  size_t scanned = 0;  // bytes of pending_ already split into complete lines
  int replyCode = -1;
  for (;;) {
    // Judge the complete lines received so far.
    for (size_t eol; (eol = pending_.find("\r\n", scanned)) != std::string::npos;) {
      const std::string_view line(pending_.data() + scanned, eol - scanned);
      int lineCode = 0;
      bool more = false;
      if (ParseReplyLine(line, &lineCode, &more) != 0 ||
          (replyCode >= 0 && lineCode != replyCode)) {
        lastReply_ = pending_.substr(0, eol);
        pending_.clear();
        return Fail(net::WSAEPROTONOSUPPORT);
      }
      replyCode = lineCode;
      scanned = eol + 2;
      if (!more) {
        lastReply_ = pending_.substr(0, eol);
        lastReplyCode_ = replyCode;
        pending_.erase(0, scanned);
        return replyCode == code ? true : Fail(net::WSAEPROTONOSUPPORT);
      }
    }
    // Reached only while the reply is unfinished, so this bounds the memory that a reply without
    // an end can take.
    if (pending_.size() > kMaxReplyBytes) {
      lastReply_ = pending_.substr(0, kMaxReplyBytes);
      pending_.clear();
      return Fail(net::WSAEMSGSIZE);
    }
    const uint64_t now = plat::clock::Now();
    const uint64_t deadline = std::min(silence, total);
    if (now >= deadline) {
      lastReply_ = pending_;
      pending_.clear();
      return Fail(net::WSAETIMEDOUT);
    }
    net::SocketSet readable;
    readable.Add(socket_);
    const int ready = net::Select(&readable, nullptr, nullptr, static_cast<int>(deadline - now));
    if (ready == net::SOCKET_ERROR) {
      lastReply_ = pending_;
      return Fail(net::LastError());
    }
    // Nothing arrived in time; the next turn finds the deadline passed or waits for the rest of
    // it.
    if (ready == 0) continue;
    char block[kReceiveBlock];
    const int got = net::Recv(socket_, block, sizeof block);
    if (got <= 0) {
      // Zero bytes mean that the peer closed the connection, for which the socket layer reports no
      // error, so one is chosen here.
      const int err = got == 0 ? net::WSAECONNRESET : net::LastError();
      lastReply_ = pending_;
      pending_.clear();
      return Fail(err);
    }
    pending_.append(block, static_cast<size_t>(got));
    silence = plat::clock::Now() + replyTimeoutMs_;
  }
}

CSMTPConnection& MailConnection() {
  // Created at the first call and shared by all callers; its destructor runs at program exit and
  // ends a session still open.
  static CSMTPConnection connection;
  return connection;
}
