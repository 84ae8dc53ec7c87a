#include "toolkit/line_survey.h"

#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "record_io/free_read.h"

namespace toolkit {
namespace {

// The survey's own connection, apart from the programs' units and the
// checker's other looks.
constexpr int survey_unit = 12;

}  // namespace

LineSurvey::LineSurvey(const std::string& file) : lines_(file) {
  connected_ = !record_io::connect_for_inspection(survey_unit, file);
  counting_ = connected_;
}

LineSurvey::~LineSurvey() {
  if (connected_) record_io::disconnect(survey_unit);
}

bool LineSurvey::next() {
  if (at_end_) return false;
  std::optional<std::string_view> text = lines_.next();
  if (!text) {
    at_end_ = true;
    text_ = {};
    values_ = 0;
    return false;
  }
  ++line_;
  text_ = *text;
  values_ = 0;
  if (counting_) {
    // A read of no items takes one line; what it leaves there is the line's values.
    record_io::ReadJournal journal;
    if (record_io::run_inspected([] { record_io::read_free(survey_unit, {}); }))
      counting_ = false;
    else
      values_ = journal.reads().back().values_left;
  }
  if (each_) each_(values_);
  return true;
}

bool LineSurvey::move_to(std::size_t n) {
  while (line_ < n)
    if (!next()) return false;
  return true;
}

LineSurvey::Rest LineSurvey::rest() {
  Rest rest;
  while (next()) {
    if (values_ > 0 && rest.first_line == 0) rest.first_line = line_;
    rest.values += values_;
  }
  return rest;
}

}  // namespace toolkit
