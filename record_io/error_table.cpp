/*
 * Answers questions about an error number by a linear search of error_table, with fallbacks for a
 * number it lacks.
 */
#include "record_io/error_table.h"

namespace record_io {
namespace {

const ErrorEntry* entry_of(ErrorNumber number) {
  for (const ErrorEntry& entry : error_table)
    if (entry.number == number) return &entry;
  return nullptr;
}

}  // namespace

std::string_view message_template(ErrorNumber number) {
  const ErrorEntry* entry = entry_of(number);
  return entry ? entry->message : "unknown error, unit %d, file %s";
}

Severity severity_of(ErrorNumber number) {
  const ErrorEntry* entry = entry_of(number);
  return entry ? entry->severity : Severity::severe;
}

std::string_view error_words(ErrorNumber number) {
  std::string_view message = message_template(number);
  // Without ", unit " find gives npos, and substr then keeps the whole message, as for
  // "insufficient virtual memory".
  return message.substr(0, message.find(", unit "));
}

}  // namespace record_io
