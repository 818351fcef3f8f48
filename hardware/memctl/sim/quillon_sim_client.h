// The client of the memory-controller simulation server: one TCP connection over which every
// register access of a simulated chip, the acquisition-memory reads, the stimulus signals and the
// advance of simulated time travel as short ASCII requests, each answered by one reply whose first
// letter judges it ("D" data, "F" done, "R" ready, "B" busy, "Y" has data, "I" idle, "E" the
// server found an error). Frames are those of the message socket (a 4-byte big-endian length,
// then the text). Every operation keeps its outcome as a code and a text in the status block.
//
// Transactions after the connection is made take one process-wide lock, so that the acquisition,
// GUI and timer threads never interleave on the connection; the greeting and the configuration's
// "DEF", "CON" and "I1:" requests go without it. Tests derive from the class to watch the requests
// a simulated register map makes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/sock_msg_client.h"

// The server's host and port from the settings "memctl.sim.host" (loopback by default) and
// "memctl.sim.port" (8080 by default).
std::string QuillonSimHostSetting();
uint16_t QuillonSimPortSetting();

class cQuillonSimClient {
 public:
  using sStatus = cSockMsgClient::sStatus;
  static constexpr int32_t kConnectionBusy = -4;
  static constexpr int32_t kInvalidBufferSize = -8;
  static constexpr int32_t kMissingItems = -9;
  static constexpr int32_t kInvalidSyntax = -10;
  static constexpr int32_t kServerError = -11;
  // Status answers of QueryStatus.
  static constexpr int32_t kReady = 0;
  static constexpr int32_t kFailed = 1;
  static constexpr int32_t kBusy = 2;
  static constexpr int32_t kHasData = 3;
  static constexpr int32_t kIdle = 4;
  static constexpr uint16_t kDefaultPort = 8080;
  static constexpr uint32_t kMaxItems = 600000;
  // Replies up to this size, the length field included.
  static constexpr int32_t kReceiveBytes = 5400005;
  static constexpr int32_t kSlots = 6;
  static constexpr int32_t kNoChip = 7;
  static constexpr uint32_t kIdentification = 0x05001C6Eu;
  // Texts of CheckConnection need this much room.
  static constexpr size_t kCheckTextBytes = 808;

  explicit cQuillonSimClient(std::string host = QuillonSimHostSetting(),
                             uint16_t port = QuillonSimPortSetting());
  virtual ~cQuillonSimClient();
  cQuillonSimClient(const cQuillonSimClient&) = delete;
  cQuillonSimClient& operator=(const cQuillonSimClient&) = delete;

  virtual bool IsConnected();
  bool IsConfigured() const { return configured_ != 0; }
  void GetStatus(sStatus* out) const { *out = status_; }
  // Connects and reads the greeting ("R"); true also when already connected.
  virtual bool Connect();
  // Sends the finish request when configured, then closes.
  virtual void Disconnect();
  // Connects when needed, asks the status and writes its text ("Connection OK, Server Ready" and
  // the like, or the failure's text); leaves the connection as it found it. False only for an
  // unknown answer.
  virtual bool CheckConnection(char* text);
  // kReady, kBusy, kHasData, kIdle, or kFailed.
  int32_t QueryStatus();
  // Forgets the configuration and sends "F"; true when acknowledged.
  virtual bool SendFinish();
  // The chip list (slot, kind, port mode per simulated chip, in slot order), the system code and
  // the configuration and log names; true when the server took it and identified its FPGA.
  virtual bool SendConfiguration(const int32_t* triples, uint32_t count, int32_t systemCode,
                                 const char* configName, const char* logName);
  virtual bool AdvanceTime(uint32_t ns);
  virtual void SetTwoChannel(int32_t slot, int32_t on);
  virtual bool SeedTrigger();
  virtual bool StepTrigger();
  // The levels vx, vy are ADC codes; tx, ty the segment times and ta the input's offset, in ns.
  bool SetStimulus(int32_t wave, int32_t slot, int32_t input, double tx, double ty, double ta,
                   uint32_t vx, uint32_t vy);
  bool SetRamStimulus(int32_t slot, int32_t input, double ta, const char* path);
  virtual int32_t GetPattern(int32_t slot, int32_t input);
  // Stores the pattern (0-13) and sends its stimulus; 1 when sent, else 0.
  virtual int32_t SetPattern(int32_t pattern, int32_t slot, int32_t input);

  // Register requests of `width` bytes (1, 2, 4) at a simulator address; a failed read gives 0.
  virtual uint32_t ReadRegister(uint32_t width, uint32_t address);
  virtual void WriteRegister(uint32_t width, uint32_t address, uint32_t value);
  // Simulator memory: a transfer start, one 32-bit word written, `samples` 16-bit samples read
  // ((samples + 1) / 2 words).
  virtual bool StartTransfer();
  virtual bool WriteMemory(uint32_t address, uint32_t value);
  virtual bool ReadMemory(uint32_t address, void* out, uint32_t samples);

  // The simulator's chip number of a slot (kNoChip when the slot is not configured).
  int32_t ChipNumber(int32_t slot) const;

 private:
  // One request and its reply under the lock (or without it); the reply's letter judged as
  // `kind` expects. 0 on success (for status: the answer), else 1 with the status set.
  enum class eReply { kDone, kData, kStatus };
  int32_t Transact(const char* request, eReply kind, bool locked = true);
  int32_t Exchange(const char* request, eReply kind);
  int32_t Judge(eReply kind);
  // The items of a data reply into out; 0, or 1 with the status set.
  int32_t ParseItems(uint32_t* out, uint32_t n);
  int32_t ReadRegisterItem(uint32_t* out, uint32_t address, uint32_t width, bool identify);
  void SetStatus(int32_t code, const char* text);
  void CopySocketStatus();
  int32_t Channel(int32_t slot, int32_t input) const;

  std::unique_ptr<char[]> buffer_;
  sStatus status_;
  std::string host_;
  uint16_t port_ = kDefaultPort;
  std::unique_ptr<cSockMsgClient> socket_;
  int32_t count_ = 0;
  int32_t chipNumber_[kSlots];
  int32_t configured_ = 0;
  int32_t pattern_[kSlots][2];
};
