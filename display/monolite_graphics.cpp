/*
 * Drives the display board through io_, using registers for drawing and a page of bytes for the
 * handshake with the driver. SetPersistence fixes type_, and the later steps branch on it:
 * BeginFrame frees planes, GetPrimitives loads the plane or signal colour into the protect and
 * value registers, EndFrame publishes or ages the picture, and EndCycle waits for the driver.
 * SetProtect and SetValueRegister first wait through PrepareRegisterWrite, so the order of page
 * bytes and register writes matters throughout. Signal lists, colour slots and display modes come
 * from the cGraphicsNeighbours object, while generations, extra planes and decay timing are kept
 * here.
 */
#include "display/monolite_graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/contract.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "display/board_fonts.h"
#include "display/display_mirror.h"
#include "display/graphics_neighbours.h"
#include "drivers/display_requests.h"
#include "platform/os/clock.h"
#include "platform/ui/winuser.h"

// Starts null, and neither the constructor nor the destructor changes it, so the code that assigns
// it must keep it in step with the object's lifetime.
cMonoliteGraphics* g_pMonoliteGraphics = nullptr;

namespace {

cContract<cGraphicsNeighbours> g_monoliteGraphicsNeighbours;
cGraphicsNeighbours& MonoliteGraphicsN() { return g_monoliteGraphicsNeighbours.Get(); }

// Persistence types and the driver's persistence commands.
constexpr int32_t kTypeMinimum = 0;
constexpr int32_t kTypeVariableShort = 2;
constexpr int32_t kTypeVariableMiddle = 3;
constexpr int32_t kTypeVariableLong = 4;
constexpr int32_t kTypeInfinite = 5;
constexpr int32_t kKindMinimum = 0;
constexpr int32_t kKindVariable = 1;
constexpr uint32_t kCommandMinimum = 1;
constexpr uint32_t kCommandMinimumSinglePlane = 5;
constexpr uint32_t kCommandVariableShort = 2;
constexpr uint32_t kCommandDecay = 3;
constexpr uint32_t kCommandInfinite = 4;
constexpr int32_t kVariablePeriodMs = 40;

// The decay table of variable persistence, by min(ms / 100, 9).
constexpr uint8_t kDecayRateCode[10] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
constexpr uint32_t kDecayCount[10] = {3, 3, 5, 5, 5, 7, 7, 7, 7, 7};
constexpr uint32_t kDecayRateBase = 32;
constexpr uint32_t kDecayCountFlag = 32;  // sent with a count of 5

// The group pairs of the waveform planes (A0-A5) and the infinite mode's colours (A0-A8).
constexpr uint32_t kGroupPairs[6] = {0x03F, 0x1C7, 0xE07, 0x1F8, 0xE38, 0xFC0};
constexpr uint32_t kInfiniteColours[9] = {0xE01, 0xE02, 0xE04, 0xE08, 0xE10,
                                          0xE20, 0xE40, 0xE80, 0xF00};

constexpr uint32_t kWaveformPlanes = 0xFFF;
constexpr uint32_t kMarkerPlane = 0x1000;
constexpr uint32_t kHistogramPlane = 0x2000;
constexpr uint32_t kGridPlane = 0x4000;
constexpr uint32_t kMonoliteGraphicsTextPlane = 0x8000;
constexpr uint32_t kEveryPlane = 0xFFFF;
constexpr uint32_t kGenerationBits = 7;

// At creation.
constexpr uint8_t kInitialStatus = 1;
constexpr uint8_t kInitialControlA = 8;
constexpr uint8_t kInitialControlF = 4;
constexpr uint8_t kInitialPlaneFlags = 0xF2;
constexpr uint8_t kInitialGenerationByte = 4;

// The switch line of variable persistence up to 100 ms.
constexpr int32_t kSwitchLineBase = 992;
constexpr int32_t kSwitchLineLow = 476;
constexpr int32_t kSwitchLineHigh = 989;
constexpr int32_t kSwitchLineLead = 3;
constexpr int32_t kHorizontalOffsetBase = 991;
constexpr int32_t kScanLineFirstFree = 485;
constexpr int32_t kScanLineLast = 1023;

// Fonts: cell width, height and baseline offset.
constexpr int32_t kFontWidth[2] = {7, 11};
constexpr int32_t kFontHeight[2] = {9, 13};
constexpr int32_t kFontOffset[2] = {-2, -3};

// The order is 0x249, 0x492, 0x924 and round again, so three steps visit every generation once.
uint32_t RotateGeneration(uint32_t g) {
  return g == cMonoliteGraphics::kGeneration1   ? cMonoliteGraphics::kGeneration2
         : g == cMonoliteGraphics::kGeneration2 ? cMonoliteGraphics::kGeneration0
                                                : cMonoliteGraphics::kGeneration1;
}
uint32_t RotateExtra(uint32_t e) { return e == 0x400 ? 0x800 : e == 0x800 ? 0x200 : 0x400; }

// The hit-test masks (entries 0-5, 6, 7, 8; entry 6 is skipped).
constexpr uint32_t kHitMasks[9] = {~0x03Fu, ~0x1C7u, ~0xE07u, ~0x1F8u, ~0xE38u,
                                   ~0xFC0u, 0xFFFFu, 0xFFFFu, 0x2FFFu};
// A set bit in a mask is one the entry may not contain, so an entry matches when pixel & mask is
// zero. Here an entry allows its own colour bit and the three extra planes, which may or may not
// have been cleared yet.
constexpr uint32_t kHitMasksInfinite[9] = {~0xE01u, ~0xE02u, ~0xE04u, ~0xE08u, ~0xE10u,
                                           ~0xE20u, ~0xE40u, ~0xE80u, ~0xE00u};
constexpr int32_t kHitOrder[8] = {0, 1, 2, 3, 4, 5, 7, 8};
constexpr int32_t kHistogramEntry = 9;
constexpr int32_t kHitMarker = 4;
// This value contains the pointer bit 0x10, which is why HitTest excludes kHitPointer in a
// separate test.
constexpr int32_t kHitPickFlags = 0x1B;
constexpr int32_t kHitPointer = 0x10;

}  // namespace

cGraphicsNeighbours& GraphicsNeighbours() { return MonoliteGraphicsN(); }
// Takes ownership of the object. The constructor of cMonoliteGraphics already asks its neighbours
// for the colour slots and the background, so an object meant to serve those calls has to be
// installed before that.
void InstallGraphicsNeighbours(std::unique_ptr<cGraphicsNeighbours> impl) {
  g_monoliteGraphicsNeighbours.Install(std::move(impl));
}

void cGraphicsNeighbours::BackgroundColour(uint8_t rgb[3]) {
  rgb[0] = 10;  // palette colour 20 of the factory table
  rgb[1] = 9;
  rgb[2] = 9;
}

int32_t cGraphicsNeighbours::ColourEntry(int32_t signal) {
  return signal >= 0 && signal < 4 ? signal + 1 : 0;
}

void cGraphicsNeighbours::BoardNotAnswering(const char* what) {
  ShowFatalError(what, MB_OK);
}

// ---- construction

cMonoliteGraphics::cMonoliteGraphics(uint8_t* window, uint8_t* page, bool hardware,
                                     double framePeriod)
    : io_(window, page, hardware), primitives_(*this), framePeriod_(framePeriod) {
  TraceStartupCall("cMonoliteGraphics::cMonoliteGraphics");
  io_.Write8(board::kStatus, kInitialStatus);
  io_.Write8(board::kControlA, kInitialControlA);
  io_.Write8(board::kControlF, kInitialControlF);
  WritePlaneFlags(kInitialPlaneFlags);
  MonoliteGraphicsN().ResetColourSlots();
  // Generation and acknowledged bytes start equal, so WaitGenerationAcknowledged has nothing to
  // wait for until EndFrame publishes a new generation.
  io_.SetPageByte(board::kPageGeneration, kInitialGenerationByte);
  io_.SetPageByte(board::kPageAcknowledged, kInitialGenerationByte);
  io_.SetPageByte(board::kPageBusy, 0);
  current_ = kGeneration0;
  previous_ = kGeneration1;
  type_ = kTypeMinimum;
  ComputeGenerationColours();
  // SetProtect writes the complement, so all ones here puts 0 in the register and opens all
  // sixteen planes for the clear that follows.
  SetProtect(0xFFFFFFFF);
  SetValueRegister(0);
  Blit(board::kBlitClear, 0, 0, 0, board::kRows - 1);
  Finish();
  uint8_t rgb[3];
  MonoliteGraphicsN().BackgroundColour(rgb);
  SendDisplayBackground(rgb[0], rgb[1], rgb[2]);
}

cMonoliteGraphics::~cMonoliteGraphics() {
  TraceStartupCall("cMonoliteGraphics::~cMonoliteGraphics");
  // The drawing byte holds the decay engine off while the last blit runs out.
  io_.SetPageByte(board::kPageDrawing, 1);
  io_.WaitEngineIdle();
}

// ---- board access

uint8_t cMonoliteGraphics::PlaneFlags() const { return io_.PageByte(board::kPagePlaneFlags); }

void cMonoliteGraphics::WritePlaneFlags(uint8_t flags) {
  io_.SetPageByte(board::kPagePlaneFlags, flags);
  io_.Write8(board::kPlaneFlags, flags);
}

void cMonoliteGraphics::WaitGenerationAcknowledged() {
  io_.WaitUntil(
      [this] {
        return io_.PageByte(board::kPageAcknowledged) == io_.PageByte(board::kPageGeneration);
      },
      "generation acknowledge");
}

bool cMonoliteGraphics::DecayBusy() const { return io_.PageByte(board::kPageBusy) != 0; }

// Lets the decay engine finish its pass: the drawing byte goes to 0 so that it may run, and the
// wait ends when the busy byte clears. On return the drawing byte is still 0 and protect and value
// hold the decay settings, so a caller that goes on drawing must set the byte again and reload
// both registers.
void cMonoliteGraphics::WaitDecayIdle() {
  if (!io_.Hardware()) return;
  io_.SetPageByte(board::kPageDrawing, 0);
  io_.WaitEngineIdle();
  // Written directly, because SetProtect would see the drawing byte at 0 with the engine busy and
  // call this method again without end. 0xF000 leaves the twelve waveform planes open, and the
  // value 0 makes the pass erase.
  io_.Write16(board::kProtect, 0xF000);
  io_.Write16(board::kValue, 0);
  io_.WaitUntil([this] { return !DecayBusy(); }, "decay engine busy");
}

// Claims the planes for drawing in the two longer variable types. The other types return at once,
// as they do not share the registers with the decay engine.
void cMonoliteGraphics::PersistenceSync() {
  if (type_ != kTypeVariableMiddle && type_ != kTypeVariableLong) return;
  if (DecayBusy()) WaitDecayIdle();
  io_.SetPageByte(board::kPageDrawing, 1);
}

// Before the protect word or the value register: the driver has taken the generation (up to
// 100 ms), or the decay engine is held while drawing (longer variable persistence); then the
// engine is idle.
void cMonoliteGraphics::PrepareRegisterWrite() {
  if (type_ == kTypeVariableShort) {
    WaitGenerationAcknowledged();
  } else if (type_ == kTypeVariableMiddle || type_ == kTypeVariableLong) {
    // Once the drawing byte is 1 the engine is already held, so a run of register writes pays for
    // this wait at most once.
    if (io_.PageByte(board::kPageDrawing) == 0 && DecayBusy()) {
      WaitDecayIdle();
      io_.SetPageByte(board::kPageDrawing, 1);
    }
  }
  io_.WaitEngineIdle();
}

// The argument names the planes that may change; the register takes the opposite sense, a 1 bit
// protecting its plane. SetProtect(0x8000) therefore writes 0x7FFF.
void cMonoliteGraphics::SetProtect(uint32_t value) {
  PrepareRegisterWrite();
  io_.Write16(board::kProtect, static_cast<uint16_t>(~value));
}

void cMonoliteGraphics::SetValueRegister(uint32_t value) {
  PrepareRegisterWrite();
  io_.Write16(board::kValue, static_cast<uint16_t>(value));
}

// Hands the registers back to the decay engine after drawing. Value 0 and the open waveform planes
// must be in place before the drawing byte drops to 0, since from then on the engine may use them.
// The restart bit is ORed onto the shadow so that the other control bits stay as they were. For
// the other persistence types this does nothing.
void cMonoliteGraphics::Finish() {
  if (type_ != kTypeVariableMiddle && type_ != kTypeVariableLong) return;
  if (DecayBusy()) WaitDecayIdle();
  io_.SetPageByte(board::kPageDrawing, 1);
  SetValueRegister(0);
  SetProtect(kWaveformPlanes);
  io_.SetPageByte(board::kPageDrawing, 0);
  io_.Write8(board::kEngineControl,
             static_cast<uint8_t>(io_.Shadow(board::kEngineControl) | board::kEngineRestart));
}

void cMonoliteGraphics::Blit(uint8_t code, int32_t x, int32_t width, int32_t y, int32_t length) {
  io_.WaitEngineIdle();
  io_.SetPageByte(board::kPageDrawing, 1);
  io_.Write8(board::kBlitCode, code);
  io_.Write16(board::kBlitX, static_cast<uint16_t>(x));
  io_.Write16(board::kBlitWidth, static_cast<uint16_t>(width));
  io_.Write16(board::kBlitY, static_cast<uint16_t>(y));
  // Without the clamp a length of -1 would turn into 65535 in the 16-bit register.
  io_.Write16(board::kBlitLength, static_cast<uint16_t>(std::max(length, 0)));
}

// Zeroes the planes named in value on the whole board and leaves the others untouched. Protect and
// value are loaded before the blit because the clear works through them.
void cMonoliteGraphics::ClearPlanes(uint32_t value) {
  PersistenceSync();
  SetProtect(value);
  SetValueRegister(0);
  Blit(board::kBlitClear, 0, 0, 0, board::kRows - 1);
  Finish();
}

// ---- decay clock

bool cMonoliteGraphics::DecayDue() const {
  // The flag makes the first check after SetPersistence succeed without waiting out a period. With
  // the flag down, a period of 0 means the timer is stopped and nothing falls due.
  if (decayDue_) return true;
  return decayPeriodMs_ > 0 && plat::clock::Now() - decayStartMs_ >= static_cast<uint64_t>(decayPeriodMs_);
}

void cMonoliteGraphics::RestartDecayClock() {
  decayStartMs_ = plat::clock::Now();
  decayDue_ = false;
}

// Turns the frame period from seconds into whole milliseconds. A period under 0.5 ms rounds to 0,
// which DecayDue treats as a stopped timer.
int32_t cMonoliteGraphics::ArmDecayTimer() {
  decayPeriodMs_ = static_cast<int32_t>(std::lround(framePeriod_ * 1000.0));
  return decayPeriodMs_;
}

void cMonoliteGraphics::StopDecayTimer() { decayPeriodMs_ = 0; }

// ---- colours

void cMonoliteGraphics::ComputeGenerationColours() {
  if (type_ == kTypeInfinite) {
    std::copy(std::begin(kInfiniteColours), std::end(kInfiniteColours), a_);
    return;
  }
  // In minimum persistence an entry keeps one bit in each of its two groups: with current_ 0x249,
  // entry 0 becomes 0x249 & 0x03F = 0x009. In the variable types it keeps all three bits of both
  // groups, so a fresh pixel belongs to every generation. The table therefore has to be recomputed
  // whenever type_ or current_ changes.
  for (int i = 0; i < 6; ++i) a_[i] = type_ == kTypeMinimum ? current_ & kGroupPairs[i] : kGroupPairs[i];
  for (int i = 6; i < 9; ++i) a_[i] = 0;
}

uint32_t cMonoliteGraphics::DrawValue(int32_t entry) const {
  switch (entry) {
    case 1: case 2: case 3: case 4: case 5: return a_[entry];
    case 6: case 12: return kWaveformPlanes;
    case 9: return kHistogramPlane;
    // The first four pairs together touch all four groups, so this covers every group within the
    // generations in use.
    case 10: return a_[0] | a_[1] | a_[2] | a_[3];
    case 11: return kHistogramPlane | kWaveformPlanes;
    case 14: return kMonoliteGraphicsTextPlane;
    case 15: return kGridPlane;
    default: return a_[0];  // 0, 7, 8, 13
  }
}

// Waveform entries erase all twelve waveform planes rather than just their own pair, so an erase
// removes the pixel from every generation, including the one on show.
uint32_t cMonoliteGraphics::EraseValue(int32_t entry) const {
  switch (entry) {
    case 9: return kHistogramPlane;
    case 10: return a_[0] | a_[1] | a_[2] | a_[3];
    case 11: return kHistogramPlane | kWaveformPlanes | kMonoliteGraphicsTextPlane;
    case 12: return kWaveformPlanes | kMonoliteGraphicsTextPlane;
    case 14: return kMonoliteGraphicsTextPlane;
    default: return kWaveformPlanes;
  }
}

void cMonoliteGraphics::SetColour(int32_t key, uint32_t rgb, int32_t force) {
  MonoliteGraphicsN().SetSchemeColour(key, rgb, force);
}
void cMonoliteGraphics::ApplyColourMap(int32_t type, int32_t flag) {
  MonoliteGraphicsN().ApplyPersistenceColourMap(type, flag);
}
void cMonoliteGraphics::ApplySignalColours(const void* scheme) {
  MonoliteGraphicsN().ApplySchemeSignalColours(scheme);
}

// Loads the registers for one signal and keeps in value_ the value the primitives read through
// CurrentValue. Entries above 8 use the same bits for all three; the lower ones add a brightness
// bit that depends on the mode.
void cMonoliteGraphics::SetSignalColour(int32_t signal, int32_t dim) {
  const int32_t k = MonoliteGraphicsN().ColourEntry(signal);
  const uint32_t a = DrawValue(k);
  if (k > 8) {
    value_ = a;
    SetValueRegister(a);
    SetProtect(a);
    return;
  }
  uint32_t c = a;
  if (persistenceKind_ == kTypeInfinite) {
    value_ = dim ? 0xEFF : kWaveformPlanes;
    // The brightness bit is opened in protect whether or not the signal is dim, so a dim stroke
    // writes it as 0 over an earlier bright one. For entry 1 in infinite persistence a is 0xE02:
    // bright writes 0xF02, dim writes 0xE02, and both open 0xF02.
    c = a | 0x100;
  } else if (MonoliteGraphicsN().DimPeaks()) {
    value_ = dim ? kWaveformPlanes : (kWaveformPlanes | kMonoliteGraphicsTextPlane);
    c = a | kMonoliteGraphicsTextPlane;
  } else {
    value_ = kWaveformPlanes;
  }
  SetValueRegister(dim ? a : c);
  SetProtect(c);
}

// ---- frames

void cMonoliteGraphics::BeginFrame() {
  // While the signal manager holds the display nothing is cleared or swapped, so the picture and
  // the generations stay as they are.
  if (MonoliteGraphicsN().SignalManagerHoldsDisplay()) return;
  if (persistenceKind_ == kKindMinimum) {
    // Withdraws a request left from the last frame, so that the driver does not act on it while
    // the planes are being changed.
    io_.SetPageByte(board::kPageUpdatePending, 0);
    const uint8_t inUse = PlaneFlags() & kGenerationBits;
    // If the driver still shows the previous generation, the swap is skipped and the new frame
    // goes into the same current generation, uncleared. The low three bits identify a generation:
    // 0x249 gives 1, 0x492 gives 2, 0x924 gives 4.
    if ((inUse & (previous_ & kGenerationBits)) == 0) {
      if ((inUse & (current_ & kGenerationBits)) == 0) io_.SetPageByte(board::kPageSecondFree, 1);
      // The clear has to come before the swap, because previous_ names the generation being
      // recycled only until then.
      ClearPlanes(previous_);
      // The cleared generation is drawn next; the one just drawn is shown meanwhile.
      std::swap(current_, previous_);
      ComputeGenerationColours();
    }
  } else if (persistenceKind_ == kKindVariable) {
    if (type_ == kTypeVariableShort && DecayDue()) {
      RestartDecayClock();
      WaitGenerationAcknowledged();
    }
  } else if (DecayDue()) {
    RestartDecayClock();
  }
}

int32_t cMonoliteGraphics::EndFrame() {
  // With no planes to redraw, the frame ends without publishing a generation or taking a decay
  // step.
  if (MonoliteGraphicsN().PlaneRedrawSetEmpty()) return 0;
  switch (type_) {
    case kTypeMinimum:
      // The driver shows the generation named in the generation byte.
      io_.SetPageByte(board::kPageGeneration, static_cast<uint8_t>(current_ & kGenerationBits));
      io_.SetPageByte(board::kPageUpdatePending, 1);
      break;
    case kTypeVariableShort: {
      if (!DecayDue()) break;
      // Each due step picks the next generation to be zeroed. A pixel of entry 0 drawn as 0x03F
      // and not drawn again goes to 0x036, 0x024 and 0 as 0x249, 0x492 and 0x924 take their turn.
      third_ = RotateGeneration(third_);
      io_.SetPageByte(board::kPageGeneration, static_cast<uint8_t>(third_ & kGenerationBits));
      io_.WaitEngineIdle();
      // Written directly, because SetProtect would wait here for the driver to acknowledge the
      // generation published just above. Later drawing does go through that wait, so it cannot
      // overwrite these two registers too early.
      io_.Write16(board::kProtect, static_cast<uint16_t>(~third_));
      io_.Write16(board::kValue, 0);
      const int32_t s = io_.Read16(board::kScanLine);
      const int32_t top = waveArea_.top, bottom = waveArea_.bottom;
      // Picks a scan line for the switch that lies outside the wave area. With top 20 and bottom
      // 400: a scan at 200 is inside, so the line is 401; at 450 it is 453, three lines ahead; at
      // 600 it is 992 - 20 = 972; at 980, past 969, it is 983.
      int32_t line = bottom + 1;
      if (s < top || s > bottom)
        line = (s <= kSwitchLineLow - top || s > kSwitchLineHigh - top) ? s + kSwitchLineLead
                                                                          : kSwitchLineBase - top;
      io_.Write16(board::kControlE, static_cast<uint16_t>(line));
      io_.Write8(board::kEngineControl,
                 static_cast<uint8_t>(io_.Shadow(board::kEngineControl) | board::kEngineSwitchLine));
      RestartDecayClock();
      break;
    }
    case kTypeVariableMiddle:
    case kTypeVariableLong:
      io_.SetPageByte(board::kPageDecayRate, static_cast<uint8_t>(kDecayRateBase << rateCode_));
      Finish();
      break;
    case kTypeInfinite:
      if (!DecayDue()) break;
      Finish();
      // One of the three extra planes is cleared per due period. A pixel drawn once as 0xE01 goes
      // to 0xC01, 0x801 and 0x001 when extra_ starts at 0x200, so its age shows in the extra bits
      // while the colour bit stays.
      ClearPlanes(extra_);
      extra_ = RotateExtra(extra_);
      RestartDecayClock();
      break;
    default:
      break;
  }
  return 0;
}

// Returns the current generation's number (1, 2 or 4) in minimum persistence, and the persistence
// kind at once, without waiting, in the others.
int32_t cMonoliteGraphics::EndCycle() {
  if (persistenceKind_ != kKindMinimum) return persistenceKind_;
  io_.WaitUntil([this] { return io_.PageByte(board::kPageUpdatePending) == 0; }, "update pending");
  // The request has been taken but the current generation is not yet among those in use, so it is
  // raised again.
  if ((PlaneFlags() & current_ & kGenerationBits) == 0) io_.SetPageByte(board::kPageUpdatePending, 1);
  return static_cast<int32_t>(current_ & kGenerationBits);
}

// Clears all three extra planes. Three rotations bring extra_ back to its starting plane, so the
// decay order continues undisturbed.
int32_t cMonoliteGraphics::ClearExtraPlanes() {
  ClearPlanes(extra_);
  for (int i = 0; i < 2; ++i) {
    extra_ = RotateExtra(extra_);
    ClearPlanes(extra_);
  }
  extra_ = RotateExtra(extra_);
  return 0;
}

// Returns the plane it has just cleared, not the one that is next in turn.
int32_t cMonoliteGraphics::AdvanceExtraPlane() {
  const uint32_t cleared = extra_;
  ClearPlanes(extra_);
  extra_ = RotateExtra(extra_);
  return static_cast<int32_t>(cleared);
}

// Chooses a generation to draw into from those the driver has in use, redraws into it and then
// shows it. The plane flags are written only after the clear and the redraw, so the old picture
// stays up until that point.
void cMonoliteGraphics::ReassignGenerations(int32_t noRedraw) {
  io_.SetPageByte(board::kPageUpdatePending, 0);
  io_.SetPageByte(board::kPageSecondFree, 0);
  const uint8_t flags = PlaneFlags();
  const uint8_t inUse = flags & kGenerationBits;
  struct sChoice {
    uint32_t current, third, previous;
  };
  constexpr sChoice k0{kGeneration0, kGeneration2, kGeneration1};
  constexpr sChoice k1{kGeneration1, kGeneration0, kGeneration2};
  constexpr sChoice k2{kGeneration2, kGeneration1, kGeneration0};
  // The current generation becomes one that is not in use: bits 1 and 4 in use keep k1 (number 2),
  // bits 2 and 4 give k0 (number 1), bits 1 and 2 give k2 (number 4). With only 2 in use it is k2,
  // and with 4 or none it is k0. If all three are in use, k2 is taken and is cleared while on
  // show.
  sChoice c = k1;
  if (std::popcount(inUse) >= 2) {
    if (!(inUse & 1) && (inUse & 2))
      c = k0;
    else if ((inUse & 1) && (inUse & 2))
      c = k2;
  } else if (!(inUse & 1)) {
    c = (inUse & 2) ? k2 : k0;
  }
  current_ = c.current;
  third_ = c.third;
  previous_ = c.previous;
  ClearPlanes(current_);
  ComputeGenerationColours();
  MonoliteGraphicsN().RedrawAllSignals(noRedraw == 0);
  WritePlaneFlags(static_cast<uint8_t>((flags & 0xF0) | (current_ & kGenerationBits)));
  MonoliteGraphicsN().ApplyPersistenceColourMap(type_, static_cast<int32_t>(previous_));
  Finish();
  MonoliteGraphicsN().ApplyPersistenceColourMap(type_, static_cast<int32_t>(third_));
  Finish();
}

// Waits until the scan lies between 485 and 1023 - top, and returns the line seen. The range holds
// a line only while top is at most 538.
int32_t cMonoliteGraphics::WaitForScanLine() {
  int32_t line = 0;
  const int32_t last = kScanLineLast - waveArea_.top;
  io_.WaitUntil(
      [&] {
        line = io_.Read16(board::kScanLine);
        return line >= kScanLineFirstFree && line <= last;
      },
      "scan line");
  return line;
}

// Sets the timing, colours and driver command for a kind: 0 minimum, 1 variable, and otherwise the
// kind itself becomes the type. The driver is told on every call, so a new time within the same
// type takes effect, but the planes are cleared and the colours reloaded only when the type
// changes or force is set.
void cMonoliteGraphics::SetPersistence(int32_t kind, int32_t milliseconds, int32_t force) {
  persistenceKind_ = kind;
  if (kind == kKindVariable) {
    type_ = milliseconds <= 100 ? kTypeVariableShort
            : milliseconds <= 400 ? kTypeVariableMiddle
                                  : kTypeVariableLong;
    RestartDecayClock();
    decayPeriodMs_ = kVariablePeriodMs;
    decayDue_ = true;
    ComputeGenerationColours();
    if (type_ == kTypeVariableShort) {
      // Both bytes match third_, which is set to 0x924 below, so the first register write does not
      // wait for an acknowledgement.
      io_.SetPageByte(board::kPageGeneration, kInitialGenerationByte);
      io_.SetPageByte(board::kPageAcknowledged, kInitialGenerationByte);
      SendDisplayPersistence(kCommandVariableShort);
    } else {
      const size_t row = static_cast<size_t>(std::clamp(milliseconds / 100, 0, 9));
      rateCode_ = kDecayRateCode[row];
      const uint32_t rate = kDecayRateBase << rateCode_;
      io_.SetPageByte(board::kPageDecayRate, static_cast<uint8_t>(rate));
      // Worked example for 250 ms and a frame period of 0.02 s: row 2 gives rate 32 and count 5,
      // so step is 160 * 0.02 / 0.25 = 12.8. It is sent as 16.16 fixed point, 838860, together
      // with rate code 0 and the flag 32 that goes with a count of 5.
      double step = static_cast<double>(rate * kDecayCount[row]);
      if (milliseconds > 0) step = step * framePeriod_ / (milliseconds * 0.001);
      PersistenceSync();
      const uint32_t words[4] = {kCommandDecay, static_cast<uint32_t>(step * 65536.0), rateCode_,
                                 kDecayCount[row] == 5 ? kDecayCountFlag : 0};
      SendDisplayDecay(words);
    }
    third_ = kGeneration2;
    WritePlaneFlags(static_cast<uint8_t>(PlaneFlags() | kGenerationBits));
  } else if (kind == kKindMinimum) {
    type_ = kTypeMinimum;
    current_ = kGeneration0;
    previous_ = kGeneration1;
    // Marks generation 0 as the one on show, so the next BeginFrame finds generation 1 free,
    // clears it and draws there.
    WritePlaneFlags(static_cast<uint8_t>((PlaneFlags() & 0xF0) | 1));
    io_.SetPageByte(board::kPageUpdatePending, 0);
    ComputeGenerationColours();
    SendDisplayPersistence(MonoliteGraphicsN().SingleMinPersistPlane() ? kCommandMinimumSinglePlane
                                                                       : kCommandMinimum);
  } else {
    type_ = kind;
    SendDisplayPersistence(kCommandInfinite);
    ArmDecayTimer();
    RestartDecayClock();
    decayDue_ = true;
    extra_ = kExtraPlane0;
    WritePlaneFlags(static_cast<uint8_t>((PlaneFlags() & 0xF0) | kGenerationBits));
    ComputeGenerationColours();
  }
  // appliedType_ starts at -1, so the first call goes on to the clear for any of the listed types.
  if (type_ == appliedType_ && force == 0) return;
  PersistenceSync();
  ClearPlanes(kHistogramPlane | kWaveformPlanes);
  MonoliteGraphicsN().ReloadColourSlots();
  MonoliteGraphicsN().ApplyPersistenceColourMap(type_, 1);
  Finish();
  appliedType_ = type_;
}

void cMonoliteGraphics::RedrawStopped(int32_t skipAnalysis) {
  if (skipAnalysis != 0) {
    MonoliteGraphicsN().RedrawAllSignals(false);
    return;
  }
  // A look taken while a record was being drawn (its erase clears every generation, the one on
  // show too) holds a part of the record or none: the whole picture is drawn again, and the
  // mirror looks only once the board shows it.
  BeginFrame();
  MonoliteGraphicsN().RedrawAllSignals(true);
  EndFrame();
  // The wait for the driver takes place in minimum persistence only; for the other kinds this call
  // returns at once.
  EndCycle();
  if (g_pDisplayMirror) g_pDisplayMirror->RequestRedrawAfterDrawing();
}

void cMonoliteGraphics::CaptureBitmap(void* /*target*/, int32_t /*a*/, int32_t /*b*/) {
  // The screen capture reads the frame buffer through cDisplayFrameBuffer itself.
}

// ---- planes

cBaseDrawPrimitives& cMonoliteGraphics::GetPrimitives(int32_t kind, int32_t signal,
                                                      int32_t /*reserved*/) {
  SelectPlane(kind);
  // The colour is loaded on every call, even when the plane kind is unchanged, because the signal
  // may be a different one.
  if (kind == kPlaneAnalog || kind == kPlaneMemory || kind == kPlaneDigital)
    SetSignalColour(signal, 0);
  // There is one primitives object, rebound on each call, so a reference from an earlier call now
  // draws for the new signal.
  primitives_.Bind(signal);
  return primitives_;
}

void cMonoliteGraphics::SelectPlane(int32_t kind) {
  // Selecting the same kind again leaves the registers alone. For the signal kinds the registers
  // are not loaded here at all, so SetSignalColour has to follow, as in GetPrimitives.
  if (kind == kind_) return;
  PersistenceSync();
  kind_ = kind;
  uint32_t v = 0;
  switch (kind) {
    case kPlaneMarker: v = kMarkerPlane; break;
    case kPlaneText: v = kMonoliteGraphicsTextPlane; break;
    case kPlaneHistogram: v = kHistogramPlane; break;
    case kPlaneDatabase: v = 7; break;
    case kPlaneGrid: v = kGridPlane; break;
    case kPlaneNone: Finish(); return;
    default: return;  // the colour comes with the signal
  }
  SetProtect(v);
  SetValueRegister(v);
  value_ = v;
}

void cMonoliteGraphics::ClearWith(uint32_t planes) {
  SetProtect(planes);
  SetValueRegister(planes);
  value_ = planes;
  PersistenceSync();
  SetValueRegister(0);
  Blit(board::kBlitClear, 0, 0, 0, board::kRows - 1);
  Finish();
}

// Covers the grid and text planes; waveforms, markers and the histogram are left alone.
void cMonoliteGraphics::ClearAllPlanes() { ClearWith(kGridPlane | kMonoliteGraphicsTextPlane); }
void cMonoliteGraphics::ClearWaveformPlanes() {
  ClearWith(kWaveformPlanes | kMonoliteGraphicsTextPlane);
}
void cMonoliteGraphics::ClearWaveformAndHistogramPlanes() {
  ClearWith(kHistogramPlane | kWaveformPlanes | kMonoliteGraphicsTextPlane);
}

// Returns 0 for nothing, 1 for a marker and 2 for a signal. Found signals are added to the set
// without emptying it first, and the set may be null when only the answer is wanted.
int32_t cMonoliteGraphics::HitTest(int32_t x, int32_t y, int32_t flags, sSignalSet* signals) {
  if (!board::OnBoard(x, y)) return 0;
  const uint32_t pixel = io_.Read32(board::PixelOffset(x, y)) & kEveryPlane;
  if ((pixel & kMarkerPlane) && (flags & kHitMarker)) return 1;
  const uint32_t considered = type_ >= kTypeMinimum && type_ <= kTypeInfinite ? kHistogramPlane | kWaveformPlanes : 0;
  const uint32_t bits = pixel & considered;
  if (bits == 0) return 0;
  cGraphicsNeighbours& n = MonoliteGraphicsN();
  // A pixel of the histogram alone, while the histogram shows without its sources, is no signal
  // for a pick.
  if ((flags & kHitPickFlags) && !(flags & kHitPointer) && (bits & kHistogramPlane) &&
      !(bits & kWaveformPlanes) && n.HistogramInHistogramMode() && !n.HistogramSourceGroupDisplayed())
    return 0;
  const uint32_t* masks = type_ == kTypeInfinite ? kHitMasksInfinite : kHitMasks;
  sSignalSet found;
  bool have = false;
  if (n.ColourGradeDisplay()) {
    uint32_t groups = 0;
    for (int32_t entry : kHitOrder) groups |= ~masks[entry] & considered;
    if (bits & groups) {
      // The neighbour gets the whole pixel word, not just the considered bits. A negative id means
      // no signal was graded there, and the search falls back to the histogram's signals.
      const int32_t id = n.ColourGradeSignal(pixel);
      if (id >= 0) {
        if (signals) signals->Add(id);
        return 2;
      }
    }
    found = n.SignalsOfEntry(kHistogramEntry);
    have = true;
  }
  // The first entry that accounts for all the bits wins. 0x009 fits entry 0, since it lies within
  // 0x03F. A pixel with bits in three groups, such as 0x049, fits no pair and is treated below as
  // several overlaid traces.
  for (int32_t entry : kHitOrder) {
    if (have) break;
    if ((bits & masks[entry]) == 0) {
      found = n.SignalsOfEntry(entry);
      have = true;
    }
  }
  if (!have) {
    if (bits & kWaveformPlanes) {
      // It cannot be told which traces overlap here, so every entry's signals become candidates;
      // the checks below drop those that cannot be or are not displayed.
      for (int32_t entry : kHitOrder) found.UnionWith(n.SignalsOfEntry(entry));
    } else {
      found = n.SignalsOfEntry(kHistogramEntry);
    }
  }
  found.IntersectWith(n.DisplayableSignals());
  bool any = false;
  sSignalSetIter it(found);
  for (int32_t id = 0; it.Next(id);) {
    if (!n.IsSignalDisplayed(id)) continue;
    if (signals) signals->Add(id);
    any = true;
  }
  return any ? 2 : 0;
}

// ---- fonts and area

int32_t cMonoliteGraphics::ChooseFont(int32_t width, int32_t height) {
  // -1 means the dimension does not matter. Width must exceed the cell while height may equal it:
  // 12 by 13 gives font 1, 11 by 13 gives font 0, and 7 by 20 gives -1 because no font fits.
  const bool anyWidth = width == -1, anyHeight = height == -1;
  if ((anyWidth || width > kFontWidth[1]) && (anyHeight || height >= kFontHeight[1])) return 1;
  if ((anyWidth || width > kFontWidth[0]) && (anyHeight || height >= kFontHeight[0])) return 0;
  return -1;
}

// In these three methods any number other than 1, including the -1 from ChooseFont, gets the
// metrics of font 0.
int32_t cMonoliteGraphics::FontWidth(int32_t font) { return font == 1 ? kFontWidth[1] : kFontWidth[0]; }
int32_t cMonoliteGraphics::FontHeight(int32_t font) { return font == 1 ? kFontHeight[1] : kFontHeight[0]; }
int32_t cMonoliteGraphics::FontOffset(int32_t font) { return font == 1 ? kFontOffset[1] : kFontOffset[0]; }

void cMonoliteGraphics::SetWaveArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TraceStartupCall("cMonoliteGraphics::SetWaveArea");
  waveArea_ = RECT{left, top, right, bottom};
  SendDisplayArea(bottom - top, right - left);
  if (g_pDisplayMirror) g_pDisplayMirror->SetRect(left, top, right, bottom);
  const uint16_t vertical = static_cast<uint16_t>(kSwitchLineBase - top);
  const uint16_t horizontal = static_cast<uint16_t>(kHorizontalOffsetBase - left);
  io_.Write16(board::kScanLine, vertical);
  io_.Write16(board::kHorizontalOffset, horizontal);
  // Both offsets must be written first, since the phase uses the vertical one through its shadow.
  // For left 30 and top 21 they are 961 and 971: bit 3 of 961 is 0 and bit 0 of 971 is 1, giving
  // 8, and 961 & 7 adds 1. Phase 9 goes into the upper four flag bits, and the generation bits
  // below are kept.
  const uint32_t phase =
      ((((horizontal >> 3) & 1u) ^ (io_.Shadow(board::kScanLine) & 1u)) << 3) | (horizontal & 7u);
  WritePlaneFlags(static_cast<uint8_t>((PlaneFlags() & 0x0F) | (phase << 4)));
}

uint16_t cMonoliteGraphics::DisplayMask() {
  cGraphicsNeighbours& n = MonoliteGraphicsN();
  if (n.PersistenceSetting() != 0 || !n.NormalDisplayMode()) return 0xFFFF;
  // Indexed by the generations in use; 0xF000 keeps marker, histogram, grid and text in each mask.
  // When two are in use one is chosen, for instance 0x492 for index 3, and with none or all three
  // the waveform planes are left out.
  static constexpr uint16_t kMasks[8] = {0xF000, 0xF249, 0xF492, 0xF492,
                                         0xF924, 0xF249, 0xF924, 0xF000};
  return kMasks[PlaneFlags() & kGenerationBits];
}

