#pragma once

#include <string_view>

#include "record_io/connection.h"
#include "record_io/console.h"
#include "record_io/fixed_text.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"

namespace record_io {

// The console dialogue that names a parameter file: the prompt, the hint,
// and the first 20 characters of the record typed at the console.
inline void ask_for_file_name(CheckedFormat<> prompt, std::string_view hint, FixedText<20>& file_name) {
  write_formatted(console_output, prompt);
  write_list(console_output, {hint});
  read_a20(console_input, file_name);
}

// A parameter file is connected with status "old": it must exist.
inline void connect_parameter_file(int unit, const FixedText<20>& file_name) {
  connect(unit, file_name.view(), ConnectStatus::old_file);
}

// One parameter record: its value and the remark after it, read free-form
// and echoed at once to the console as they were read. The remark is
// overwritten by every record.
template <class Value>
void read_and_echo(int unit, Value& value, FixedText<20>& remark) {
  read_free(unit, {value, remark});
  write_list(console_output, {value, remark});
}

// The records of the parameter file on one unit, in order, each read and
// echoed with the one remark they all overwrite.
class ParameterRecords {
 public:
  ParameterRecords(int unit, FixedText<20>& remark) : unit_(unit), remark_(remark) {}
  template <class Value>
  void read(Value& value) {
    read_and_echo(unit_, value, remark_);
  }

 private:
  int unit_;
  FixedText<20>& remark_;
};

}  // namespace record_io
