/*
 * Computes the 8-bit codes the converters would give, and the moment each record triggers, by
 * evaluating the input signals at the sample times. Decoded front-end settings, signals, routing
 * and converter models are gathered in a snapshot, which is rebuilt when the acquisition, the
 * version, the command counts, the auxiliary output or the calibration route changes. When a
 * record completes its snapshot is copied, so later settings do not move its routing or scale.
 * lock_ guards this state. fileLock_ is taken before lock_, and the serial bus must be asked
 * before lock_ is taken, because the bus calls into this class while it is held itself.
 */
#include "sim/signal_sample_source.h"

#include "sim/pellow_ports.h"
#include "sim/tolvi_input_model.h"
#include "sim/tolvi_timing_signal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/host_file.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/hs_serial_bus.h"
#include "sim/logic_trigger_delays.h"
#include "sim/model_log.h"
#include "sim/ostrel_bus.h"
#include "sim/ostrel_chain_state.h"
#include "sim/sim_random.h"
#include "sim/vex_timer_model.h"

namespace sim {
namespace {

// Mixed into a sample's key so that the front end's noise is drawn apart from the signal's own
// noise, which uses the same key unmixed.
constexpr uint64_t kFrontEndNoiseKey = 0x5EED0F0E;
constexpr int32_t kConverterSlices = cOstrelSliceModel::kSlices;
// ROSTEL_CTL, SAMPL_CAL, RADIX_COEFS, TEST_MODE
constexpr int32_t kConverterChains[] = {1, 2, 4, 17};
constexpr int32_t kTwelveBitLowBits = 4;
constexpr int32_t kTwelveBitLowMask = 0xF;
// The middle of the codes 0 to 255. Mirroring about it is 255 - code.
constexpr double kFrontEndMidCode = 127.5;
// Batches of at least this many converter samples are shared out among the workers.
constexpr size_t kSharedBatch = 1024;
constexpr double kSignalSampleSourceNsPerSecond = 1e9;
// A flood of bad lines in the signals file is summed up.
constexpr size_t kMaxConfMessages = 20;
// The logic trigger oscillator's square wave: its share of a period high, its edges.
constexpr double kSquareDuty = 0.5, kLogicOscRiseSeconds = 300e-12;

}  // namespace

long double cSignalSampleSource::AnalogSkewSeconds(const sSnapshot& snap, size_t input) {
  return static_cast<long double>(snap.inputs[input].error.analogSkewNs) /
         kSignalSampleSourceNsPerSecond;
}

namespace {
// The input whose signal converter n digitises (its own when no output reaches it: it then reads
// mid-scale).
size_t FeedInput(const std::array<sConverterFeed, kSimInputs>& feeds, int32_t converter) {
  const int32_t input = feeds[static_cast<size_t>(converter)].input;
  return static_cast<size_t>(input >= 0 ? input : converter);
}
}  // namespace

long double cSignalSampleSource::FeedSeconds(const sSnapshot& snap, int32_t converter,
                                             long double clockSeconds) {
  const bool late = snap.feeds[static_cast<size_t>(converter)].halfSampleLate;
  return late ? clockSeconds + static_cast<long double>(cOstrelSliceModel::kSamplePeriod) / 2
              : clockSeconds;
}

// Turns volts at the input into a converter code, still unrounded and not clamped. An inverted
// feed mirrors it about mid-scale: code 200 becomes 255 - 200 = 55.
double cSignalSampleSource::FeedCode(const sSnapshot& snap, int32_t converter, double volts) {
  const sConverterFeed& feed = snap.feeds[static_cast<size_t>(converter)];
  const sVelmarInput& in = snap.inputs[FeedInput(snap.feeds, converter)];
  // With no output routed to the converter the voltage does not matter: it reads mid-scale, moved
  // by the offset error of the input with its own number.
  if (feed.input < 0) return kFrontEndMidCode + in.error.offsetCodes;
  const double code = in.CodeOf(volts);
  return feed.inverted ? 2 * kFrontEndMidCode - code : code;
}

cSignalSampleSource::cSignalSampleSource(std::shared_ptr<cAd5532Ports> dacs,
                                         std::shared_ptr<cHsSerialBus> serial,
                                         double modelBandwidthHz, cModelLog& log)
    : dacs_(std::move(dacs)),
      serial_(std::move(serial)),
      bandwidthHz_(modelBandwidthHz),
      log_(log),
      signals_(DefaultSignals()) {}

// Logs a reason when it differs from the last one, so a condition that lasts over many records
// gives one line. An empty reason logs nothing but resets the memory, and the same trouble is then
// reported again if it returns.
void cSignalSampleSource::Note(std::string& last, const std::string& why) const {
  if (why == last) return;
  last = why;
  if (!why.empty()) log_.Note(why);
}

void cSignalSampleSource::SetConfPath(std::string path) {
  {
    std::lock_guard<std::mutex> file(fileLock_);
    confPath_ = std::move(path);
    // Forgets the old file's stamp so that the new path is not mistaken for an unchanged file. The
    // lock is released before Refresh, which takes it itself.
    stamp_ = {};
  }
  Refresh();
}

void cSignalSampleSource::Refresh() {
  // Held over the whole look at the file, while lock_ is taken just for the parsing: sampling does
  // not wait for the disk.
  std::lock_guard<std::mutex> file(fileLock_);
  if (confPath_.empty()) return;
  sFileStamp now;
  // Size and inode are compared beside the time, so a file replaced by another with the same time
  // stamp is still noticed. If stat fails, the file counts as absent.
  struct stat st {};
  if (::stat(confPath_.c_str(), &st) == 0) {
    now.exists = true;
    now.seconds = st.st_mtim.tv_sec;
    now.nanoseconds = st.st_mtim.tv_nsec;
    now.size = st.st_size;
    now.inode = st.st_ino;
  }
  if (now == stamp_) return;
  // Stored before the file is read: a file that cannot be read or is too large is reported once
  // and tried again after it changes, not on each call.
  stamp_ = now;
  std::string text;
  // A file that has vanished is not skipped: it is parsed as an empty text.
  if (now.exists) {
    // One byte past the bound tells a larger file.
    plat::FileProblem problem;
    if (!plat::ReadFilePrefix(confPath_, kMaxConfBytes + 1, &text, &problem)) {
      log_.Write("signals.conf: " + problem.text + "; the inputs keep their sources");
      return;
    }
    if (text.size() > kMaxConfBytes) {
      log_.Write("signals.conf: " + confPath_ + ": larger than 1 MiB; the inputs keep their sources");
      return;
    }
  }
  std::vector<std::string> errors;
  {
    std::lock_guard<std::mutex> hold(lock_);
    signals_ = ParseSignalsConf(text, signals_, errors);
    ++version_;
  }
  if (dacs_) dacs_->InputsChanged();
  // With 23 bad lines the first 20 are logged in full and the last message counts 3 more.
  for (size_t i = 0; i < errors.size() && i < kMaxConfMessages; ++i) log_.Write(errors[i]);
  if (errors.size() > kMaxConfMessages)
    log_.Write("signals.conf: " + std::to_string(errors.size() - kMaxConfMessages) +
               " more bad lines");
}

void cSignalSampleSource::SetSignal(int32_t input, const sSignal& signal) {
  if (input < 0 || input >= kSimInputs) return;
  std::lock_guard<std::mutex> hold(lock_);
  signals_[static_cast<size_t>(input)] = signal;
  // Each setter that changes what a snapshot is built from raises the version; without that
  // SnapshotFor would go on answering from its cached copy.
  ++version_;
  if (dacs_) dacs_->InputsChanged();
}

void cSignalSampleSource::SetErrors(const std::array<sFrontEndError, kSimInputs>& errors) {
  std::lock_guard<std::mutex> hold(lock_);
  errors_ = errors;
  ++version_;
  // The converter models take their errors when they are built, so new errors need new models.
  if (ostrel_) MakeConverters();
}

std::array<sFrontEndError, kSimInputs> cSignalSampleSource::Errors() const {
  std::lock_guard<std::mutex> hold(lock_);
  return errors_;
}

void cSignalSampleSource::SetAuxOut(std::shared_ptr<const cAuxOut> auxOut) {
  std::lock_guard<std::mutex> hold(lock_);
  auxOut_ = std::move(auxOut);
  ++version_;
}

void cSignalSampleSource::SetConverters(std::shared_ptr<const cOstrelBus> bus, uint64_t seed) {
  std::lock_guard<std::mutex> hold(lock_);
  ostrel_ = std::move(bus);
  // Kept because SetErrors builds the models again later and must give the same converters,
  // differing just in the planted errors.
  converterSeed_ = seed;
  MakeConverters();
}

// The caller holds lock_. Marking the models as not loaded, with a shift count of 0, makes
// ReadConverters fetch the chip's state again as soon as it finds that bits have been shifted into
// its chains. Until then the input is sampled without a converter model.
void cSignalSampleSource::MakeConverters() {
  for (int32_t i = 0; i < kSimInputs; ++i) {
    const size_t n = static_cast<size_t>(i);
    converterModels_[n] =
        ostrel_ ? std::make_shared<cOstrelSliceModel>(converterSeed_, i, errors_[n].converterErrors)
                : nullptr;
    converterLoaded_[n] = false;
    converterShifts_[n] = 0;
  }
  ++version_;
}

// The caller holds lock_. Decoding a chip's chains is skipped while the number of bits shifted
// into the four chains that matter here is the same as at the last look. The test output is reset
// first, so nothing from an earlier setting stays behind.
void cSignalSampleSource::ReadConverters() const {
  if (!ostrel_) return;
  for (int32_t i = 0; i < kSimInputs; ++i) {
    const size_t n = static_cast<size_t>(i);
    uint64_t shifts = 0;
    for (int32_t address : kConverterChains) shifts += ostrel_->BitsShifted(i, address);
    if (shifts == converterShifts_[n] || !converterModels_[n]) continue;
    converterShifts_[n] = shifts;
    converterLoaded_[n] = ReadOstrelChipState(*ostrel_, i, &converterModels_[n]->state);
    sOstrelTestOutput& test = testOutputs_[n];
    test = sOstrelTestOutput();
    ReadOstrelTestPorts(*ostrel_, i, &test);
    if (converterLoaded_[n]) ReadOstrelConstantSlices(*converterModels_[n], &test);
  }
}

// The voltage at a converter now, after routing, scale and offset, worked back from the code it
// would give: code 127.5 is 0 V. The argument names a converter, and n is the input that feeds it.
// Empty without a converter bus.
std::optional<double> cSignalSampleSource::ConverterInputVolts(int32_t input) const {
  if (input < 0 || input >= kSimInputs) return std::nullopt;
  const long double now =
      static_cast<long double>(plat::clock::NowNs()) / kSignalSampleSourceNsPerSecond;
  std::lock_guard<std::mutex> hold(lock_);
  if (!ostrel_) return std::nullopt;
  // Asking for the acquisition the snapshot already has brings its settings up to date without
  // starting a new record.
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  const size_t n = FeedInput(snap.feeds, input);
  if (snap.timingSignal && ((snap.onCable >> n) & 1u)) return 0.0;  // the sine's mean
  const double code = FeedCode(snap, input, snap.signals[n].Volts(now));
  return (code - kFrontEndMidCode) / ConverterCodesPerVolt();
}

std::optional<long double> cSignalSampleSource::AuxTriggerCrossing(const sSnapshot& snap,
                                                                   long double from,
                                                                   bool rising) {
  const sSignal& pulses = snap.calibrator;
  // Written as a negated comparison so that a NaN amplitude is refused along with zero and
  // negative ones.
  if (pulses.kind != eSignalKind::kPulse || !(pulses.vpp > 0)) return std::nullopt;
  // The pulses are taken at the output itself, not at an input, hence the index one past the last
  // input. The trigger level is midway between low and high.
  const cInputSignal atAuxOut(pulses, 0.0, kSimInputs);
  return atAuxOut.CrossingAfter(from, (atAuxOut.Low() + atAuxOut.High()) / 2, rising);
}

cAuxOut::sPulseDacs cSignalSampleSource::PulseDacs() const {
  cAuxOut::sPulseDacs d;
  if (!dacs_) return d;
  // The Tolvi board sets the duty cycle from another DAC channel; amplitude and rise time use the
  // same channels on both boards. Without DAC chips the defaults stand.
  d.duty = pellow_ ? dacs_->Code(cAuxOut::kTolviDutyChip, cAuxOut::kTolviDutyChannel)
                   : dacs_->Code(cAuxOut::kPulseChip, cAuxOut::kDutyChannel);
  d.amplitude = dacs_->Code(cAuxOut::kPulseChip, cAuxOut::kAmplitudeChannel);
  d.riseTime = dacs_->Code(cAuxOut::kPulseChip, cAuxOut::kRiseTimeChannel);
  return d;
}

sSignal cSignalSampleSource::Signal(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  return input >= 0 && input < kSimInputs ? signals_[static_cast<size_t>(input)] : sSignal{};
}

// The caller must hold lock_. The result refers to the one cached snapshot, which a later call may
// rebuild in place, so it must not be used after the lock is released. A rebuild decodes the
// inputs first, because the relays depend on the null codes of all of them, then settles the
// calibrator and the clock error, and makes the signals last, since they need all of these.
const cSignalSampleSource::sSnapshot& cSignalSampleSource::SnapshotFor(
    uint64_t acquisition) const {
  const bool newRecord = !snap_.valid || snap_.acquisition != acquisition;
  const int32_t commands = FrontEndCommands();
  const uint64_t auxGeneration = auxOut_ ? auxOut_->Generation() : 0;
  const eCalPathRoute route = route_.load();
  if (!newRecord && snap_.dacCommands == commands && snap_.version == version_ &&
      snap_.auxGeneration == auxGeneration && snap_.route == route)
    return snap_;
  snap_.route = route;
  snap_.valid = true;
  ++snap_.builds;
  snap_.auxGeneration = auxGeneration;
  const uint32_t onCable = auxOut_ ? auxOut_->Connected() : 0;
  const cAuxOut::sPulseDacs pulseDacs = PulseDacs();
  sSignal calibrator = auxOut_ ? auxOut_->Signal(pulseDacs) : sSignal{};
  snap_.acquisition = acquisition;
  snap_.dacCommands = commands;
  snap_.version = version_;
  snap_.signals.clear();
  std::array<int32_t, kSimInputs> nullCodes{};
  for (int32_t i = 0; i < kSimInputs; ++i) {
    sVelmarInput& in = snap_.inputs[static_cast<size_t>(i)];
    in = dacs_ && pellow_ ? DecodeTolviInput(*dacs_, *pellow_, i, bandwidthHz_,
                                             errors_[static_cast<size_t>(i)])
         : dacs_ ? DecodeVelmarInput(*dacs_, i, bandwidthHz_, errors_[static_cast<size_t>(i)])
                 : sVelmarInput{};
    // Without DAC chips nothing decodes the input, so it gets the model's bandwidth here and its
    // errors on the next line.
    if (!dacs_) in.bandwidthHz = bandwidthHz_;
    in.error = errors_[static_cast<size_t>(i)];
    nullCodes[static_cast<size_t>(i)] = in.nullCode;
  }
  snap_.onCable = onCable;
  snap_.calibrator = calibrator;
  // Without the DAC chips the pulse DACs are unknown: mode 8 is then the timing signal.
  snap_.timingSignal =
      auxOut_ && (dacs_ ? auxOut_->TimingSignal(pulseDacs) : auxOut_->Mode() == cAuxOut::kTimingMode);
  snap_.tolviTiming = pellow_ != nullptr;
  static_assert(kTolviConverters == kSimInputs);
  if (pellow_) {
    snap_.feeds = TolviConverterFeeds(*pellow_, pellowRevision_);
  } else {
    // Without Pellow chips there is no routing: each converter digitises its own input, neither
    // inverted nor delayed.
    for (int32_t i = 0; i < kSimInputs; ++i) snap_.feeds[static_cast<size_t>(i)] = {i, false, false};
  }
  ReadConverters();
  for (int32_t i = 0; i < kSimInputs; ++i) {
    const size_t n = static_cast<size_t>(i);
    snap_.testOutputs[n] = testOutputs_[n];
    // Every input whose chip holds its coefficients goes through its converter: what the chip's
    // calibration set acts on the live codes too.
    snap_.converters[n] = converterLoaded_[n] ? converterModels_[n] : nullptr;
  }
  const cAuxOut::sRelayState relays = auxOut_ ? auxOut_->Relays(nullCodes) : cAuxOut::sRelayState{};
  const uint32_t shorted = relays.shorted;
  // The local onCable keeps the lifted inputs, so the loop below has to test for a lifted input
  // before it looks at the cable.
  snap_.onCable &= ~relays.lifted;
  sSignal ground;
  ground.kind = eSignalKind::kDc;
  // The board's sample clock runs off the 10 MHz reference: a clock fast by e sees an outside
  // signal's frequency 1 + e times too low. The calibrator's pulses come from the same clock.
  const int32_t refCode =
      dacs_ ? dacs_->Code(kRefClockChip, kRefClockChannel) : kNominalRefClockCode;
  const double clockError = RefClockError(refClockErrorPpm_, refCode);
  if (route == eCalPathRoute::kTriggerPulse) {
    calibrator.kind = eSignalKind::kPulse;
    calibrator.freq = cAuxOut::kPulseHz;
    calibrator.vpp = kTriggerPulseVolts;
    calibrator.offset = -kTriggerPulseVolts;
    calibrator.duty = kSquareDuty;
    calibrator.rise = cAuxOut::kSlowestRiseSeconds;
    snap_.calibrator = calibrator;
  }
  if (route == eCalPathRoute::kLogicOscillator && auxOut_) {
    const int32_t oscCode = dacs_ ? dacs_->Code(kLogicOscChip, kLogicOscChannel) : -1;
    calibrator.kind = eSignalKind::kPulse;
    // This oscillator does not run off the board's sample clock, so its frequency is corrected
    // like an outside signal's: with the clock fast by one part in a million, 1 MHz is seen as
    // about 999999 Hz. The trigger pulse above gets no such correction.
    calibrator.freq = LogicOscHz(logicOscError_, oscCode) / (1 + clockError);
    calibrator.vpp = kLogicOscVolts;
    calibrator.offset = -kLogicOscVolts;
    calibrator.duty = kSquareDuty;
    calibrator.rise = kLogicOscRiseSeconds;
    snap_.calibrator = calibrator;
  }
  for (int32_t i = 0; i < kSimInputs; ++i) {
    sVelmarInput& in = snap_.inputs[static_cast<size_t>(i)];
    // An input the splitter's relay lifts off the cable is an open input: no signal, all its bias.
    const bool lifted = (relays.lifted >> i) & 1u;
    const bool cable = !lifted && ((onCable >> i) & 1u), cap = (shorted >> i) & 1u;
    // A shorted input has no bias, one on the cable has a share of it, and an open or outside one
    // has all of it.
    in.biasVolts = BiasVolts(in.error, in.nullCode, cap ? 0.0 : cable ? kCableBiasShare : 1.0);
    // A probe's tip on the cable divides and delays the calibrator's output as any signal.
    sSignal probed = calibrator;
    probed.probe = signals_[static_cast<size_t>(i)].probe;
    probed.probeDelay = signals_[static_cast<size_t>(i)].probeDelay;
    sSignal outside = signals_[static_cast<size_t>(i)];
    outside.freq /= 1 + clockError;
    // Grounding wins over the cable, and the cable over the outside signal. One signal is added
    // per input in order, so the list's index is the input's number.
    snap_.signals.emplace_back(cap || lifted ? ground : cable ? probed : outside, in.bandwidthHz,
                               i);
  }
  return snap_;
}

// A finished record is read with the settings it was acquired under, even when the front end has
// been written since. Any other acquisition gets the current ones. The caller holds lock_.
const cSignalSampleSource::sSnapshot& cSignalSampleSource::RecordSnapshot(
    uint64_t acquisition) const {
  if (completed_.valid && completed_.acquisition == acquisition) return completed_;
  return SnapshotFor(acquisition);
}

void cSignalSampleSource::RecordCompleted(uint64_t acquisition) {
  std::lock_guard<std::mutex> hold(lock_);
  // A copy, because the cached snapshot is overwritten at the next rebuild.
  completed_ = SnapshotFor(acquisition);
  // The front end is written one DAC at a time: between two writes its switches pass through
  // states no scale uses. Only a record acquired in such a state is worth a line.
  for (int32_t i = 0; i < kSimInputs; ++i) {
    const sVelmarInput& in = completed_.inputs[static_cast<size_t>(i)];
    Note(inputWhy_[static_cast<size_t>(i)],
         in.programmed || in.why.empty()
             ? std::string()
             : "input " + std::to_string(i + 1) + ": " + in.why + "; it runs at the top scale");
  }
}

uint8_t cSignalSampleSource::Code(int32_t channel, const sSampleAt& at) const {
  if (channel < 0 || channel >= kSimInputs) return 0;
  // Done before lock_ is taken, because it asks the serial bus. The route it finds is picked up by
  // the snapshot.
  LookAtCalPath();
  std::lock_guard<std::mutex> hold(lock_);
  return CodeOf(RecordSnapshot(at.acquisition), channel, at);
}

void cSignalSampleSource::Codes(int32_t channel, const sSampleAt* at, size_t n,
                                uint8_t* out) const {
  if (channel < 0 || channel >= kSimInputs) {
    std::fill(out, out + n, uint8_t{0});
    return;
  }
  LookAtCalPath();
  std::lock_guard<std::mutex> hold(lock_);
  // The snapshot is looked up again only where the acquisition changes.
  for (size_t first = 0; first < n;) {
    const sSnapshot& snap = RecordSnapshot(at[first].acquisition);
    size_t end = first + 1;
    while (end < n && at[end].acquisition == snap.acquisition) ++end;
    // Sorting by slice is worth its cost when the run has more samples than there are slices. Both
    // ways give the same codes.
    if (snap.converters[static_cast<size_t>(channel)] &&
        end - first > static_cast<size_t>(kConverterSlices))
      ConverterCodes(snap, channel, at + first, end - first, out + first);
    else
      for (size_t i = first; i < end; ++i) out[i] = CodeOf(snap, channel, at[i]);
    first = end;
  }
}

void cSignalSampleSource::ConverterCodes(const sSnapshot& snap, int32_t channel,
                                         const sSampleAt* at, size_t n, uint8_t* out) const {
  // The samples go slice by slice: each slice's decision table and coefficients then stay in the
  // cache for all of its samples; a long batch shares its slices out among the workers. Every
  // code depends on its own sample alone: neither the order nor the worker changes one.
  std::array<uint32_t, static_cast<size_t>(kConverterSlices) + 1> start{};
  const auto sliceOf = [at](size_t i) {
    // The remainder of a negative sample number is negative, so the count is added and the
    // remainder taken again: sample -1 falls to the last slice.
    return static_cast<size_t>(
        ((at[i].converterSample % kConverterSlices) + kConverterSlices) % kConverterSlices);
  };
  // A counting sort. Counts are stored one place up so that the running sum turns them into start
  // positions: slices with 2, 0 and 3 samples give 0, 2, 2, 5, and slice s owns the places from
  // start[s] up to start[s + 1].
  for (size_t i = 0; i < n; ++i) ++start[sliceOf(i) + 1];
  for (size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
  // A second copy to advance while placing; start itself is still needed for the slice ranges
  // below.
  std::array<uint32_t, static_cast<size_t>(kConverterSlices) + 1> place = start;
  sliceOrder_.resize(n);
  for (size_t i = 0; i < n; ++i) sliceOrder_[place[sliceOf(i)]++] = static_cast<uint32_t>(i);
  inOrder_.resize(n);
  const auto slices = [&](size_t from, size_t to) {
    // Each call writes just the places of its own slices, so the workers need no lock among
    // themselves. This thread keeps lock_ until they are done, which holds the snapshot still.
    for (size_t j = start[from]; j < start[to]; ++j)
      inOrder_[j] = CodeOf(snap, channel, at[sliceOrder_[j]]);
  };
  if (n >= kSharedBatch) {
    // Made at the first long batch and kept for the next ones, so a source that is asked for short
    // batches alone starts no threads.
    if (!workers_) workers_ = std::make_unique<cSampleWorkers>(SampleHelpers());
    const size_t parts = workers_->Helpers() + 1;
    const size_t sliceCount = static_cast<size_t>(kConverterSlices);
    workers_->Run(parts, [&](size_t p) {
      // The end of one part is computed like the start of the next, so together they cover each
      // slice exactly once even when the slices do not divide evenly.
      slices(p * sliceCount / parts, (p + 1) * sliceCount / parts);
    });
  } else {
    slices(0, static_cast<size_t>(kConverterSlices));
  }
  // Puts each code back at the place of its sample in the caller's order.
  for (size_t j = 0; j < n; ++j) out[sliceOrder_[j]] = inOrder_[j];
}

size_t cSignalSampleSource::SampleHelpers() {
  // May be 0 when the number of cores is unknown; there are then no helpers. Otherwise one core is
  // left to the calling thread: 8 cores allow up to 7 helpers, within the fixed limit.
  const size_t cores = std::thread::hardware_concurrency();
  return std::min(kMostSampleHelpers, cores > 1 ? cores - 1 : 0);
}

uint64_t cSignalSampleSource::Stamp() const {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t commands = static_cast<uint32_t>(FrontEndCommands());
  // Both counts only grow: their sum changes whenever either does.
  const uint64_t changes = version_ + (auxOut_ ? auxOut_->Generation() : 0);
  // Changes fill the upper half and commands the lower: 5 changes and 3 commands give 0x500000003.
  // The commands are made unsigned first, so that they cannot spill into the upper half.
  return changes << 32 | commands;
}

// One sample through the modelled converter: the slice follows from the sample number, the
// sampling time includes the feed's delay, the slice's timing error and the input's skew, and the
// voltage then passes the slice's analogue and digital errors. The noise depends on acquisition,
// channel and index alone, so reading a sample again gives the same code.
uint8_t cSignalSampleSource::ConverterCodeOf(const sSnapshot& snap,
                                             const cOstrelSliceModel& converter, int32_t channel,
                                             const sSampleAt& at) {
  const int32_t slice = static_cast<int32_t>(
      ((at.converterSample % kConverterSlices) + kConverterSlices) % kConverterSlices);
  // In 12-bit mode an odd word of the dump carries the low bits of the sample a word before.
  const bool twelveBit = converter.state.twelveBit != 0 && at.dumpPosition >= 0;
  // Positions are counted in words of one byte per slice: word 0 holds high bits, word 1 the low
  // bits of the same samples, word 2 high bits again.
  const bool lowHalf = twelveBit && (at.dumpPosition / kConverterSlices) % 2 == 1;
  int64_t index = at.index;
  long double clock = at.clockSeconds;
  if (lowHalf) {
    // A dump may take one converter sample in several; sample number over position gives that
    // step. Index and time both go back by one word, so the low half is computed with the same
    // noise key and the same moment as the high half. Without this the two halves would belong to
    // different values.
    const int64_t step = at.dumpPosition > 0 ? at.converterSample / at.dumpPosition : 1;
    index -= kConverterSlices;
    clock -= static_cast<long double>(kConverterSlices * step) * cOstrelSliceModel::kSamplePeriod;
  }
  const size_t n = FeedInput(snap.feeds, channel);
  const long double taken = FeedSeconds(snap, channel, clock) + converter.SliceTimeError(slice) -
                            AnalogSkewSeconds(snap, n);
  const uint64_t key =
      KeyOf(at.acquisition, static_cast<uint64_t>(channel), static_cast<uint64_t>(index));
  double volts = 0.0;
  const double noise = kFrontEndNoiseCodes * GaussianOf(key ^ kFrontEndNoiseKey);
  if (snap.timingSignal && ((snap.onCable >> n) & 1u)) {
    // The timing signal reaches the converter without the input's scale and offset, so an inverted
    // feed is a change of sign here, not a mirrored code.
    volts = snap.tolviTiming ? cTolviTimingSignal::Volts(taken)
                             : converter.TimingVolts(slice, static_cast<double>(taken));
    if (snap.feeds[static_cast<size_t>(channel)].inverted) volts = -volts;
  } else {
    const cInputSignal& signal = snap.signals[n];
    const double code = FeedCode(snap, channel, signal.Volts(taken) + signal.NoiseVolts(key));
    // Back from code to volts, since the slice model starts from a voltage and applies its own
    // errors to it.
    volts = (code - kFrontEndMidCode) / ConverterCodesPerVolt();
  }
  // The raw code is an integer, and a NaN or infinity has no integer value.
  if (!std::isfinite(volts)) volts = 0.0;
  const int32_t raw = converter.RawBits(slice, converter.AnalogCode(slice, volts) + noise);
  if (!twelveBit) return static_cast<uint8_t>(converter.OutputCode(slice, raw));
  // The raw 12-bit value 0xABC gives 0xAB for the high half and 0xC0 for the low one.
  return static_cast<uint8_t>(lowHalf ? (raw & kTwelveBitLowMask) << kTwelveBitLowBits
                                      : raw >> kTwelveBitLowBits);
}

uint8_t cSignalSampleSource::CodeOf(const sSnapshot& snap, int32_t channel, const sSampleAt& at) {
  const size_t n = static_cast<size_t>(channel);
  const uint8_t code = snap.testOutputs[n].Apply(at.dumpPosition, InputCodeOf(snap, channel, at));
  // The stuck bits come after the test output, so they show in test patterns as well: 0x12 with
  // bit 3 stuck reads 0x1A. A negative dump position marks a sample that is not part of a dump.
  return at.dumpPosition >= 0 ? static_cast<uint8_t>(code | snap.inputs[n].error.stuckOutputBits)
                              : code;
}

uint8_t cSignalSampleSource::InputCodeOf(const sSnapshot& snap, int32_t channel,
                                         const sSampleAt& at) {
  // Without a loaded converter model the code is that of an ideal converter with front-end noise.
  if (const cOstrelSliceModel* converter = snap.converters[static_cast<size_t>(channel)].get())
    return ConverterCodeOf(snap, *converter, channel, at);
  const size_t n = FeedInput(snap.feeds, channel);
  const cInputSignal& signal = snap.signals[n];
  const uint64_t key = KeyOf(at.acquisition, static_cast<uint64_t>(channel),
                             static_cast<uint64_t>(at.index));
  const double volts =
      signal.Volts(FeedSeconds(snap, channel, at.clockSeconds) - AnalogSkewSeconds(snap, n)) +
      signal.NoiseVolts(key);
  const double code =
      FeedCode(snap, channel, volts) + kFrontEndNoiseCodes * GaussianOf(key ^ kFrontEndNoiseKey);
  if (!(code > 0)) return 0;  // NaN too
  // Rounded to the nearest code and limited at the top: 254.7 gives 255, and so does 300.
  return static_cast<uint8_t>(std::min(std::floor(code + 0.5), 255.0));
}

// Asks the serial bus, so it must not be called with lock_ held. Without a bus all banks are zero,
// which TriggerDelayNs takes as no trigger source.
std::array<uint32_t, 4> cSignalSampleSource::Banks() const {
  std::array<uint32_t, 4> banks{};
  for (size_t b = 0; b < banks.size(); ++b)
    banks[b] = serial_ ? serial_->PrimaryTriggerBank(static_cast<int32_t>(b)) : 0;
  return banks;
}

// Finds which source drives the calibration path and leaves it in route_ for the next snapshot.
// The other sources count just while the auxiliary output is off, and the oscillator goes before
// the trigger pulse when both are selected. The registers come back all zero when the auxiliary
// output is on. Must be called without lock_, since it asks the bus.
std::array<uint8_t, 64> cSignalSampleSource::LookAtCalPath() const {
  std::array<uint8_t, 64> regs{};
  eCalPathRoute route = eCalPathRoute::kAuxOut;
  if (serial_ && auxOut_ && auxOut_->Mode() == cAuxOut::kOffMode) {
    regs = serial_->LogicTriggerRegisters();
    bool osc = true;
    // The oscillator is routed when its bit is set in all of these registers; one clear bit is
    // enough to rule it out.
    for (int32_t reg : kLogicOscRouteRegs)
      osc = osc && (regs[static_cast<size_t>(reg)] & kLogicOscRouteBit) != 0;
    if (osc)
      route = eCalPathRoute::kLogicOscillator;
    else if ((serial_->LogicLines() & kTriggerPulseRouteLine) != 0)
      route = eCalPathRoute::kTriggerPulse;
  }
  route_.store(route);
  return regs;
}

sVelmarTrigger cSignalSampleSource::Trigger() const {
  // The banks are read before the source is held: the bus reaches the source while it is held
  // itself (the logic trigger's comparator test).
  const std::array<uint32_t, 4> banks = Banks();
  std::lock_guard<std::mutex> hold(lock_);
  return DecodeVelmarTrigger(banks, SnapshotFor(snap_.acquisition).inputs, triggerFamily_);
}

bool cSignalSampleSource::ComparatorHigh(int32_t input) const {
  if (input < 0 || input >= kSimInputs) return false;
  const long double now =
      static_cast<long double>(plat::clock::NowNs()) / kSignalSampleSourceNsPerSecond;
  std::lock_guard<std::mutex> hold(lock_);
  // Uses the route found last and does not look again: the bus may be the caller here, and is then
  // held. The signal is the input's own, not that of the converter's feed.
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  return VelmarComparatorHigh(snap.inputs[static_cast<size_t>(input)],
                              snap.signals[static_cast<size_t>(input)], now);
}

int32_t cSignalSampleSource::FrontEndCommands() const {
  // Either count changing changes the sum, which is how SnapshotFor and Stamp notice a front-end
  // write.
  return (dacs_ ? dacs_->Commands() : 0) + (pellow_ ? pellow_->Writes() : 0);
}

void cSignalSampleSource::SetPellowChips(std::shared_ptr<const cPellowPorts> pellow,
                                         int32_t revision) {
  std::lock_guard<std::mutex> hold(lock_);
  pellow_ = std::move(pellow);
  pellowRevision_ = revision;
  // The inputs have to be decoded again by the other board's rules, whatever the counts say.
  snap_.valid = false;
}

sVelmarInput cSignalSampleSource::Input(int32_t input) const {
  std::lock_guard<std::mutex> hold(lock_);
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  return input >= 0 && input < kSimInputs ? snap.inputs[static_cast<size_t>(input)]
                                          : sVelmarInput{};
}

void cSignalSampleSource::SetDetectorGain(double (*gain)(double)) {
  std::lock_guard<std::mutex> hold(lock_);
  detectorGain_ = gain;
}

bool cSignalSampleSource::DetectorExtremes(int32_t input, double* low, double* high) const {
  if (input < 0 || input >= kSimInputs) return false;
  std::lock_guard<std::mutex> hold(lock_);
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  const size_t n = static_cast<size_t>(input);
  const double fullScale = snap.inputs[n].fullScale;
  // Without a gain function set, the standard detector gain for the input's full scale applies.
  const double gain = detectorGain_ ? detectorGain_(fullScale) : OverloadDetectorGain(fullScale);
  *low = snap.signals[n].Low() * gain;
  *high = snap.signals[n].High() * gain;
  return true;
}

// Nanoseconds from filledNs, when the pre-trigger samples are in, to the record's trigger; empty
// when none comes. The answer, an empty one included, is kept for the acquisition, so a trigger
// setting changed later counts from the next record on.
std::optional<double> cSignalSampleSource::TriggerDelayNs(uint64_t acquisition,
                                                          uint64_t filledNs) const {
  {
    // A record's trigger is worked out once: the polls that follow read no banks.
    std::lock_guard<std::mutex> hold(lock_);
    if (triggerFor_ == acquisition) return triggerDelay_;
  }
  const std::array<uint32_t, 4> banks = Banks();  // before the source is held (see Trigger)
  const std::array<uint8_t, 64> logic = LookAtCalPath();
  std::lock_guard<std::mutex> hold(lock_);
  // Asked again because the lock was free while the bus was read, and another thread may have
  // worked out this record meanwhile.
  if (triggerFor_ == acquisition) return triggerDelay_;
  // Set before the work, so that each early return below leaves "no trigger" as this record's
  // answer.
  triggerFor_ = acquisition;
  triggerDelay_.reset();
  const sSnapshot& snap = SnapshotFor(acquisition);
  if (const eLogicQualifier q = sLogicDelayLine::QualifierOf(logic);
      snap.route == eCalPathRoute::kTriggerPulse && q != eLogicQualifier::kNone) {
    // The logic trigger qualifies the trigger on the pulse: after the first falling edge whose
    // qualified trigger comes after `from`.
    Note(triggerWhy_, std::string());
    const sSignal& pulse = snap.calibrator;
    const double line = sLogicDelayLine::DelayNs(logic[sLogicDelayLine::kRegClockSelect],
                                                 logic[sLogicDelayLine::kRegDelaySelect],
                                                 logicDelayErrorNs_);
    // The time the pulse stays low in a period: duty 0.5 at 1 kHz gives 0.5 / 1000 s = 500000 ns.
    const double lowNs = (1 - pulse.duty) / pulse.freq * kSignalSampleSourceNsPerSecond;
    const std::optional<double> after = sLogicDelayLine::TriggerAfterFallNs(q, line, lowNs);
    if (!after || pulse.kind != eSignalKind::kPulse) return triggerDelay_;
    const cInputSignal signal(pulse, bandwidthHz_, 0);
    const long double from = static_cast<long double>(filledNs) / kSignalSampleSourceNsPerSecond;
    const long double lead = *after / kSignalSampleSourceNsPerSecond;
    const double middle = (signal.Low() + signal.High()) / 2;
    // A falling edge triggers `lead` later, so the search starts that much earlier. With from at
    // 1000 ns and a lead of 30 ns, an edge at 980 ns triggers at 1010 ns, a delay of 10 ns. The
    // limit at 0 catches rounding.
    if (const auto fall = signal.CrossingAfter(from - lead, middle, false))
      triggerDelay_ = std::max(
          0.0, static_cast<double>((*fall + lead - from) * kSignalSampleSourceNsPerSecond));
    return triggerDelay_;
  }
  if (std::all_of(banks.begin(), banks.end(), [](uint32_t w) { return w == 0; }))
    return triggerDelay_;  // no source: only a force ends the run
  // The timing tests of the chip's timers (sim/vex_timer_model.h) take the selected source's
  // rising edge as the edge trigger would, late by what they delay it.
  const eVexTimingWord timing = VexTimingWord(banks[3]);
  double lateNs = 0;
  std::array<uint32_t, 4> decoded = banks;
  if (timing != eVexTimingWord::kNone) {
    // Used for the decoding alone; the timing word itself was taken from the banks as read.
    decoded = VexTimingTestBanks(banks);
    const int32_t a = dacs_ ? dacs_->Code(sVexTimers::kTimerAChip, sVexTimers::kTimerChannel)
                            : cAd5532Ports::kNoCode;
    const int32_t b = dacs_ ? dacs_->Code(sVexTimers::kTimerBChip, sVexTimers::kTimerChannel)
                            : cAd5532Ports::kNoCode;
    // The threshold test delays the trigger by a fixed skew, the other timing tests by timer A's
    // delay at its present DAC code.
    lateNs = timing == eVexTimingWord::kThreshold ? vexTimers_.thresholdSkewNs
                                                  : vexTimers_.ClockDelayNs(a);
    if (timing == eVexTimingWord::kTimerRace &&
        vexTimers_.DataDelayNs(b) < vexTimers_.ClockDelayNs(a))
      return triggerDelay_;  // timer B gives up before timer A: no trigger
  }
  sVelmarTrigger t = DecodeVelmarTrigger(decoded, snap.inputs, triggerFamily_);
  if (timing != eVexTimingWord::kNone) {
    t.rising = true;
    t.either = false;
  }
  if (t.aux) {
    Note(triggerWhy_, std::string());
    const long double from = static_cast<long double>(filledNs) / kSignalSampleSourceNsPerSecond;
    if (const auto crossing = AuxTriggerCrossing(snap, from, t.rising))
      triggerDelay_ = static_cast<double>((*crossing - from) * kSignalSampleSourceNsPerSecond);
    return triggerDelay_;
  }
  const cInputSignal& signal = snap.signals[static_cast<size_t>(t.source)];
  // A trigger word that cannot be decoded, or one that asks for mid level, takes the middle of the
  // signal, a level a changing signal does cross.
  if (!t.decoded || t.midLevel) t.level = (signal.Low() + signal.High()) / 2;
  Note(triggerWhy_, t.decoded ? std::string()
                              : "trigger: " + t.why + "; triggering on input " +
                                    std::to_string(t.source + 1) +
                                    "'s first rising edge at mid level");
  // The trigger comes `late` after the signal's crossing and counts only once the pre-trigger
  // samples are in: the record's is the first crossing whose trigger comes at or after `from`. A
  // crossing whose trigger came before it arms nothing (taken at `from` instead, its record would
  // lie up to the skew off the time the instrument gives its trigger).
  const double late = snap.inputs[static_cast<size_t>(t.source)].error.trigSkewNs + lateNs;
  const long double from = static_cast<long double>(filledNs) / kSignalSampleSourceNsPerSecond;
  const long double seen = from - static_cast<long double>(late) / kSignalSampleSourceNsPerSecond;
  // With from at 1000 ns and a lateness of 5 ns the search starts at 995 ns; a crossing at 997 ns
  // triggers at 1002 ns, so the delay is 997 - 1000 + 5 = 2 ns.
  std::optional<long double> crossing = signal.CrossingAfter(seen, t.level, t.rising);
  // With both edges allowed the earlier crossing wins. A direction that has no crossing leaves the
  // other to decide.
  if (t.either) {
    const auto other = signal.CrossingAfter(seen, t.level, !t.rising);
    if (other && (!crossing || *other < *crossing)) crossing = other;
  }
  // Without a crossing, as with a constant input, the answer stays empty.
  if (crossing)
    triggerDelay_ =
        std::max(0.0, static_cast<double>((*crossing - from) * kSignalSampleSourceNsPerSecond) + late);
  return triggerDelay_;
}

}  // namespace sim
