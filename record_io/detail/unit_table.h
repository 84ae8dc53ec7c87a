#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "record_io/detail/unit.h"

namespace record_io::detail {

// Every connected unit of the run.
class UnitTable {
 public:
  // A unit held for the duration of one statement.
  class Statement {
   public:
    Unit& unit() { return unit_; }

   private:
    friend class UnitTable;
    Statement(Unit& unit, std::unique_lock<std::mutex> lock) : unit_(unit), lock_(std::move(lock)) {}
    Unit& unit_;
    std::unique_lock<std::mutex> lock_;
  };

  // A unit that is connected already is disconnected first; after a failure
  // it stays not connected.
  void connect(int number, std::string_view name, ConnectStatus status);
  // A connection to a new file that takes the name `name` in the directory
  // open on `directory` when completed (Unit::open_new_file).
  void connect_new_file(int number, int directory, std::string_view name);
  // A connection for a check: read-only, never creating, never locking.
  void connect_for_inspection(int number, std::string_view name);
  // Closes the unit's file, which stays in place; nothing for a unit that is
  // not connected.
  void disconnect(int number);
  void rewind(int number);
  // The unit of a statement, held until the statement ends. The console
  // units 5 and 6 are connected on their first use (to the files FORT5 and
  // FORT6 name, if they do), any other unit used before it is connected to
  // the file "fort.<number>" with status "unknown".
  Statement begin_statement(int number);

  // The unit's removal of abandoned hidden files (Unit::remove_abandoned_files);
  // nothing for a unit that is not connected.
  void remove_abandoned_files(int number);
  void remove_abandoned_files(int number, int directory, std::string_view name);

  // Program end and severe errors: every unit is closed; the first failing
  // close is thrown after the rest are closed.
  void disconnect_all();
  // The interrupt: closes every unit that is not in the middle of a
  // transfer, and keeps the table and those units locked so that no further
  // statement starts before the process ends.
  void disconnect_for_interrupt();

 private:
  void insert(int number, std::unique_ptr<Unit> unit);
  // The unit `number` held as by a statement, or nothing when it is not
  // connected.
  std::optional<Statement> connected(int number);

  // Held only for moments, never across a system call that may block, so
  // that the interrupt handler always gets it.
  std::mutex table_mutex_;
  std::map<int, std::unique_ptr<Unit>> units_;
};

// The run's units. The table is never destroyed, so that the interrupt
// handler can still use it while the process ends.
UnitTable& units();

}  // namespace record_io::detail
