#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record_io/fixed_text.h"

namespace record_io {

// The four item kinds of every read and write.
enum class ItemKind : std::uint8_t { integer, single, double_precision, text };

// One item of a write statement, or a run of array elements of one kind
// (transferred as its elements, in storage order). It refers to the caller's
// values, which outlive the statement.
struct OutItem {
  ItemKind kind;
  const void* data;
  std::size_t count;        // elements; 1 for a scalar
  std::size_t text_length;  // characters of each text element

  OutItem(const std::int32_t& v) : kind(ItemKind::integer), data(&v), count(1), text_length(0) {}
  OutItem(const float& v) : kind(ItemKind::single), data(&v), count(1), text_length(0) {}
  OutItem(const double& v) : kind(ItemKind::double_precision), data(&v), count(1), text_length(0) {}
  OutItem(std::string_view v) : kind(ItemKind::text), data(v.data()), count(1), text_length(v.size()) {}
  OutItem(const char* v) : OutItem(std::string_view(v)) {}
  OutItem(const std::string& v) : OutItem(std::string_view(v)) {}
  template <std::size_t N>
  OutItem(const FixedText<N>& v) : OutItem(v.view()) {}
  OutItem(std::span<const std::int32_t> v) : kind(ItemKind::integer), data(v.data()), count(v.size()), text_length(0) {}
  OutItem(std::span<const float> v) : kind(ItemKind::single), data(v.data()), count(v.size()), text_length(0) {}
  OutItem(std::span<const double> v)
      : kind(ItemKind::double_precision), data(v.data()), count(v.size()), text_length(0) {}
  OutItem(std::span<float> v) : OutItem(std::span<const float>(v)) {}
  OutItem(std::span<double> v) : OutItem(std::span<const double>(v)) {}
  OutItem(std::span<std::int32_t> v) : OutItem(std::span<const std::int32_t>(v)) {}

  std::int32_t integer_at(std::size_t i) const { return static_cast<const std::int32_t*>(data)[i]; }
  float single_at(std::size_t i) const { return static_cast<const float*>(data)[i]; }
  double double_at(std::size_t i) const { return static_cast<const double*>(data)[i]; }
  std::string_view text_at(std::size_t i) const {
    return {static_cast<const char*>(data) + i * text_length, text_length};
  }
};

// One item of a read statement, or a run of array elements of one kind,
// filled in storage order.
struct InItem {
  ItemKind kind;
  void* data;
  std::size_t count;        // elements; 1 for a scalar
  std::size_t text_length;  // characters of each text element

  InItem(std::int32_t& v) : kind(ItemKind::integer), data(&v), count(1), text_length(0) {}
  InItem(float& v) : kind(ItemKind::single), data(&v), count(1), text_length(0) {}
  InItem(double& v) : kind(ItemKind::double_precision), data(&v), count(1), text_length(0) {}
  template <std::size_t N>
  InItem(FixedText<N>& v) : kind(ItemKind::text), data(v.chars.data()), count(1), text_length(N) {}
  InItem(std::span<std::int32_t> v) : kind(ItemKind::integer), data(v.data()), count(v.size()), text_length(0) {}
  InItem(std::span<float> v) : kind(ItemKind::single), data(v.data()), count(v.size()), text_length(0) {}
  InItem(std::span<double> v) : kind(ItemKind::double_precision), data(v.data()), count(v.size()), text_length(0) {}
  // A run of `count` texts of `length` characters each, stored one after the other.
  InItem(char* texts, std::size_t count_, std::size_t length)
      : kind(ItemKind::text), data(texts), count(count_), text_length(length) {}
};

}  // namespace record_io
