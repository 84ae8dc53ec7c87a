#pragma once

#include <array>
#include <span>
#include <type_traits>

#include "record_io/detail/record_plan.h"
#include "record_io/detail/write_items.h"
#include "record_io/format.h"
#include "record_io/items.h"

namespace record_io {

// A format checked against the items of one write when the program is
// compiled: every scalar item is of the kind its descriptor takes, and a row
// is of a kind some descriptor takes. Made from a Format constant where
// `write_formatted` is called; it refers to that constant, which is one of
// static storage (at namespace scope, or `static constexpr` in a function).
// A write of scalar items also gets the plan of its records.
template <class... Items>
class CheckedFormat {
 public:
  consteval CheckedFormat(const Format& format) : format_(&format) {
    // g++ with the undefined-behaviour sanitizer cannot follow the nodes of
    // a constant of static storage while it compiles: the check and the
    // plan read a copy.
    const Format copy = format;
    detail::check_write_items(copy, shapes);
    bool scalars = true;
    for (const detail::ItemShape& shape : shapes) scalars = scalars && !shape.row;
    if (scalars) plan_ = detail::RecordPlan(copy, sizeof...(Items));
  }
  constexpr const Format& format() const { return *format_; }
  constexpr const detail::RecordPlan& plan() const { return plan_; }

 private:
  static constexpr std::array<detail::ItemShape, sizeof...(Items)> shapes{
      detail::ItemShapeOf<std::remove_cvref_t<Items>>::value...};
  const Format* format_;
  detail::RecordPlan plan_;
};

namespace detail {
// The write by walking the format; the kinds of the row elements are
// checked again as they are written (error 61).
void write_formatted_items(int unit, const Format& format, std::span<const OutItem> items);
// The write by its plan, of the scalar items the plan was made for.
void write_planned_items(int unit, const Format& format, const RecordPlan& plan, std::span<const OutItem> items);
}  // namespace detail

// The formatted write: performs the format over the items, from a new
// record on, and writes every record it ends. Every call writes at least one
// record.
template <class... Items>
void write_formatted(int unit, CheckedFormat<std::type_identity_t<Items>...> format, const Items&... items) {
  const std::array<OutItem, sizeof...(Items)> list{OutItem(items)...};
  if (format.plan().empty())
    detail::write_formatted_items(unit, format.format(), list);
  else
    detail::write_planned_items(unit, format.format(), format.plan(), list);
}

}  // namespace record_io
