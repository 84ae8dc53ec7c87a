#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "network/file_names.h"
#include "record_io/parameter_record.h"

// The parameter files of both programs are tables of records, each a value
// and a remark. Each program writes its records once, as a table of these,
// which its reader, the checker and the import all follow.
namespace network {

// What a record's value is, by the item its read fills: a file name, a
// double-precision value or a 32-bit signed count.
enum class ParameterKind { name, real, count };

// The member of the settings that a record's value fills, in the order of
// ParameterKind.
template <class Settings>
using ParameterMember = std::variant<FileName& (*)(Settings&), double& (*)(Settings&), std::int32_t& (*)(Settings&)>;

template <class Settings>
struct ParameterRecord {
  std::size_t number;        // its line in the file, from 1
  const char* meaning;       // as messages name it: "the pattern file name", "Eta"
  const char* remark;        // as the shipped examples and the import write it: "learning rate Eta"
  const char* short_remark;  // what the checker offers where a remark is missing: "Eta"
  ParameterMember<Settings> member;

  ParameterKind kind() const { return static_cast<ParameterKind>(member.index()); }
};

// Whether a table holds the records of the file in their order.
template <class Settings>
constexpr bool numbered_in_order(std::span<const ParameterRecord<Settings>> table) {
  for (std::size_t k = 0; k < table.size(); ++k)
    if (table[k].number != k + 1) return false;
  return true;
}

// Records `first` to `last` of the parameter file on `unit`, in order, each
// read into its member and echoed to the console as it is read; the remark
// of every record overwrites `settings.remark`.
template <class Settings>
void read_records(int unit, Settings& settings, std::span<const ParameterRecord<Settings>> table, std::size_t first,
                  std::size_t last) {
  record_io::ParameterRecords records(unit, settings.remark);
  for (std::size_t n = first; n <= last; ++n)
    std::visit([&](auto member) { records.read(member(settings)); }, table[n - 1].member);
}

}  // namespace network
