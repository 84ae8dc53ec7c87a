/*
 * Passes the public calls on to the table that units() returns and keeps no state itself; the
 * replacement and completion calls reach their unit through begin_statement.
 */
#include "record_io/connection.h"

#include "record_io/detail/unit_table.h"

namespace record_io {

using detail::units;

void connect(int unit, std::string_view file_name, ConnectStatus status) { units().connect(unit, file_name, status); }

void disconnect(int unit) { units().disconnect(unit); }

void rewind(int unit) { units().rewind(unit); }

void begin_replacement(int unit) { units().begin_statement(unit).unit().begin_replacement(); }

void complete_replacement(int unit) { units().begin_statement(unit).unit().complete_replacement(); }

void remove_abandoned_files(int unit) { units().remove_abandoned_files(unit); }

void remove_abandoned_files(int unit, int directory, std::string_view file_name) {
  units().remove_abandoned_files(unit, directory, file_name);
}

void connect_new_file(int unit, int directory, std::string_view file_name) {
  units().connect_new_file(unit, directory, file_name);
}

void complete_new_file(int unit) {
  // Completion must come first, since a disconnection before it removes the hidden file and leaves
  // the name with what it had.
  units().begin_statement(unit).unit().complete_new_file();
  units().disconnect(unit);
}

}  // namespace record_io
