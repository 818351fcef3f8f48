#include "platform/device/mmio.h"

#include "platform/device/mmio_stamps.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace plat::mmio {
namespace detail {
std::atomic<uintptr_t> g_low{std::numeric_limits<uintptr_t>::max()};
std::atomic<uintptr_t> g_high{0};
}  // namespace detail

namespace {

struct Window {
  uint32_t id;
  uintptr_t base;
  uintptr_t end;
  std::shared_ptr<RegisterModel> model;
};

struct WindowTable {
  std::shared_mutex lock;
  std::vector<Window> windows;  // few; sorted by base
  uint32_t nextId = 1;
  // Counts the changes of `windows`; a thread's own copy of the table is good while it matches.
  std::atomic<uint64_t> generation{1};
};

// Never destroyed: register accesses may still come from threads ending during shutdown.
WindowTable& TheWindows() {
  static WindowTable* t = new WindowTable;
  return *t;
}

// The bounds after a removal; lock held. Narrowing keeps every remaining window covered whatever
// mix of old and new bounds a reader sees.
void NarrowBounds(const WindowTable& t) {
  uintptr_t low = std::numeric_limits<uintptr_t>::max();
  uintptr_t high = 0;
  for (const Window& w : t.windows) {
    low = std::min(low, w.base);
    high = std::max(high, w.end);
  }
  detail::g_low.store(low, std::memory_order_relaxed);
  detail::g_high.store(high, std::memory_order_relaxed);
}

// Each thread looks windows up in a copy of the table of its own, taken again when the table
// changed, so that an access shares no lock or count with other threads. The copy holds the
// models: a model stays alive while the thread may be inside it. A copy replaced during an access
// (a model that itself reaches another window) is kept until the thread is inside no model.
struct ThreadWindows {
  uint64_t generation = 0;
  std::vector<Window> windows;
  std::vector<std::vector<Window>> retired;
  int32_t depth = 0;  // accesses of this thread inside a model
};
thread_local ThreadWindows* t_windows = nullptr;
thread_local bool t_windowsGone = false;  // the thread is ending: its copy is gone
struct ThreadWindowsOwner {
  ~ThreadWindowsOwner() {
    delete t_windows;
    t_windows = nullptr;
    t_windowsGone = true;
  }
};
thread_local ThreadWindowsOwner t_windowsOwner;

// This thread's copy, up to date; null while the thread ends (the shared table is used then).
ThreadWindows* OwnWindows(WindowTable& t) {
  if (t_windowsGone) return nullptr;
  if (t_windows == nullptr) {
    (void)&t_windowsOwner;  // made with the copy, so that the copy goes with the thread
    t_windows = new ThreadWindows;
  }
  ThreadWindows& own = *t_windows;
  if (own.generation == t.generation.load(std::memory_order_acquire)) return &own;
  std::shared_lock g(t.lock);
  if (own.depth > 0)
    own.retired.push_back(std::move(own.windows));
  else
    own.retired.clear();
  own.windows = t.windows;
  own.generation = t.generation.load(std::memory_order_relaxed);
  return &own;
}

// The window an access of `width` bytes at `a` falls in. found=false: no window there; model null:
// the access starts in a window and runs past its end. The model stays alive until the hit goes
// (held by the thread's copy, or by the hit itself while the thread ends), so it can be called
// after the lookup (a model may itself take its time, or touch other windows).
class Hit {
 public:
  bool found = false;
  RegisterModel* model = nullptr;
  uint32_t offset = 0;

  Hit() = default;
  Hit(const Hit&) = delete;
  Hit& operator=(const Hit&) = delete;
  ~Hit() {
    if (inside_) --t_windows->depth;
  }
  void Take(const Window& w, uintptr_t a, size_t width, bool own) {
    found = true;
    if (width > w.end - a) return;
    model = w.model.get();
    offset = static_cast<uint32_t>(a - w.base);
    if (!own) {
      keep_ = w.model;
    } else {
      inside_ = true;
      ++t_windows->depth;
    }
  }

 private:
  std::shared_ptr<RegisterModel> keep_;
  bool inside_ = false;
};

void Find(uintptr_t a, size_t width, Hit& h) {
  WindowTable& t = TheWindows();
  if (ThreadWindows* own = OwnWindows(t)) {
    for (const Window& w : own->windows) {
      if (a < w.base || a >= w.end) continue;
      h.Take(w, a, width, true);
      return;
    }
    return;
  }
  std::shared_lock g(t.lock);
  for (const Window& w : t.windows) {
    if (a < w.base || a >= w.end) continue;
    h.Take(w, a, width, false);
    return;
  }
}

}  // namespace

uint32_t AddWindow(volatile void* base, size_t size, std::shared_ptr<RegisterModel> model) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(base);
  if (b == 0 || !model || size == 0 || size > (uint64_t{1} << 32) ||
      size > std::numeric_limits<uintptr_t>::max() - b) {
    return 0;
  }
  const uintptr_t e = b + size;
  WindowTable& t = TheWindows();
  std::unique_lock g(t.lock);
  for (const Window& w : t.windows) {
    if (b < w.end && w.base < e) return 0;
  }
  const uint32_t id = t.nextId++;
  t.windows.push_back(Window{id, b, e, std::move(model)});
  std::sort(t.windows.begin(), t.windows.end(),
            [](const Window& x, const Window& y) { return x.base < y.base; });
  // Widen only: a reader mixing old and new bounds still covers the windows it covered before.
  if (b < detail::g_low.load(std::memory_order_relaxed)) {
    detail::g_low.store(b, std::memory_order_relaxed);
  }
  if (e > detail::g_high.load(std::memory_order_relaxed)) {
    detail::g_high.store(e, std::memory_order_relaxed);
  }
  t.generation.fetch_add(1, std::memory_order_release);
  return id;
}

bool RemoveWindow(uint32_t id) {
  std::shared_ptr<RegisterModel> gone;  // released outside the lock
  WindowTable& t = TheWindows();
  std::unique_lock g(t.lock);
  auto it = std::find_if(t.windows.begin(), t.windows.end(),
                         [id](const Window& w) { return w.id == id; });
  if (it == t.windows.end()) return false;
  gone = std::move(it->model);
  t.windows.erase(it);
  NarrowBounds(t);
  t.generation.fetch_add(1, std::memory_order_release);
  return true;
}

namespace {
// Whether the bytes [a, a + bytes) may meet a window.
bool SpanMayMeetWindow(uintptr_t a, size_t bytes) {
  return a < detail::g_high.load(std::memory_order_relaxed) &&
         a + bytes > detail::g_low.load(std::memory_order_relaxed);
}
}  // namespace

void RegisterModel::ReadWords32(uint32_t offset, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = Read32(offset + static_cast<uint32_t>(4 * i));
}

void RegisterModel::ReadWordBlocks32(uint32_t offset, uint32_t* out, size_t count, size_t blocks,
                                     uint32_t stride) {
  for (size_t b = 0; b < blocks; ++b)
    ReadWords32(offset + static_cast<uint32_t>(b * stride), out + b * count, count);
}

void RegisterModel::FillWords32(uint32_t offset, uint32_t value, size_t count, uint32_t stride) {
  for (size_t i = 0; i < count; ++i) Write32(offset + static_cast<uint32_t>(i * stride), value);
}

bool LoadBlockStamps(const volatile uint32_t* p, size_t count, size_t blocks, size_t stride,
                     uint64_t* stamps) {
  if (count == 0 || blocks == 0) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const size_t span = 4 * ((blocks - 1) * stride + count);
  if (!SpanMayMeetWindow(a, span)) return false;
  Hit h;
  Find(a, span, h);
  auto* stamped = dynamic_cast<StampedModel*>(h.model);
  return stamped && stride <= UINT32_MAX / 4 &&
         stamped->BlockStamps(h.offset, count, blocks, static_cast<uint32_t>(4 * stride), stamps);
}

void LoadWords(const volatile uint32_t* p, uint32_t* out, size_t count) {
  if (count == 0) return;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (SpanMayMeetWindow(a, 4 * count)) [[unlikely]] {
    Hit h;
    Find(a, 4 * count, h);
    if (h.model) return h.model->ReadWords32(h.offset, out, count);
    for (size_t i = 0; i < count; ++i) out[i] = Load(p + i);
    return;
  }
  for (size_t i = 0; i < count; ++i) out[i] = p[i];
}

void LoadWordBlocks(const volatile uint32_t* p, uint32_t* out, size_t count, size_t blocks,
                    size_t stride) {
  if (count == 0 || blocks == 0) return;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const size_t span = 4 * ((blocks - 1) * stride + count);
  if (SpanMayMeetWindow(a, span)) [[unlikely]] {
    Hit h;
    Find(a, span, h);
    if (h.model && stride <= UINT32_MAX / 4)
      return h.model->ReadWordBlocks32(h.offset, out, count, blocks,
                                       static_cast<uint32_t>(4 * stride));
  }
  for (size_t b = 0; b < blocks; ++b) LoadWords(p + b * stride, out + b * count, count);
}

void FillWords(volatile uint32_t* p, uint32_t value, size_t count, size_t stride) {
  if (count == 0) return;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const size_t span = 4 * ((count - 1) * stride + 1);
  if (SpanMayMeetWindow(a, span)) [[unlikely]] {
    Hit h;
    Find(a, span, h);
    if (h.model && stride <= UINT32_MAX / 4)
      return h.model->FillWords32(h.offset, value, count, static_cast<uint32_t>(4 * stride));
    for (size_t i = 0; i < count; ++i) Store(p + i * stride, value);
    return;
  }
  for (size_t i = 0; i < count; ++i) p[i * stride] = value;
}

namespace detail {

bool WindowLoad(uintptr_t address, unsigned width, uint32_t& value) {
  Hit h;
  Find(address, width, h);
  if (!h.found) return false;
  if (!h.model) {
    value = 0xFFFFFFFFu >> (32 - 8 * width);
    return true;
  }
  switch (width) {
    case 1: value = h.model->Read8(h.offset); break;
    case 2: value = h.model->Read16(h.offset); break;
    default: value = h.model->Read32(h.offset); break;
  }
  return true;
}

bool WindowStore(uintptr_t address, unsigned width, uint32_t value) {
  Hit h;
  Find(address, width, h);
  if (!h.found) return false;
  if (!h.model) return true;
  switch (width) {
    case 1: h.model->Write8(h.offset, static_cast<uint8_t>(value)); break;
    case 2: h.model->Write16(h.offset, static_cast<uint16_t>(value)); break;
    default: h.model->Write32(h.offset, value); break;
  }
  return true;
}

}  // namespace detail
}  // namespace plat::mmio
