/*
 * Lets a local client steer and inspect the simulated instrument through a UNIX stream socket in
 * the run folder. A connection carries one request line and gets one line back, "ok" or "error"
 * with details, sometimes followed by raw bytes whose count that line gives. Start prepares the
 * folder, the socket and a wake descriptor, then runs Serve on a thread of its own. Serve passes
 * connections one at a time to Client, which checks the peer, reads the line, lets Handle carry it
 * out on the shared ScopeDevice and sends the answer. The destructor wakes and joins that thread
 * before it closes the descriptors.
 */
#include "sim/sim_control.h"
#include "sim/selftest_faults.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/os/clock.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "drivers/velmacq/led_latches.h"
#include "sim/kandor_board_regs.h"
#include "sim/scope_device.h"
#include "sim/sim_acquisition.h"
#include "sim/signal_sample_source.h"
#include "sim/signals_conf.h"
#include "sim/velmar_board_regs.h"

namespace sim {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kSocketMode = 0600;
constexpr const char* kSocketName = "sim.sock";
constexpr int kBacklog = 4;
constexpr uint32_t kMaxKeyWord = 0xFFFF;
constexpr const char* kRequests =
    "set, plug, unplug, auxout, cap, overload, key, leds, records, display, screen, dacs, "
    "advance, reset-profile or fault";

// Reads errno at the moment of the call, so it must come before any cleanup that could change it,
// as in Start, where the message is made before close and unlink.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The inputs a word names, bit n for input n: ch1 to ch4, all or none.
std::optional<uint32_t> InputsOfName(const std::string& word) {
  // "none" is a valid answer with no bits set, unlike nullopt, which means that the word names no
  // input. A single input becomes its bit: ch3 is input 2 and gives 4.
  if (word == "all") return cAuxOut::kAllInputs;
  if (word == "none") return 0u;
  const int32_t input = InputOfName(word);
  if (input < 0) return std::nullopt;
  return 1u << input;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A whole unsigned number (decimal or 0x hex) no greater than `limit`.
bool ParseCount(const std::string& text, uint64_t limit, uint64_t& out) {
  // strtoull would take "-1" and wrap it to a huge number, so signs are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // strtoull sets errno on overflow but does not reset it on success, so a stale value would make
  // a good number look bad.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // `end` must be at the end of the text, which refuses "12x". `out` is written only after every
  // test has passed.
  if (errno != 0 || end != text.c_str() + text.size() || v > limit) return false;
  out = v;
  return true;
}

// The run folder exists as the user's own folder, mode 0700.
bool OwnFolder(const std::string& folder, std::string& error) {
  // An existing entry is accepted here and examined below, since EEXIST does not say what it is or
  // whose.
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    error = Errno(folder);
    return false;
  }
  // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR test
  // even when it points to a folder.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    error = Errno(folder);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    error = folder + " belongs to another user";
    return false;
  }
  // Covers a folder that was there before with another mode, for instance 0755, and one that the
  // umask cut down at mkdir. The mask 07777 also compares the set-id and sticky bits.
  if ((st.st_mode & 07777) != kFolderMode && ::chmod(folder.c_str(), kFolderMode) != 0) {
    error = Errno(folder);
    return false;
  }
  return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& a, std::string& error) {
  a = {};
  a.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, because the copy below includes the
  // terminating zero.
  if (path.size() >= sizeof a.sun_path) {
    error = path + ": the path is too long for a socket";
    return false;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return true;
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits for `fd` to become readable (or writable) until the deadline.
bool Ready(int fd, short events, Deadline deadline) {
  pollfd p{fd, events, 0};
  int r;
  do {
    // Worked out anew on every turn, so that signals interrupting poll cannot stretch the wait
    // past the deadline. Less than a whole millisecond left counts as expired, which also keeps a
    // negative time-out, meaning wait for ever, away from poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    r = ::poll(&p, 1, static_cast<int>(left.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & events) != 0;
}

// The deadline covers the whole block and not each piece, so a client that reads slowly cannot
// hold the thread indefinitely.
bool SendAll(int fd, const void* data, size_t size, Deadline deadline) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (!Ready(fd, POLLOUT, deadline)) return false;
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE, which by default would end the process.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Returns null with `error` set, or a running server with `error` empty. The folder is checked
// before the socket path is touched, and the thread starts last, when nothing can fail any more
// but the thread itself.
std::unique_ptr<cSimControl> cSimControl::Start(const std::string& runFolder,
                                                std::shared_ptr<ScopeDevice> device,
                                                std::string& error) {
  if (!device) {
    error = "no simulated instrument";
    return nullptr;
  }
  error.clear();
  if (!OwnFolder(runFolder, error)) return nullptr;
  const std::string path = runFolder + "/" + kSocketName;
  sockaddr_un a;
  if (!SocketAddress(path, a, error)) return nullptr;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a socket may be removed below; a file of another kind under this name is left alone and
    // reported.
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is no socket";
      return nullptr;
    }
    // A socket someone still serves stays theirs; a stale one goes.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A connection succeeds only while a process listens on the socket. The file left by one that
    // has ended refuses it, which marks it as stale.
    const bool served =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (probe >= 0) ::close(probe);
    if (served) {
      error = path + ": another simulated instrument serves it";
      return nullptr;
    }
    ::unlink(path.c_str());
  }
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    error = Errno("sim-control socket");
    return nullptr;
  }
  // The file's mode is narrowed between bind and listen: until listen is called connections are
  // refused, so no client gets in under the wider mode that bind may have given.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::chmod(path.c_str(), kSocketMode) != 0 || ::listen(listener, kBacklog) != 0) {
    error = Errno(path);
    ::close(listener);
    ::unlink(path.c_str());
    return nullptr;
  }
  // The thread polls this descriptor beside the listener; a write to it makes it readable and so
  // ends the wait.
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    error = Errno("sim-control");
    ::close(listener);
    ::unlink(path.c_str());
    return nullptr;
  }
  std::unique_ptr<cSimControl> c(new cSimControl(std::move(device), path, listener, wake));
  // The thread holds a plain pointer to the object. That is sound because the destructor joins the
  // thread before any member goes away.
  c->thread_ = std::thread([p = c.get()] { p->Serve(); });
  return c;
}

cSimControl::cSimControl(std::shared_ptr<ScopeDevice> device, std::string path, int listener,
                         int wake)
    : device_(std::move(device)), path_(std::move(path)), listener_(listener), wake_(wake) {}

cSimControl::~cSimControl() {
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) {
    // The thread also ends when the descriptor is closed under it; nothing else to do.
  }
  // The wake is noticed only between clients, so the join may wait for one under way: up to a
  // time-out for its request, the handling itself, and up to another time-out for the reply. The
  // descriptors are closed only after it, as the thread uses them until then.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
  ::close(wake_);
  ::unlink(path_.c_str());
}

// Clients are served strictly one after another, so two requests never run in Handle at the same
// time; further ones wait in the listen backlog.
void cSimControl::Serve() {
  for (;;) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the listener, so that a shutdown wins over a connection that arrives at the
    // same moment.
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    // The listener does not block, so a client that gave up between poll and accept costs one more
    // turn of the loop and does not leave the thread stuck here.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    Client(fd);
    ::close(fd);
  }
}

void cSimControl::Client(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  std::string line;
  std::vector<uint8_t> payload;
  std::string reply;
  // The kernel supplies the peer's credentials, not the client. A client of another user still
  // gets a reply, but its request is never read.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    reply = "error the simulated world takes requests from its own user only";
  } else {
    // One line, with a bound on its length and on the time it takes to come.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs);
    bool complete = false;
    char buffer[512];
    // The length is tested before each read, so the line can pass the limit by at most one buffer
    // of 512 bytes before the loop stops; the test after the loop then refuses it.
    while (!complete && line.size() <= kMaxRequest && Ready(fd, POLLIN, deadline)) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // 0 means that the client has closed its side. Without a newline the request stays
      // incomplete, and even text that did arrive is not carried out.
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
      if (const auto eol = line.find('\n'); eol != std::string::npos) {
        // Whatever follows the first newline is dropped: a connection carries one request.
        line.resize(eol);
        complete = true;
      }
    }
    // Lets a client end its line with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxRequest)
      reply = "error the request is longer than 4096 bytes";
    else if (!complete)
      reply = "error no request line came";
    else
      reply = Handle(line, payload);
  }
  // This newline ends the reply line, and a payload starts on the very next byte. Both share the
  // deadline below, and the payload is tried only when the whole line has gone out.
  reply += '\n';
  // The reply gets the time-out afresh: a big screen takes a moment to go out.
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs);
  if (SendAll(fd, reply.data(), reply.size(), deadline) && !payload.empty())
    SendAll(fd, payload.data(), payload.size(), deadline);
}

std::string cSimControl::Set(const std::vector<std::string>& words) {
  if (words.size() < 3) return "error set needs an input and key=value settings";
  const int32_t input = InputOfName(words[1]);
  if (input < 0) return "error \"" + words[1] + "\" is no input (ch1 to ch4)";
  // The settings are applied to a copy, which goes back to the device only when all of them were
  // accepted. A request with a good first setting and a bad second one therefore changes nothing.
  sSignal signal = device_->Signals().Signal(input);
  for (size_t i = 2; i < words.size(); ++i) {
    // Splits at the first "=", so a value may itself hold one.
    const auto eq = words[i].find('=');
    if (eq == std::string::npos) return "error no \"=\" in \"" + words[i] + "\"";
    std::string why;
    if (!signal.Set(words[i].substr(0, eq), words[i].substr(eq + 1), why)) return "error " + why;
  }
  device_->Signals().SetSignal(input, signal);
  return "ok ch" + std::to_string(input + 1) + " " + signal.Describe();
}

// Also serves "unplug", which Handle passes on as the probe "none".
std::string cSimControl::Plug(int32_t input, const std::string& probe) {
  sSimProbeSpec spec;
  std::string why;
  if (!ParseSimProbe(probe, &spec, &why)) return "error " + why;
  // The Kandor board's probe chip is its own; the other boards' is the Velmar board's.
  cProbeInterfaceModel* probes = nullptr;
  if (cKandorBoardRegs* kandor = device_->KandorRegisters())
    probes = &kandor->Probes();
  else if (const auto& board = device_->VelmarRegisters().board)
    probes = &board->Probes();
  if (!probes) return "error the simulated board has no probe inputs";
  // A probe comes off before another goes on: the instrument sees a probe change only as its
  // input going empty and taken again.
  const sSimProbeSpec held = probes->ProbeOn(input);
  // Three cases pass: taking a probe off, plugging into an empty input, and plugging the same kind
  // and id again. Going straight from one probe to a different one is refused.
  if (spec.kind != eSimProbe::kNone && held.kind != eSimProbe::kNone &&
      (held.kind != spec.kind || held.id != spec.id))
    return "error ch" + std::to_string(input + 1) +
           " holds another probe: unplug it first, then plug the new one";
  probes->Plug(input, spec);
  // The probe divides what reaches the input.
  sSignal signal = device_->Signals().Signal(input);
  // Changes only the probe factor in a copy of the input's current signal, so the settings made
  // earlier with "set" remain.
  signal.probe = SimProbeAttenuation(spec);
  device_->Signals().SetSignal(input, signal);
  return "ok ch" + std::to_string(input + 1) + " probe " + probe;
}

std::string cSimControl::Handle(const std::string& line, std::vector<uint8_t>& payload) {
  // Client sends whatever is in the payload after the reply, so it must be empty for the requests
  // that do not fill it.
  payload.clear();
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return std::string("error an empty request (") + kRequests + ")";
  const std::string& what = words[0];
  // Counts the words after the request's name: "plug ch1 10:1" has two. "set" and "fault" go on
  // without this test, with the whole word list.
  auto arguments = [&](size_t n) { return words.size() == n + 1; };
  if (what == "set") return Set(words);
  if (what == "fault") return HandleFaultRequest(*device_, words);
  if (what == "plug" || what == "unplug") {
    const bool plug = what == "plug";
    if (!arguments(plug ? 2 : 1))
      return plug ? "error plug needs an input and a probe (none, 1:1, 10:1, smart or id:<n>)"
                  : "error unplug needs an input";
    const int32_t input = InputOfName(words[1]);
    if (input < 0) return "error \"" + words[1] + "\" is no input (ch1 to ch4)";
    return Plug(input, plug ? words[2] : "none");
  }
  if (what == "auxout") {
    if (!arguments(1)) return "error auxout needs one of ch1 to ch4, trig, all or none";
    const auto& auxOut = device_->VelmarRegisters().auxOut;
    if (!auxOut) return "error the simulated board has no Aux Out";
    // The splitter reaches the aux trigger input as well.
    const auto inputs = words[1] == "trig"  ? std::optional<uint32_t>(cAuxOut::kAuxTrigIn)
                        : words[1] == "all" ? std::optional<uint32_t>(cAuxOut::kEverything)
                                            : InputsOfName(words[1]);
    if (!inputs) return "error \"" + words[1] + "\" is no input (ch1 to ch4, trig, all or none)";
    // The auto cap is set on every auxout request, so "auxout ch1" after "auxout all" turns it off
    // again.
    auxOut->Connect(*inputs);
    // The splitter's fixture shorts each input for its second null sweep.
    auxOut->SetAutoCap(*inputs == cAuxOut::kEverything);
    return "ok auxout " + words[1];
  }
  if (what == "overload") {
    if (!arguments(1)) return "error overload needs one of ch1 to ch4";
    const int32_t input = InputOfName(words[1]);
    if (input < 0) return "error \"" + words[1] + "\" is no input (ch1 to ch4)";
    cKandorBoardRegs* kandor = device_->KandorRegisters();
    // Only the Kandor registers take an overload on request; with any other board the pointer is
    // null.
    if (!kandor)
      return "error the simulated board raises its overloads from its inputs' signals "
             "(sim.board = kandor raises them on request)";
    kandor->RaiseOverload(input);
    return "ok overload " + words[1];
  }
  if (what == "cap") {
    if (!arguments(1)) return "error cap needs one of ch1 to ch4, all or none";
    const auto& auxOut = device_->VelmarRegisters().auxOut;
    if (!auxOut) return "error the simulated board has no inputs to cap";
    // "all" comes from InputsOfName here and means kAllInputs, not the kEverything that "auxout
    // all" connects.
    const auto inputs = InputsOfName(words[1]);
    if (!inputs) return "error \"" + words[1] + "\" is no input (ch1 to ch4, all or none)";
    auxOut->Cap(*inputs);
    return "ok cap " + words[1];
  }
  if (what == "key") {
    uint64_t word = 0;
    // The count is tested first because `words[1]` exists only when it is right; "advance" relies
    // on the same order.
    if (!arguments(1) || !ParseCount(words[1], kMaxKeyWord, word))
      return "error key needs one word from 0 to 0xFFFF";
    if (!device_->InjectKey(static_cast<uint32_t>(word)))
      return "error the front panel's key was not delivered (its interrupt is off, its queue is full "
             "or a board event's word took its place): send it again";
    return "ok";
  }
  if (what == "leds") {
    if (!arguments(0)) return "error leds takes nothing more";
    std::string lit;
    // One character per LED, the lowest index first, "1" for lit.
    for (int32_t i = 0; i < velmacq::cLedLatches::kLedCount; ++i) lit += device_->LedLit(i) ? '1' : '0';
    return "ok " + lit;
  }
  if (what == "display") {
    if (!arguments(0)) return "error display takes nothing more";
    const int32_t state = device_->DisplayRunState();
    return state < 0 ? "ok unknown" : state == 0 ? "ok stopped" : "ok running";
  }
  if (what == "records") {
    if (!arguments(0)) return "error records takes nothing more";
    cSimAcquisition& acq = device_->Acquisition();
    // Held while both counters are read, so the two numbers belong to the same moment.
    std::lock_guard<std::mutex> hold(acq.Mutex());
    return "ok " + std::to_string(acq.Completed()) + " " + std::to_string(acq.Forced());
  }
  if (what == "screen") {
    if (!arguments(0)) return "error screen takes nothing more (vantor-sim writes the file)";
    std::string why;
    // Comes before the screen is composed, so that a redraw already requested is not missed in the
    // picture.
    ui::AwaitRequestedRedraw();
    payload = gfx::EncodePng(*ui::ComposeScreen(), &why);
    // An empty result means that encoding failed, and it also leaves Client nothing to send after
    // the error line.
    if (payload.empty()) return "error the screen could not be encoded: " + why;
    return "ok png " + std::to_string(payload.size());
  }
  if (what == "dacs") {
    if (!arguments(0)) return "error dacs takes nothing more";
    const cKandorBoardRegs* regs = device_->KandorRegisters();
    if (regs == nullptr) return "error the simulated board decodes no DAC codes (sim.board = kandor does)";
    cAcquisitionBoard& board = device_->AcquisitionBoard();
    const std::string text = regs->Describe(board.Read32(kandor::board::kRegControlFields),
                                            board.Read32(kandor::board::kRegStrobes));
    // The text goes out as a payload with its byte count, so line breaks in it cannot be taken for
    // the end of the reply.
    payload.assign(text.begin(), text.end());
    return "ok text " + std::to_string(payload.size());
  }
  if (what == "advance") {
    uint64_t ms = 0;
    if (!arguments(1) || !ParseCount(words[1], kMaxAdvanceMs, ms))
      return "error advance needs milliseconds from 0 to 86400000";
    // Loaded once into a local, so that the null test and the use see the same pointer even if
    // another thread changes clock_ in between.
    plat::clock::VirtualClock* clock = clock_.load();
    if (clock == nullptr) return "error the platform runs on the host's clock, which cannot be moved";
    device_->AdvanceClock(*clock, ms);
    return "ok";
  }
  if (what == "reset-profile") {
    if (!arguments(0)) return "error reset-profile takes nothing more";
    device_->ResetProfile();
    return "ok";
  }
  return "error unknown request \"" + what + "\" (" + kRequests + ")";
}

}  // namespace sim
