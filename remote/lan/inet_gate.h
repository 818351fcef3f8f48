// The gates of a handle's buffers. The per-character stream operations (getChar, ungetChar,
// putChar of a data byte, a getBlock the current input chunk can serve) run without the handle
// lock while their buffer's gate is open: they pass the gate, check that the handle's state asks
// for nothing, serve the byte from the buffer and leave.
//
// Rules that make this safe:
// - only the owner of the buffer's operation slot opens the gate, with the handle lock held, at
//   the end of an operation that left the buffer in order;
// - whoever else changes the buffer (a discard, a reset, any operation taking the slot, a flush
//   from the reader) closes the gate first, with the handle lock held; the close waits for a
//   character operation inside the gate to leave, so after it none is running or can start;
// - every action that changes how characters are served (device clear, end-of-file, abort,
//   disconnect, close, reset) sets its state flag first; the fast path reads the state after
//   passing the gate and leaves for the full operation when a flag is set.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

enum : uint32_t { GATE_CLOSED = 0, GATE_OPEN = 1, GATE_BUSY = 2 };

// Passes an open gate; false when it is closed or another thread is inside.
inline bool inetGatePass(std::atomic<uint32_t>& gate) {
  uint32_t open = GATE_OPEN;
  return gate.compare_exchange_strong(open, GATE_BUSY, std::memory_order_acquire,
                                      std::memory_order_relaxed);
}

inline void inetGateLeave(std::atomic<uint32_t>& gate) {
  gate.store(GATE_OPEN, std::memory_order_release);
}

// Handle lock held, by the owner of the buffer's slot.
inline void inetGateOpen(std::atomic<uint32_t>& gate) {
  gate.store(GATE_OPEN, std::memory_order_release);
}

// Handle lock held. Waits out a character operation inside the gate (it never blocks there).
inline void inetGateClose(std::atomic<uint32_t>& gate) {
  for (;;) {
    uint32_t seen = GATE_OPEN;
    if (gate.compare_exchange_weak(seen, GATE_CLOSED, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      return;
    }
    if (seen == GATE_CLOSED) return;
    if (seen == GATE_BUSY) std::this_thread::yield();
  }
}
