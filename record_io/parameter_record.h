#pragma once

#include "record_io/connection.h"
#include "record_io/console.h"
#include "record_io/fixed_text.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"

namespace record_io {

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

}  // namespace record_io
