// The mail-transfer client: one plain SMTP session over a blocking TCP socket (greeting,
// HELO/EHLO, the envelope and the data phase of a message, QUIT). The e-mail service is its one
// user, through the global instance.
//
// Replies are read as RFC 5321 replies: continuation lines "ddd-", the same code on every line,
// the final "ddd " line decides; bytes after it stay for the next reply. A reply is bounded in
// size (kMaxReplyBytes) and in time: the silence time-out (the configured reply time-out) and a
// total deadline of kReplyTotalFactor times it, so a trickling server cannot hold the caller.
//
// Every failure leaves its reason in LastError(): WinSock numbers (WSAETIMEDOUT for a silent
// server, WSAEPROTONOSUPPORT for an unexpected or malformed reply, WSAEINVAL for a host name
// that does not resolve, WSAEMSGSIZE for an oversized reply, WSAECONNRESET for a server that
// closed mid-reply), ERROR_BAD_COMMAND for a refused envelope or data command, ERROR_INVALID_DATA
// for a message whose addresses or subject are unfit for the envelope or header, and
// ERROR_NOT_SUPPORTED for a login asked for on an unencrypted session.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

class CSMTPMessage;

// platform.conf keys of the mail client.
constexpr char kMailPortKey[] = "mail.smtp.port";                  // default 25
constexpr char kMailReplyTimeoutKey[] = "mail.reply_timeout_ms";   // default 60000
constexpr uint16_t kDefaultSmtpPort = 25;
constexpr uint32_t kDefaultReplyTimeoutMs = 60000;
uint16_t ConfiguredSmtpPort();
uint32_t ConfiguredReplyTimeoutMs();

class CSMTPConnection {
 public:
  static constexpr size_t kMaxReplyBytes = 64 * 1024;
  static constexpr uint32_t kReplyTotalFactor = 4;
  // Login methods: 0 none (HELO); 2 AUTH LOGIN, 3 AUTH LOGIN PLAIN.
  static constexpr int kAuthNone = 0;
  static constexpr int kAuthLogin = 2;
  static constexpr int kAuthLoginPlain = 3;

  CSMTPConnection();
  virtual ~CSMTPConnection();
  CSMTPConnection(const CSMTPConnection&) = delete;
  CSMTPConnection& operator=(const CSMTPConnection&) = delete;

  // Connects (bound to `localAddress` first when it is given), reads the greeting and greets the
  // server. The reply time-out is read from the configuration here. Logins send credentials in
  // clear on this unencrypted session, so they are refused before any credential is sent. A
  // failure leaves the session closed (QUIT is sent when the greeting was read).
  bool OpenSession(std::string_view server, int authMethod, std::string_view user,
                   std::string_view password, uint16_t port, std::string_view localAddress);
  // The envelope and data phase of one message; the whole data text is built before MAIL FROM,
  // so a message that cannot be built sends nothing. The session stays open either way.
  bool SendMail(const CSMTPMessage& message);
  // QUIT when connected, then the socket is closed; true when the server answered 221.
  bool CloseSession();

  // Reads one reply; true when its code is `code`.
  virtual bool ExpectReply(int code);

  bool IsConnected() const { return connected_; }
  const std::string& LastReply() const { return lastReply_; }
  int LastReplyCode() const { return lastReplyCode_; }
  int LastError() const { return lastError_; }
  const std::string& HeloName() const { return heloName_; }
  void SetHeloName(std::string_view name) { heloName_ = name; }
  uint32_t ReplyTimeoutMs() const { return replyTimeoutMs_; }

 private:
  bool Fail(int error);
  bool SendText(std::string_view text);
  bool ConnectSocket(std::string_view server, uint16_t port, std::string_view localAddress);
  void CloseSocket();

  plat::net::SOCKET socket_ = plat::net::INVALID_SOCKET;
  bool connected_ = false;
  std::string lastReply_;
  std::string heloName_ = "auto";
  uint32_t replyTimeoutMs_ = kDefaultReplyTimeoutMs;
  int lastReplyCode_ = 0;
  int lastError_ = 0;
  std::string pending_;  // bytes received after the last complete reply
};

// The instrument's one mail connection (made at first use).
CSMTPConnection& MailConnection();
