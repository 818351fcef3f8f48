/*
 * Reads bytes and lines from a connection through one string of pending bytes, while starting a
 * remote command is refused with a message. Poll and ReadLine add what they receive to the pending
 * bytes, and ReadChar and ReadLine take from the front, so the calls can be mixed without losing
 * or reordering input.
 */
#include "services/remote_shell.h"

#include <cstdio>

#include "services/sock_client.h"

namespace {

// Owns the default socket, which is closed when the shell destroys its connection.
class cSockConnection final : public cShellConnection {
 public:
  int Receive(void* buffer, int size) override { return socket_.Receive(buffer, size); }
  int Send(const void* data, int length) override { return socket_.Send(data, length); }
  void Disconnect() override { socket_.Disconnect(); }
  int LastError() const override { return socket_.ErrorCode(); }
  ~cSockConnection() override { socket_.Close(); }

 private:
  cSockClient socket_;
};

constexpr const char* kRefusal =
    "remote shell refused: the protocol trusts the peer by its address and sends user names and "
    "commands in the clear\n";

}  // namespace

cRemoteShell::cRemoteShell(std::string clientUser, std::string serverUser, std::string host,
                           std::string command)
    : host_(std::move(host)),
      clientUser_(std::move(clientUser)),
      serverUser_(std::move(serverUser)),
      command_(std::move(command)),
      connection_(std::make_unique<cSockConnection>()) {}

cRemoteShell::cRemoteShell(std::unique_ptr<cShellConnection> connection)
    : connection_(std::move(connection)) {}

cRemoteShell::~cRemoteShell() = default;

int cRemoteShell::Execute() {
  std::fputs(kRefusal, stderr);
  return 0;
}

int cRemoteShell::Run(std::string command) {
  command_ = std::move(command);
  return Execute();
}

int cRemoteShell::ReceiveMore() {
  // Receives at most 299 bytes from the second byte of the buffer on, because the first is the one
  // ReadChar receives into.
  const int n = connection_->Receive(buffer_ + 1, kReceiveSize);
  if (n > 0) pending_.append(buffer_ + 1, static_cast<size_t>(n));
  return n;
}

int cRemoteShell::ReadChar() {
  if (pending_.empty()) {
    const int n = connection_->Receive(buffer_, 1);
    // The cast keeps a received 0xFF as 255, distinct from the -1 that means no byte.
    return n == 1 ? static_cast<unsigned char>(buffer_[0]) : -1;
  }
  const unsigned char c = static_cast<unsigned char>(pending_.front());
  pending_.erase(0, 1);
  return c;
}

int cRemoteShell::Poll() {
  if (!pending_.empty()) return 0;
  return ReceiveMore() > 0 ? 0 : 1;
}

// An empty line comes back as its line feed alone, so an empty result always means that no
// complete line was there. Bytes after the line feed stay pending for the next call.
std::string cRemoteShell::ReadLine() {
  while (pending_.find('\n') == std::string::npos) {
    const int n = ReceiveMore();
    if (n < 0) {
      std::fprintf(stderr, "winsock error:%d\n", connection_->LastError());
      return {};
    }
    if (n == 0) break;
  }
  const size_t end = pending_.find('\n');
  if (end == std::string::npos) return {};
  std::string line = pending_.substr(0, end + 1);
  pending_.erase(0, end + 1);
  return line;
}

int cRemoteShell::Send(const std::string& text) {
  return connection_->Send(text.data(), static_cast<int>(text.size()));
}

int cRemoteShell::SendWithNul(const std::string& text) {
  // The extra byte counted is the terminating zero that c_str() guarantees.
  return connection_->Send(text.c_str(), static_cast<int>(text.size() + 1));
}

void cRemoteShell::Disconnect() { connection_->Disconnect(); }
