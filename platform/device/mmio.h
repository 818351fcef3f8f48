// The register access hook. Every load and store that the instrument's register templates make
// goes through plat::mmio::Load and plat::mmio::Store. Inside a simulated register window the
// access goes to that window's model, which gives status registers, ports and NVRAM cells their
// side effects; anywhere else it is a plain memory access. So the instrument's code paths are the
// same with real boards, simulated boards, and the ordinary memory it uses without a board.
//
// Windows are few and registered at board bring-up. The hot path costs two relaxed loads and two
// compares against the span that covers every window; only an access inside that span looks the
// window up.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace plat::mmio {

// The behaviour of a simulated register window. Offsets are byte offsets from the window's base;
// an access always lies wholly inside the window. Called on the accessing thread, possibly on
// several threads at once: a model that keeps state guards it itself.
class RegisterModel {
 public:
  virtual ~RegisterModel() = default;
  virtual uint8_t Read8(uint32_t offset) = 0;
  virtual uint16_t Read16(uint32_t offset) = 0;
  virtual uint32_t Read32(uint32_t offset) = 0;
  virtual void Write8(uint32_t offset, uint8_t value) = 0;
  virtual void Write16(uint32_t offset, uint16_t value) = 0;
  virtual void Write32(uint32_t offset, uint32_t value) = 0;
  // A span of `count` consecutive words from `offset` on, read in order as `count` Read32 would
  // (what this default does); a model may serve it in one step.
  virtual void ReadWords32(uint32_t offset, uint32_t* out, size_t count);
  // `blocks` spans of `count` words, each `stride` bytes after the one before, into out one after
  // the other; by default one ReadWords32 each.
  virtual void ReadWordBlocks32(uint32_t offset, uint32_t* out, size_t count, size_t blocks,
                                uint32_t stride);
  // `value` into `count` words `stride` bytes apart from `offset` on, in order, as `count` Write32
  // would (what this default does); a model may serve it in one step.
  virtual void FillWords32(uint32_t offset, uint32_t value, size_t count, uint32_t stride);
};

// Registers [base, base + size) as a simulated register window served by `model`. Returns the
// window's id, or 0 when refused: null base or model, size 0 or above 4 GiB, or an overlap with
// a window already registered. Register the window before its address is handed out.
uint32_t AddWindow(volatile void* base, size_t size, std::shared_ptr<RegisterModel> model);

// Removes a window; accesses to its addresses are plain memory accesses again. An access already
// inside the model finishes (the model lives until it returns; each thread looks windows up in a
// copy of its own and lets go of a removed model at its next access). False for an unknown id.
bool RemoveWindow(uint32_t id);

// Spans of 32-bit registers: the same accesses as `count` Loads or Stores in order, with one
// window lookup for the span. A span inside one window goes to its model as one request (which
// may take its lock once for the span); a span that meets a window otherwise is served word by
// word. `stride` is in words.
void LoadWords(const volatile uint32_t* p, uint32_t* out, size_t count);
// `blocks` spans of `count` words, `stride` words apart, into out one after the other.
void LoadWordBlocks(const volatile uint32_t* p, uint32_t* out, size_t count, size_t blocks,
                    size_t stride);
void FillWords(volatile uint32_t* p, uint32_t value, size_t count, size_t stride);

namespace detail {
// The span [g_low, g_high) that covers every registered window (empty: g_low > g_high). Both
// bounds only widen while windows are added, so a reader that sees one bound updated and not the
// other still covers every window registered before.
extern std::atomic<uintptr_t> g_low;
extern std::atomic<uintptr_t> g_high;
// True when `address` lies in a window and the access was served (`width` bytes: 1, 2 or 4).
// An access that starts in a window and runs past its end reaches no register: it reads all ones
// and writes nothing.
bool WindowLoad(uintptr_t address, unsigned width, uint32_t& value);
bool WindowStore(uintptr_t address, unsigned width, uint32_t value);

template <class T>
constexpr bool kRegisterType = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                               (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

inline bool MayBeWindow(uintptr_t a) {
  return a >= g_low.load(std::memory_order_relaxed) && a < g_high.load(std::memory_order_relaxed);
}
}  // namespace detail

template <class T>
inline T Load(const volatile T* p) {
  static_assert(detail::kRegisterType<T>, "registers are 8, 16 or 32 bits wide");
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (detail::MayBeWindow(a)) [[unlikely]] {
    uint32_t v;
    if (detail::WindowLoad(a, sizeof(T), v)) return static_cast<T>(v);
  }
  return *p;
}

template <class T>
inline void Store(volatile T* p, std::type_identity_t<T> value) {
  static_assert(detail::kRegisterType<T>, "registers are 8, 16 or 32 bits wide");
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (detail::MayBeWindow(a)) [[unlikely]] {
    using U = std::make_unsigned_t<T>;
    if (detail::WindowStore(a, sizeof(T), static_cast<U>(value))) return;
  }
  *p = value;
}

}  // namespace plat::mmio
