#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace network {

// Storage that starts on a cache line, so that threads that share a store
// by ranges of whole lines never write one line together.
template <typename T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t alignment{64};

  LineAligned() = default;
  template <typename U>
  LineAligned(const LineAligned<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
  void deallocate(T* values, std::size_t) { ::operator delete(values, alignment); }
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

// A store of single values with Rank extents, the last one varying fastest,
// every value starting at zero. A count of zero or below is an extent of
// zero: its loops run zero times and it needs no storage.
template <std::size_t Rank>
class ShapedTable {
 public:
  using Counts = std::array<std::int32_t, Rank>;

  ShapedTable() = default;
  // Sizes that overflow are refused as memory the machine cannot give.
  explicit ShapedTable(Counts counts) : extents_(extents_of(counts)), values_(checked_count(counts)) {}

  // The one size formula of every store: the number of values the counts
  // need, or no value when the product overflows.
  static std::optional<std::size_t> value_count(Counts counts) {
    std::size_t total = 1;
    for (std::size_t extent : extents_of(counts))
      if (__builtin_mul_overflow(total, extent, &total)) return std::nullopt;
    return total;
  }

  std::size_t extent(std::size_t axis) const { return extents_[axis]; }
  std::size_t size() const { return values_.size(); }
  float* data() { return values_.data(); }
  const float* data() const { return values_.data(); }

  template <typename... Index>
  float& operator()(Index... index) {
    return values_[offset({static_cast<std::size_t>(index)...})];
  }
  template <typename... Index>
  float operator()(Index... index) const {
    return values_[offset({static_cast<std::size_t>(index)...})];
  }

  // The values along the last extent at the given leading indices.
  template <typename... Index>
  std::span<float> row(Index... index) {
    return {values_.data() + row_offset({static_cast<std::size_t>(index)...}), extents_[Rank - 1]};
  }
  template <typename... Index>
  std::span<const float> row(Index... index) const {
    return {values_.data() + row_offset({static_cast<std::size_t>(index)...}), extents_[Rank - 1]};
  }

 private:
  static std::array<std::size_t, Rank> extents_of(Counts counts) {
    std::array<std::size_t, Rank> extents{};
    for (std::size_t axis = 0; axis < Rank; ++axis)
      extents[axis] = counts[axis] > 0 ? static_cast<std::size_t>(counts[axis]) : 0;
    return extents;
  }
  static std::size_t checked_count(Counts counts) {
    std::optional<std::size_t> count = value_count(counts);
    if (!count) throw std::bad_alloc();
    return *count;
  }
  std::size_t offset(const std::array<std::size_t, Rank>& index) const {
    std::size_t at = 0;
    for (std::size_t axis = 0; axis < Rank; ++axis) at = at * extents_[axis] + index[axis];
    return at;
  }
  std::size_t row_offset(const std::array<std::size_t, Rank - 1>& index) const {
    std::size_t at = 0;
    for (std::size_t axis = 0; axis + 1 < Rank; ++axis) at = at * extents_[axis] + index[axis];
    return at * extents_[Rank - 1];
  }

  std::array<std::size_t, Rank> extents_{};
  std::vector<float, LineAligned<float>> values_;
};

// The values of several stores together; no value once the sum or any part
// overflows.
inline std::optional<std::size_t> total_count(std::initializer_list<std::optional<std::size_t>> parts) {
  std::size_t total = 0;
  for (std::optional<std::size_t> part : parts)
    if (!part || __builtin_add_overflow(total, *part, &total)) return std::nullopt;
  return total;
}

}  // namespace network
