#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "record_io/detail/format_walk.h"
#include "record_io/format.h"

namespace record_io::detail {

// One step of a planned write: a record begins (its length), a literal or
// an item's field goes at a column of it.
struct PlanStep {
  enum class Kind : std::uint8_t { record, text, field };
  Kind kind = Kind::record;
  char descriptor = 0;        // field: 'I', 'F', 'E' or 'A'
  std::uint8_t index = 0;     // text: its format node; field: its item
  std::uint8_t digits = 0;    // field: d
  std::uint16_t column = 0;   // text, field: where it begins, from 0
  std::uint16_t columns = 0;  // record: its length; field: w
};

// The records of a formatted write of scalar items, worked out from its
// format when the program is compiled: each record's length, and the
// column where each literal and each item's field goes. Every field has
// its width, so nothing is left to find out while writing but the fields
// themselves. A format that would need more steps than a plan holds, or
// columns, digits or items beyond what a step counts, gets no plan (empty)
// and is performed by walking it.
class RecordPlan {
 public:
  static constexpr std::size_t capacity = 12;

 private:
  // The state of the planning: the record being planned, its current and
  // high-water column, and whether the plan still fits.
  struct Planner {
    RecordPlan& plan;
    std::size_t record = 0;
    std::size_t column = 0;
    std::size_t high_water = 0;
    bool fits = true;

    constexpr explicit Planner(RecordPlan& p) : plan(p) {}

    template <class T>
    constexpr T small(std::size_t value) {
      if (value > T(~T{0})) fits = false;
      return static_cast<T>(value);
    }
    constexpr void add(PlanStep step) {
      if (plan.size_ == capacity) {
        fits = false;
        return;
      }
      plan.steps_[plan.size_++] = step;
    }
    // A literal or a field of `width` columns at the current column; an
    // empty literal adds no step but moves the high-water column as any.
    constexpr void place(PlanStep step, std::size_t width) {
      step.column = small<std::uint16_t>(column);
      if (width > 0) add(step);
      column += width;
      high_water = column;
    }
    constexpr void end_record() {
      if (record < plan.size_) plan.steps_[record].columns = small<std::uint16_t>(high_water);
    }
    constexpr void begin_record() {
      end_record();
      record = plan.size_;
      add(PlanStep{});
      column = 0;
      high_water = 0;
    }
  };

 public:
  constexpr RecordPlan() = default;
  consteval RecordPlan(const Format& format, std::size_t item_count) {
    Planner planner(*this);
    FormatWalk walk(format);
    std::size_t items_left = item_count;
    planner.begin_record();
    while (planner.fits) {
      const FormatNode* node = walk.next();
      if (node == nullptr) {
        if (items_left == 0) break;
        planner.begin_record();
        walk.revert();
      } else if (node->kind == FormatNode::Kind::slash) {
        planner.begin_record();
      } else if (node->kind == FormatNode::Kind::skip) {
        planner.column += static_cast<std::size_t>(node->width);
      } else if (node->kind == FormatNode::Kind::literal) {
        PlanStep text{};
        text.kind = PlanStep::Kind::text;
        text.index = planner.small<std::uint8_t>(static_cast<std::size_t>(node - format.nodes().data()));
        planner.place(text, node->text.size());
      } else if (node->kind == FormatNode::Kind::data) {
        if (items_left == 0) break;
        PlanStep field{};
        field.kind = PlanStep::Kind::field;
        field.descriptor = node->descriptor;
        field.index = planner.small<std::uint8_t>(item_count - items_left--);
        field.digits = planner.small<std::uint8_t>(static_cast<std::size_t>(node->digits));
        field.columns = planner.small<std::uint16_t>(static_cast<std::size_t>(node->width));
        planner.place(field, static_cast<std::size_t>(node->width));
      }
    }
    planner.end_record();
    if (!planner.fits) size_ = 0;
  }

  constexpr bool empty() const { return size_ == 0; }
  constexpr std::span<const PlanStep> steps() const { return {steps_.data(), size_}; }

 private:
  std::array<PlanStep, capacity> steps_{};
  std::size_t size_ = 0;
};

}  // namespace record_io::detail
