/*
 * Formats simulator operations as text requests, sends them over one message socket and decodes
 * the replies. Exchange does the round trip and Judge checks the reply's first letter; Transact
 * adds the lock where it is wanted. Request and reply share buffer_, so a data reply has to be
 * parsed by ParseItems before another request goes out. SendConfiguration numbers the chips, and
 * the stimulus requests use those numbers, so it has to come before them. Each exchange overwrites
 * status_, which is why several methods save it around follow-up requests.
 */
#include "hardware/memctl/sim/quillon_sim_client.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os_wrappers.h"
#include "platform/os/config.h"

namespace {

// The largest data reply is 600000 items of "D" and 8 digits, 5400000 characters; the rest covers
// the length field and the closing NUL.
constexpr int32_t kBufferBytes = 5400008;
constexpr int32_t kHeader = cSockMsgClient::kHeaderBytes;
// Longer requests are cut to this size by snprintf, both when formatted and when copied into the
// buffer.
constexpr size_t kRequestRoom = 4096;
constexpr uint32_t kFpgaBase = 0x70000000u;
constexpr uint32_t kChipBaseStep = 0x10000000u;
constexpr uint32_t kIdentificationAddress = 0x1000u;
// Eight hex digits fill 32 bits exactly, so the shifts in ParseItems lose nothing.
constexpr int32_t kMaxItemDigits = 8;
constexpr int32_t kInitialPattern = 2;  // "Incrementing"

constexpr char kBusyText[] = "Error: Connection Busy";
constexpr char kBufferSizeText[] = "Error: Invalid Data Buffer Size";
constexpr char kMissingText[] = "Error: Data Block From Server Missing Items";
constexpr char kSyntaxText[] = "Error: Invalid Syntax From Server";
constexpr char kServerErrorText[] = "Error: Server Detected An Error";

const char* const kSystemNames[] = {"KANDOR", "VESTRA"};
const char* const kWaveNames[] = {"STEP", "TRIA", "RAND", "RAMF"};
// The values index kWaveNames, so both lists must keep the same order.
enum eWave { kStep = 0, kTria = 1, kRand = 2, kRamf = 3 };

// A row with a path is sent by SetRamStimulus and its other fields are ignored; a row without one
// goes to SetStimulus.
struct sPatternRow {
  int32_t wave;
  double tx, ty;
  uint32_t vx, vy;
  const char* path;  // the server's pattern file for RAM patterns
};
// The row index is the pattern number callers pass and pattern_ stores, so reordering rows changes
// what existing numbers mean. Times are in ns: the 2 uS square is two segments of 1000.
const sPatternRow kPatterns[] = {
    {kRand, 0.5, 0.5, 255, 0, nullptr},         // Random
    {kStep, 0.5, 0.5, 128, 128, nullptr},       // Constant
    {kTria, 127.5, 0.5, 255, 0, nullptr},       // Incrementing
    {kTria, 0.5, 127.5, 255, 0, nullptr},       // Decrementing
    {kStep, 10, 10, 191, 64, nullptr},          // Square 20nS
    {kStep, 1000, 1000, 191, 64, nullptr},      // Square 2uS
    {kStep, 100000, 100000, 191, 64, nullptr},  // Square 200uS
    {kStep, 2, 998, 191, 64, nullptr},          // Pulse
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/kSquare"},
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/singleSine"},
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/tv"},
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/sweep"},
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/kAm"},
    {kRamf, 0, 0, 0, 0, "/quillon/lib/qlsim/rams/peaks"},
};
constexpr int32_t kPatternCount = static_cast<int32_t>(sizeof kPatterns / sizeof kPatterns[0]);

// The one lock of every transaction on the connection.
cCritSec& ConnectionLock() {
  // A function-local static is built on first use, so it does not depend on the initialisation
  // order of other globals, and all client objects share it.
  static cCritSec lock;
  return lock;
}

// A value in half units: n / 2 with ".5" when n = round(2v) is odd.
std::string Half(double v) {
  // 127.5 gives n = 255 and whole = 127, printed as "127.5"; 10 gives n = 20 and prints "10".
  const long long n = std::llround(2.0 * v);
  const long long whole = n / 2;
  char text[32];
  if (n % 2 == 0)
    std::snprintf(text, sizeof text, "%lld", whole);
  else if (n < 0 && whole == 0)
    std::snprintf(text, sizeof text, "-0.5");
  else
    std::snprintf(text, sizeof text, "%lld.5", whole);
  return text;
}

// Widths other than 1 and 2 are treated as 4 bytes, here and in WidthMask.
char WidthLetter(uint32_t width) { return width == 1 ? 'B' : width == 2 ? 'W' : 'L'; }
uint32_t WidthMask(uint32_t width) {
  return width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

}  // namespace

std::string QuillonSimHostSetting() { return plat::config::Get("memctl.sim.host", "127.0.0.1"); }

uint16_t QuillonSimPortSetting() {
  const int64_t port = plat::config::GetInt("memctl.sim.port", cQuillonSimClient::kDefaultPort);
  // A port outside 1-65535 falls back to the default instead of being truncated by the cast.
  return port > 0 && port <= 0xFFFF ? static_cast<uint16_t>(port) : cQuillonSimClient::kDefaultPort;
}

cQuillonSimClient::cQuillonSimClient(std::string host, uint16_t port)
    // Not cleared: whatever is read from it was written first (a request is formatted in, a
    // reply ends with the NUL the receive puts after it), and its 5 MiB take no memory until a
    // connection uses them (never on an instrument that does not talk to the simulation server).
    : buffer_(new char[kBufferBytes]),
      host_(std::move(host)),
      port_(port),
      socket_(std::make_unique<cSockMsgClient>()) {
  for (int32_t s = 0; s < kSlots; ++s) {
    // kNoChip is 7, above the highest chip number six slots can give, so it cannot be mistaken for
    // a configured chip.
    chipNumber_[s] = kNoChip;
    pattern_[s][0] = pattern_[s][1] = kInitialPattern;
  }
}

cQuillonSimClient::~cQuillonSimClient() = default;

bool cQuillonSimClient::IsConnected() { return socket_->IsConnected(); }

void cQuillonSimClient::SetStatus(int32_t code, const char* text) {
  status_.code = code;
  std::snprintf(status_.text, sizeof status_.text, "%s", text);
}

void cQuillonSimClient::CopySocketStatus() { socket_->GetStatus(&status_); }

int32_t cQuillonSimClient::ChipNumber(int32_t slot) const {
  return slot >= 0 && slot < kSlots ? chipNumber_[slot] : kNoChip;
}

int32_t cQuillonSimClient::Channel(int32_t slot, int32_t input) const {
  // Channels count from 1, two per chip: chip 1, input 1 is channel 4. A slot without a chip
  // yields 15 or 16.
  return ChipNumber(slot) * 2 + (input ? 1 : 0) + 1;
}

bool cQuillonSimClient::Connect() {
  if (IsConnected()) return true;
  SetStatus(0, "");
  if (socket_->Connect(host_, port_) != 0) {
    CopySocketStatus();
    // Disconnect may send a finish request, which overwrites status_, so the reason for the
    // failure is kept across it.
    const sStatus failed = status_;
    Disconnect();
    status_ = failed;
    return false;
  }
  // The server greets without being asked.
  const int32_t got = socket_->ReceiveMessage(buffer_.get(), kReceiveBytes);
  // Copied before the greeting is judged, so that when nothing arrives the socket's own error is
  // what the caller sees.
  CopySocketStatus();
  if (got >= 1) {
    switch (buffer_[0]) {
      // Only this greeting leaves the connection open; the other letters set a status and fall
      // through to the close below.
      case 'R': return true;
      case 'B': SetStatus(kConnectionBusy, kBusyText); break;
      case 'E': SetStatus(kServerError, kServerErrorText); break;
      default: SetStatus(kInvalidSyntax, kSyntaxText); break;
    }
  }
  const sStatus failed = status_;
  Disconnect();
  status_ = failed;
  return false;
}

void cQuillonSimClient::Disconnect() {
  // The finish request needs the socket, so it goes out before the close. Its outcome replaces
  // status_.
  if (configured_) SendFinish();
  socket_->Disconnect();
  configured_ = 0;
}

int32_t cQuillonSimClient::Judge(eReply kind) {
  const char letter = buffer_[0];
  // An error letter is checked first because the server may answer any kind of request with it.
  if (letter == 'E') {
    SetStatus(kServerError, kServerErrorText);
    return 1;
  }
  switch (kind) {
    case eReply::kData:
      if (letter == 'D') return 0;
      break;
    case eReply::kDone:
      if (letter == 'F') return 0;
      break;
    case eReply::kStatus:
      // Status answers are returned as they are. The failure value 1 used below equals kFailed, so
      // QueryStatus needs no translation.
      if (letter == 'R') return kReady;
      if (letter == 'B') return kBusy;
      if (letter == 'Y') return kHasData;
      if (letter == 'I') return kIdle;
      break;
  }
  SetStatus(kInvalidSyntax, kSyntaxText);
  return 1;
}

int32_t cQuillonSimClient::Exchange(const char* request, eReply kind) {
  SetStatus(0, "");
  char* b = buffer_.get();
  // The text goes behind the room for the frame's length field, while the reply is read from index
  // 0 and overwrites it. Passing the request through "%s" keeps a percent sign in it literal.
  std::snprintf(b + kHeader, kRequestRoom, "%s", request);
  if (socket_->SendMessage(b) != 0) {
    CopySocketStatus();
    return 1;
  }
  if (socket_->ReceiveMessage(b, kReceiveBytes) < 1) {
    CopySocketStatus();
    return 1;
  }
  return Judge(kind);
}

// The lock is released on return, so this suits requests whose reply is only a letter. Callers
// that go on to parse data hold the lock themselves and call Exchange directly.
int32_t cQuillonSimClient::Transact(const char* request, eReply kind, bool locked) {
  if (!locked) return Exchange(request, kind);
  cCritSecLock hold(ConnectionLock());
  return Exchange(request, kind);
}

int32_t cQuillonSimClient::QueryStatus() { return Transact("S", eReply::kStatus); }

bool cQuillonSimClient::CheckConnection(char* text) {
  const bool wasConnected = IsConnected();
  int32_t r = Connect() ? kReady : kFailed;
  if (r == kReady) r = QueryStatus();
  bool result = true;
  const char* line = nullptr;
  switch (r) {
    case kReady: line = "Connection OK, Server Ready"; break;
    case kBusy: line = "Connection OK, Server Busy"; break;
    case kHasData: line = "Connection OK, Server Has Data"; break;
    case kIdle: line = "Connection OK, Server Idle"; break;
    case kFailed:
      // Covers both a failed connection and a failed status request. The line points into status_,
      // so it has to be copied to the caller before the Disconnect below can change it.
      line = status_.text;
      result = false;
      break;
    default:
      line = "Software Error";
      result = false;
      break;
  }
  if (text) std::snprintf(text, kCheckTextBytes, "%s", line);
  if (!wasConnected) {
    // Closing a connection opened just for this check must not hide the status the check ended
    // with.
    const sStatus kept = status_;
    Disconnect();
    status_ = kept;
  }
  return result;
}

bool cQuillonSimClient::SendFinish() {
  // Local state is cleared before sending, so the client counts as unconfigured even if the server
  // does not acknowledge. The chosen patterns stay and are sent again by the next
  // SendConfiguration.
  configured_ = 0;
  for (int32_t& n : chipNumber_) n = kNoChip;
  count_ = 0;
  return Transact("F", eReply::kDone) == 0;
}

bool cQuillonSimClient::SendConfiguration(const int32_t* triples, uint32_t count,
                                          int32_t systemCode, const char* configName,
                                          const char* logName) {
  // A missing or oversized list is treated as empty; the configuration is still sent, without
  // chips.
  if (!triples || count > static_cast<uint32_t>(kSlots)) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t slot = triples[3 * i];
    // The position in the list becomes the chip number: if slot 3 is listed first, it is chip 0.
    if (slot >= 0 && slot < kSlots) chipNumber_[slot] = static_cast<int32_t>(i);
  }
  count_ = static_cast<int32_t>(count);
  const bool unlocked = false;
  char request[kRequestRoom];
  // The results of these setup requests are not examined; the "I1:" request and the identification
  // read decide success.
  Transact("DEF:InhibitReducerChk", eReply::kDone, unlocked);
  Transact("DEF:MSGOFF", eReply::kDone, unlocked);
  std::snprintf(request, sizeof request, "CON:SYS=%s",
                kSystemNames[systemCode == 1 ? 1 : 0]);
  Transact(request, eReply::kDone, unlocked);
  std::snprintf(request, sizeof request, "CON:FPGA=%x", kFpgaBase);
  Transact(request, eReply::kDone, unlocked);
  for (int32_t i = 0; i < count_; ++i) {
    // Finds the slot back from the chip number, because the base address follows the slot: slot 0
    // gets 10000000 and slot 5 gets 60000000, just below the FPGA at 70000000.
    int32_t slot = 0;
    for (int32_t s = 0; s < kSlots; ++s)
      if (chipNumber_[s] == i) slot = s;
    std::snprintf(request, sizeof request, "CON:QUILLON%d=%x", i + 1,
                  static_cast<uint32_t>(slot + 1) * kChipBaseStep);
    Transact(request, eReply::kDone, unlocked);
  }
  Transact("CON:DMA=80000000,20000000", eReply::kDone, unlocked);
  std::snprintf(request, sizeof request, "I1:%s/%s", configName ? configName : "",
                logName ? logName : "");
  bool ok = Transact(request, eReply::kDone, unlocked) == 0;
  if (ok) {
    configured_ = 1;
    uint32_t id = 0;
    // An accepted request is not enough: the FPGA must also return the expected identification,
    // otherwise the client goes back to unconfigured and Disconnect sends no finish request.
    if (ReadRegisterItem(&id, kIdentificationAddress, 4, true) != 0 || id != kIdentification) {
      configured_ = 0;
      ok = false;
    }
  }
  // The requests below overwrite status_, so the configuration's own outcome is kept and put back
  // if it failed.
  const sStatus outcome = status_;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t slot = triples[3 * i], kind = triples[3 * i + 1], portMode = triples[3 * i + 2];
    // Kind 3 always runs two channels, kind 1 only in port mode 0, and other kinds run one.
    const int32_t twoChannel = kind == 3 ? 1 : kind == 1 ? (portMode == 0) : 0;
    SetTwoChannel(slot, twoChannel);
    if (slot < 0 || slot >= kSlots) continue;
    // Sends the stored choice again, so patterns picked before this configuration take effect now.
    // The second input gets one only on a two-channel chip.
    SetPattern(pattern_[slot][0], slot, 0);
    if (twoChannel) SetPattern(pattern_[slot][1], slot, 1);
  }
  SeedTrigger();
  if (!ok) status_ = outcome;
  return ok;
}

bool cQuillonSimClient::AdvanceTime(uint32_t ns) {
  char request[32];
  std::snprintf(request, sizeof request, "Y1:%u", ns);
  return Transact(request, eReply::kDone) == 0;
}

void cQuillonSimClient::SetTwoChannel(int32_t slot, int32_t on) {
  char request[32];
  std::snprintf(request, sizeof request, "ADC:2CH%d=%d", ChipNumber(slot) + 1, on ? 1 : 0);
  Transact(request, eReply::kDone);
}

bool cQuillonSimClient::SeedTrigger() {
  char request[32];
  // std::rand repeats its sequence from run to run unless the program seeds it with std::srand.
  std::snprintf(request, sizeof request, "STI:SAA=%x", static_cast<unsigned>(std::rand()));
  return Transact(request, eReply::kDone) == 0;
}

// The percent sign is part of the request and reaches the server unchanged.
bool cQuillonSimClient::StepTrigger() { return Transact("STI:TAA=%", eReply::kDone) == 0; }

bool cQuillonSimClient::SetStimulus(int32_t wave, int32_t slot, int32_t input, double tx,
                                    double ty, double ta, uint32_t vx, uint32_t vy) {
  const int32_t c = Channel(slot, input);
  const char* name = kWaveNames[wave >= 0 && wave < 4 ? wave : 0];
  char request[256];
  // Pattern 2 on chip 0, input 0 gives "STI:WV1=TRIA;TX1=127.5;TY1=0.5;TA1=0;VX1=255;VY1=0;IN".
  // The temporary strings from Half live until the call ends, so their pointers stay valid.
  std::snprintf(request, sizeof request, "STI:WV%d=%s;TX%d=%s;TY%d=%s;TA%d=%s;VX%d=%u;VY%d=%u;IN",
                c, name, c, Half(tx).c_str(), c, Half(ty).c_str(), c, Half(ta).c_str(), c, vx, c,
                vy);
  return Transact(request, eReply::kDone) == 0;
}

bool cQuillonSimClient::SetRamStimulus(int32_t slot, int32_t input, double ta, const char* path) {
  const int32_t c = Channel(slot, input);
  char request[512];
  std::snprintf(request, sizeof request, "STI:WV%d=RAMF;TA%d=%s;RF%d=%s;IN", c, c,
                Half(ta).c_str(), c, path ? path : "");
  return Transact(request, eReply::kDone) == 0;
}

int32_t cQuillonSimClient::GetPattern(int32_t slot, int32_t input) {
  // Answers from the stored choice without asking the server. An invalid slot gives 0, which is
  // also the number of the random pattern.
  return slot >= 0 && slot < kSlots ? pattern_[slot][input ? 1 : 0] : 0;
}

int32_t cQuillonSimClient::SetPattern(int32_t pattern, int32_t slot, int32_t input) {
  if (pattern < 0 || pattern >= kPatternCount) return 0;
  // Stored before sending, so the choice survives a failed request and is used at the next
  // configuration.
  if (slot >= 0 && slot < kSlots) pattern_[slot][input ? 1 : 0] = pattern;
  // The second input is offset by half a nanosecond from the first.
  const double ta = input ? 0.5 : 0.0;
  const sPatternRow& p = kPatterns[pattern];
  const bool sent = p.path ? SetRamStimulus(slot, input, ta, p.path)
                           : SetStimulus(p.wave, slot, input, p.tx, p.ty, ta, p.vx, p.vy);
  return sent ? 1 : 0;
}

// Splits the reply at each "D" and reads the hex digits between: "D1fD20" with n = 2 gives 0x1f
// and 0x20. Items beyond n are ignored, and items stored before an error stay in out.
int32_t cQuillonSimClient::ParseItems(uint32_t* out, uint32_t n) {
  if (n == 0 || n > kMaxItems) {
    SetStatus(kInvalidBufferSize, kBufferSizeText);
    return 1;
  }
  const char* at = buffer_.get();  // on the reply's "D"
  for (uint32_t k = 0; k < n; ++k) {
    const char* start = at + 1;
    // A capital D always separates items, so the digit thirteen can only arrive in lower case.
    const char* next = std::strchr(start, 'D');
    size_t length;
    if (next) {
      length = static_cast<size_t>(next - start);
    } else {
      length = std::strlen(start);
      // The text ended at this item although more were asked for.
      if (k + 1 != n) {
        SetStatus(kMissingItems, kMissingText);
        return 1;
      }
    }
    if (length == 0 || length > static_cast<size_t>(kMaxItemDigits)) {
      SetStatus(kInvalidSyntax, kSyntaxText);
      return 1;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
      const char ch = start[i];
      uint32_t digit;
      if (ch >= '0' && ch <= '9') digit = static_cast<uint32_t>(ch - '0');
      else if (ch >= 'a' && ch <= 'f') digit = static_cast<uint32_t>(ch - 'a' + 10);
      else if (ch >= 'A' && ch <= 'F') digit = static_cast<uint32_t>(ch - 'A' + 10);
      else {
        SetStatus(kInvalidSyntax, kSyntaxText);
        return 1;
      }
      value = value << 4 | digit;
    }
    out[k] = value;
    if (!next) break;
    at = next;
  }
  return 0;
}

int32_t cQuillonSimClient::ReadRegisterItem(uint32_t* out, uint32_t address, uint32_t width,
                                            bool identify) {
  char request[48];
  // An identification read of 4 bytes at 0x1000 becomes "R*L1A1000"; an ordinary read has "." in
  // place of "*".
  std::snprintf(request, sizeof request, "R%c%c1A%x", identify ? '*' : '.', WidthLetter(width),
                address);
  // Held until the item is parsed, since another thread's request would overwrite the reply in
  // buffer_. The output is written only on success.
  cCritSecLock hold(ConnectionLock());
  if (Exchange(request, eReply::kData) != 0) return 1;
  uint32_t item = 0;
  if (ParseItems(&item, 1) != 0) return 1;
  *out = item & WidthMask(width);
  return 0;
}

uint32_t cQuillonSimClient::ReadRegister(uint32_t width, uint32_t address) {
  uint32_t value = 0;
  // A failed read looks like a register holding 0; only the status tells them apart.
  return ReadRegisterItem(&value, address, width, false) == 0 ? value : 0;
}

void cQuillonSimClient::WriteRegister(uint32_t width, uint32_t address, uint32_t value) {
  char request[48];
  // Writing 0x1234 with width 1 at 0x10 sends "W.B1A10D34": the bits above the width are dropped.
  std::snprintf(request, sizeof request, "W.%c1A%xD%x", WidthLetter(width), address,
                value & WidthMask(width));
  Transact(request, eReply::kDone);
}

bool cQuillonSimClient::StartTransfer() { return Transact("XMEM", eReply::kDone) == 0; }

bool cQuillonSimClient::WriteMemory(uint32_t address, uint32_t value) {
  char request[48];
  std::snprintf(request, sizeof request, "WMEMA%xD%x", address, value);
  return Transact(request, eReply::kDone) == 0;
}

bool cQuillonSimClient::ReadMemory(uint32_t address, void* out, uint32_t samples) {
  // Rounds up without the overflow that samples + 1 would have at the largest value. Whole words
  // are written, so 3 samples need room for 8 bytes in out.
  const uint32_t words = samples / 2 + samples % 2;
  if (words == 0 || words > kMaxItems || !out) {
    SetStatus(kInvalidBufferSize, kBufferSizeText);
    return false;
  }
  char request[48];
  // The E field is the byte offset of the last word, not a length: 2 words give E4.
  std::snprintf(request, sizeof request, "RMEMA%xE%x", address, words * 4 - 4);
  cCritSecLock hold(ConnectionLock());
  if (Exchange(request, eReply::kData) != 0) return false;
  return ParseItems(static_cast<uint32_t*>(out), words) == 0;
}
