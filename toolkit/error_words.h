#pragma once

#include <string>

#include "record_io/error_table.h"

namespace toolkit {

// The words of the error that would end a program's run, as a message
// quotes them: "open failure", in quotation marks.
inline std::string quoted_words(record_io::ErrorNumber number) {
  return "\"" + std::string(record_io::error_words(number)) + "\"";
}

}  // namespace toolkit
