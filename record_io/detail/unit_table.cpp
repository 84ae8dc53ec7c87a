#include "record_io/detail/unit_table.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "record_io/console.h"

namespace record_io::detail {
namespace {

// FORT5 and FORT6 name files that stand in for the console.
const char* console_replacement(int number) {
  const char* name = std::getenv(number == console_input ? "FORT5" : "FORT6");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

std::unique_ptr<Unit> connect_on_first_use(int number) {
  if (number == console_input || number == console_output) {
    bool input = number == console_input;
    // The console input file must exist; a missing console output file is created.
    if (const char* name = console_replacement(number))
      return Unit::open_file(number, name, input ? ConnectStatus::old_file : ConnectStatus::unknown);
    return Unit::console(number, input ? STDIN_FILENO : STDOUT_FILENO, input ? "CONIN$" : "CONOUT$");
  }
  return Unit::open_file(number, "fort." + std::to_string(number), ConnectStatus::unknown);
}

}  // namespace

void UnitTable::insert(int number, std::unique_ptr<Unit> unit) {
  std::lock_guard lock(table_mutex_);
  units_[number] = std::move(unit);
}

void UnitTable::connect(int number, std::string_view name, ConnectStatus status) {
  disconnect(number);
  // Opening may block (a device, a slow file system): not under the table lock.
  insert(number, Unit::open_file(number, name, status));
}

void UnitTable::connect_new_file(int number, int directory, std::string_view name) {
  disconnect(number);
  insert(number, Unit::open_new_file(number, directory, name));
}

void UnitTable::connect_for_inspection(int number, std::string_view name) {
  disconnect(number);
  insert(number, Unit::open_for_inspection(number, name));
}

void UnitTable::disconnect(int number) {
  std::unique_ptr<Unit> unit;
  {
    std::lock_guard lock(table_mutex_);
    auto it = units_.find(number);
    if (it == units_.end()) return;
    unit = std::move(it->second);
    units_.erase(it);
  }
  std::lock_guard transfer(unit->transfer_mutex());
  unit->close();
}

void UnitTable::rewind(int number) {
  Statement statement = begin_statement(number);
  statement.unit().rewind();
}

std::optional<UnitTable::Statement> UnitTable::connected(int number) {
  std::unique_lock lock(table_mutex_);
  auto it = units_.find(number);
  if (it == units_.end()) return std::nullopt;
  // Taken while the table is held, so that the interrupt handler either
  // closes the unit before the statement starts or sees it in use.
  std::unique_lock transfer(it->second->transfer_mutex());
  return Statement(*it->second, std::move(transfer));
}

UnitTable::Statement UnitTable::begin_statement(int number) {
  if (std::optional<Statement> statement = connected(number)) return std::move(*statement);
  // Statements come from the program's one thread, so nobody else connects
  // the unit meanwhile.
  insert(number, connect_on_first_use(number));
  return begin_statement(number);
}

void UnitTable::remove_abandoned_files(int number) {
  if (std::optional<Statement> statement = connected(number)) statement->unit().remove_abandoned_files();
}

void UnitTable::remove_abandoned_files(int number, int directory, std::string_view name) {
  if (std::optional<Statement> statement = connected(number)) statement->unit().remove_abandoned_files(directory, name);
}

void UnitTable::disconnect_all() {
  std::map<int, std::unique_ptr<Unit>> closing;
  {
    std::lock_guard lock(table_mutex_);
    closing.swap(units_);
  }
  std::exception_ptr first_failure;
  for (auto& [number, unit] : closing) {
    try {
      std::lock_guard transfer(unit->transfer_mutex());
      unit->close();
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

void UnitTable::disconnect_for_interrupt() {
  // The table and every unit closed here stay locked: the process ends
  // before another statement begins.
  table_mutex_.lock();
  for (auto& [number, unit] : units_) {
    if (!unit->transfer_mutex().try_lock()) continue;
    try {
      unit->close();
    } catch (...) {
      // The run is ending anyway; nothing more is reported.
    }
  }
}

UnitTable& units() {
  static UnitTable* const table = new UnitTable;
  return *table;
}

}  // namespace record_io::detail
