// Zeroed memory that costs nothing until it is touched: large blocks are anonymous mappings, whose
// pages the kernel commits (zeroed) on first use, so a buffer that is never written stays out of
// the resident set and a start does not spend its time clearing it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace plat {

// Gives the block back the way it was taken (its size decides which way that was).
struct ZeroedFree {
  size_t bytes = 0;
  void operator()(uint8_t* p) const;
};

using ZeroedBytes = std::unique_ptr<uint8_t[], ZeroedFree>;

// `bytes` zeroed bytes, aligned to at least 16; null when the memory cannot be had (or bytes is 0).
ZeroedBytes AllocateZeroed(size_t bytes);

// A fixed number of plain elements (whose zero bytes are their zero value) in such memory: a large
// buffer made at start-up and filled only when used stays out of the resident set until then.
// Empty when the memory cannot be had.
template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>,
                "only for plain element types");

 public:
  ZeroedArray() = default;
  explicit ZeroedArray(size_t n) : bytes_(AllocateZeroed(n * sizeof(T))) {
    size_ = bytes_ ? n : 0;
  }
  ZeroedArray(ZeroedArray&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return reinterpret_cast<T*>(bytes_.get()); }
  const T* data() const { return reinterpret_cast<const T*>(bytes_.get()); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }

 private:
  ZeroedBytes bytes_{nullptr, ZeroedFree{0}};
  size_t size_ = 0;
};

}  // namespace plat
