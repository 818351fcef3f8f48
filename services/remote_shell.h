// A client of the remote shell protocol (port 514). The protocol trusts a peer by its address and
// sends user names and commands in the clear, so this client never connects: Execute refuses and
// says why. What remains is the reading side over a connection it is given: the pending bytes,
// the line reader and the poll.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class cSockClient;

// The connection the shell reads and writes (a cSockClient by default; tests give their own).
class cShellConnection {
 public:
  virtual ~cShellConnection() = default;
  // Bytes received (0: the peer closed), or -1 with the error in LastError.
  virtual int Receive(void* buffer, int size) = 0;
  // 0, or -1.
  virtual int Send(const void* data, int length) = 0;
  virtual void Disconnect() = 0;
  virtual int LastError() const = 0;
};

class cRemoteShell {
 public:
  static constexpr uint16_t kShellPort = 514;
  // The status byte and the receives share one buffer; a receive takes all but its first byte.
  static constexpr int kBufferSize = 300;
  static constexpr int kReceiveSize = kBufferSize - 1;

  cRemoteShell(std::string clientUser, std::string serverUser, std::string host,
               std::string command);
  // Over a connection of the caller's (tests).
  cRemoteShell(std::unique_ptr<cShellConnection> connection);
  ~cRemoteShell();
  cRemoteShell(const cRemoteShell&) = delete;
  cRemoteShell& operator=(const cRemoteShell&) = delete;

  void SetHost(std::string host) { host_ = std::move(host); }
  void SetClientUser(std::string user) { clientUser_ = std::move(user); }
  void SetServerUser(std::string user) { serverUser_ = std::move(user); }
  void SetCommand(std::string command) { command_ = std::move(command); }

  // Refused: 0, with the reason on standard error. Nothing is sent.
  int Execute();
  int Run(std::string command);
  // The next byte: the first pending one, else one received (-1 when none could be).
  int ReadChar();
  // 0 while data is there (pending, or a receive got some, which is kept); 1 when the receive
  // ends with the peer closed or an error.
  int Poll();
  // The next line with its line feed; empty when the peer closed (or a receive failed) before a
  // line feed came, the bytes received so far staying pending.
  std::string ReadLine();
  int Send(const std::string& text);
  int SendWithNul(const std::string& text);
  void Disconnect();

  const std::string& Pending() const { return pending_; }

 private:
  int ReceiveMore();

  std::string host_, clientUser_, serverUser_, command_;
  char buffer_[kBufferSize] = {};
  std::string pending_;
  std::unique_ptr<cShellConnection> connection_;
};
