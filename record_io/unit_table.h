#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "record_io/unit.h"

namespace record_io {

// Every connected unit of the run.
class UnitTable {
 public:
  // A unit held for the duration of one statement.
  class Statement {
   public:
    Statement(Unit& unit) : unit_(unit), lock_(unit.transfer_mutex()) {}
    Unit& unit() { return unit_; }

   private:
    Unit& unit_;
    std::unique_lock<std::mutex> lock_;
  };

  // Status "old" or "unknown", matched without regard to case and trailing blanks.
  void connect(int number, std::string_view name, std::string_view status);
  void disconnect(int number);
  void rewind(int number);
  // The unit of a statement; the console units (and any unit used before it
  // is connected) are connected on first use.
  Statement begin_statement(int number);

  // Program end and severe errors: every unit is closed; the first failing
  // close is thrown after the rest are closed.
  void disconnect_all();
  // The interrupt: closes every unit that is not in the middle of a
  // transfer, and keeps the table locked so that no further statement starts.
  void disconnect_for_interrupt();

  bool connected(int number);

 private:
  Unit& find_or_connect(int number);

  std::mutex table_mutex_;
  std::map<int, std::unique_ptr<Unit>> units_;
};

// The run's units.
UnitTable& units();

}  // namespace record_io
