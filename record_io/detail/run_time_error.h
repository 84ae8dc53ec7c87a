#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "record_io/error_table.h"

namespace record_io::detail {

// The tests of the layer's own parts name the error table from here too.
using record_io::ErrorNumber;
using record_io::Severity;
using record_io::severity_of;

// The one way a statement of the layer fails. It is thrown, never returned;
// `run_program` turns it into the report and the exit status.
class RunTimeError : public std::exception {
 public:
  RunTimeError(ErrorNumber number, int unit, std::string file_name, int system_error = 0);
  // An error that names no unit ("insufficient virtual memory").
  explicit RunTimeError(ErrorNumber number);

  ErrorNumber number() const { return number_; }
  Severity severity() const { return severity_of(number_); }
  // The error number in the low 16 bits, the severity in the top two.
  std::uint32_t code() const;
  int unit() const { return unit_; }
  const std::string& file_name() const { return file_name_; }
  // errno of the system call that failed, 0 when none did.
  int system_error() const { return system_error_; }
  // The message of the table with the unit and the file name filled in;
  // the file name may hold a NUL, which `what` would cut.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // A first line of the layer's own, in place of the system's description.
  RunTimeError& because(std::string cause) {
    cause_ = std::move(cause);
    return *this;
  }
  // The whole report: "forrtl: <cause>" when one was given, else
  // "forrtl: <system's description>" when a system call failed, then the
  // report line; each line ends with LF.
  std::string report() const;

 private:
  ErrorNumber number_;
  int unit_ = 0;
  std::string file_name_;
  int system_error_ = 0;
  std::string message_;
  std::string cause_;
};

// The report line "forrtl: <severity> (<number>): <message>" without its
// line end.
std::string report_line(Severity severity, int number, const std::string& message);

// The report line of an interrupt, with its line end:
// "forrtl: error (200): program aborting due to <event> event".
std::string interrupt_report(std::string_view event_name);

}  // namespace record_io::detail
