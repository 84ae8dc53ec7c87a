#pragma once

#include <string_view>

#include "record_io/error_table.h"

namespace record_io {

// Runs a program from its first statement to its end and gives the exit
// status for `main`. Before the first statement the floating-point
// environment is set and the interrupt handler started. A normal end
// disconnects every unit and gives 0; a severe error is reported, every unit
// is disconnected and the error number is the exit status.
int run_program(void (*statements)());

// Ends the run with a failure of the program's own that no statement
// reports: its report line, "forrtl: error (3): <message>" for instance,
// goes where the reports go, every unit is disconnected as at program end,
// and the number is the exit status. Only within `run_program`.
[[noreturn]] void end_with_error(ErrorNumber number);

// Ends the run with a status of the program's own that is no error: `line`
// and its line end go where the reports go, every unit is disconnected as
// at program end, and `status` is the exit status. Only within
// `run_program`.
[[noreturn]] void end_with_status(int status, std::string_view line);

// Sets double evaluation with round to nearest and every floating-point
// exception masked.
void set_floating_point_environment();

}  // namespace record_io
