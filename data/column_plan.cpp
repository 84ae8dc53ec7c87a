/*
 * Decides what each column of a table is for, and in which order the values of the inputs and
 * targets are taken. plan_columns turns away an empty table and hands the rest to a Planner, which
 * surveys the lines, settles the header, counts the columns, gives them roles and then finds the
 * text inputs. These steps share plan_ and field_count_, and each relies on what the earlier ones
 * stored there. A fault goes to the findings, and the caller gets no plan.
 */
#include "data/column_plan.h"

#include "data/column_choice.h"
#include "data/column_survey.h"
#include "toolkit/counted.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::echoed;
using toolkit::ImportRecord;
using toolkit::name_shown;
using Role = ImportRecord::Role;
using Column = ImportRecord::Column;

// Without a class column or another import, the counts of the command line
// say how many columns there are.
bool numeric_mode(const ImportRequest& request) { return !request.class_column && !request.scale_from; }

// A header name agrees with the other import's when either has no name.
bool names_agree(const std::string& here, const Column& there) {
  // The default name is built from a column's place, which can differ between the two tables: a
  // nameless field at place 1 here is "column 1", while the input it matches may be number 2
  // there. So a name here that begins with "column " agrees with any name.
  return here == there.name || there.name == default_column_name(there.number) || here.rfind("column ", 0) == 0;
}

// Plans one table and is then spent, because plan() moves plan_ out. It holds references to the
// request and the findings, which must outlive it; other_ is null when the roles come from the
// command line.
class Planner {
 public:
  Planner(const ImportRequest& request, const ImportRecord* other, toolkit::Findings& findings)
      : request_(request), other_(other), findings_(findings) {}

  std::optional<ColumnPlan> plan(const Table& table) {
    // This comes before the surveys, which need it to tell a missing value from a word.
    plan_.missing = other_ ? other_->missing : missing_values_of(request_);
    std::vector<ColumnSurvey> survey = survey_columns(table, 1, decimal_mark(), plan_.missing);
    bool header = false;
    {
      // The first line's fields are kept only as the header's names.
      std::vector<std::string> first = table.fields(0);
      const bool classes = request_.class_column || (other_ && !other_->classes.empty());
      const std::size_t data_fields = table.lines.size() > 1 ? table.fields(1).size() : 0;
      // An unset header option is not equal to false, so the counts line is looked for unless the
      // user said there is no header.
      if (classes && request_.header != false)
        plan_.class_names = counts_and_class_names(first, table.lines.size() - 1, data_fields);
      header = plan_.class_names ||
               first_line_is_header(first, request_.header, survey, plan_.missing, text_columns(request_, other_));
      // A counts line need not be as wide as the rows: "100,4,a,b" has 4 fields above rows of 5,
      // so the width is taken from the second line. The size of first is read here, before the
      // next line moves it away.
      field_count_ = plan_.class_names ? data_fields : first.size();
      if (header && !plan_.class_names) plan_.header_names = std::move(first);
    }
    plan_.first_data_line = header ? 1 : 0;
    if (!header && !other_) {
      // The kinds of the inputs are of every line; the survey of the lines
      // after the first goes before that of all is made.
      survey = std::vector<ColumnSurvey>();
      survey = survey_columns(table, 0, decimal_mark(), plan_.missing);
    }
    // The width comes from the options here, not from the line: 4 inputs, 1 output and 1 ignored
    // column make 6.
    if (numeric_mode(request_))
      field_count_ = request_.inputs.value_or(0) + request_.outputs.value_or(0) + request_.ignored_columns.size();
    const std::optional<std::vector<std::string>>& names = plan_.header_names;
    plan_.columns.reserve(field_count_);
    for (std::size_t i = 0; i < field_count_; ++i) {
      Column column;
      column.number = static_cast<std::uint32_t>(i + 1);
      const bool named = names && i < names->size() && !(*names)[i].empty();
      column.name = named ? (*names)[i] : default_column_name(i + 1);
      plan_.columns.push_back(column);
    }
    // Roles come before kinds, since only an input can be taken as text. With another import the
    // text marks are copied along with its columns.
    if (!(other_ ? roles_of_other() : roles_from_command_line())) return std::nullopt;
    if (!other_ && !kinds_of_inputs(table, survey)) return std::nullopt;
    survey = std::vector<ColumnSurvey>();
    std::vector<std::size_t> targets;
    plan_.values.reserve(plan_.columns.size());
    // Targets are gathered apart so that the inputs come first whatever the column order: roles
    // target, input, input give values {1, 2, 0} with inputs = 2.
    for (std::size_t i = 0; i < plan_.columns.size(); ++i) {
      if (plan_.columns[i].role == Role::input) plan_.values.push_back(i);
      if (plan_.columns[i].role == Role::target) targets.push_back(i);
      if (plan_.columns[i].role == Role::class_label) plan_.class_column = i;
    }
    plan_.inputs = plan_.values.size();
    plan_.values.insert(plan_.values.end(), targets.begin(), targets.end());
    // Only a width taken from the options can differ from the header's: 5 names under --inputs 3
    // --outputs 1 end here. Otherwise field_count_ is the header's own size.
    if (names && names->size() != plan_.columns.size()) {
      field_count_error(request_, plan_, table.separator, request_.csv_file, table.lines.front().number, names->size(),
                        findings_);
      return std::nullopt;
    }
    return std::move(plan_);
  }

 private:
  char decimal_mark() const { return request_.decimal_comma ? ',' : '.'; }

  // Which input columns hold text: those given to --text, and those none of
  // whose present values is a number; a column of numbers and words is an
  // error.
  bool kinds_of_inputs(const Table& table, const std::vector<ColumnSurvey>& survey) {
    std::vector<Column>& columns = plan_.columns;
    // A fault clears ok without ending the work, so one run reports the faults of all columns.
    bool ok = true;
    for (const std::string& given : request_.text_columns) {
      std::size_t index = 0;
      if (!chosen("--text", given, index)) {
        ok = false;
      } else if (columns[index].role != Role::input) {
        findings_.error(request_.csv_file, 0,
                        "--text " + name_shown(given) + ": " + plan_.field_label(index) +
                            " is no input, and only an input column is taken as text");
        ok = false;
      } else {
        columns[index].text = true;
      }
    }
    // The columns of numbers and words, whose first words are found after.
    std::vector<std::size_t> faulty;
    for (std::size_t i = 0; i < columns.size() && i < survey.size(); ++i) {
      Column& c = columns[i];
      const ColumnSurvey& s = survey[i];
      // A column given to --text is skipped even if it holds numbers, and one without words stays
      // numeric.
      if (c.role != Role::input || c.text || s.words == 0) continue;
      // One word that is no number under either mark makes a column without plain numbers text.
      // With 3 words, 2 of them numbers of the other mark, it is text; with all 3 such numbers it
      // is faulty, as the decimal mark is probably the wrong one.
      if (s.numbers == 0 && s.other_mark_numbers < s.words)
        c.text = true;
      else
        faulty.push_back(i);
    }
    const std::vector<std::string> words = first_words(table, survey, faulty);
    for (std::size_t f = 0; f < faulty.size(); ++f) {
      const std::size_t i = faulty[f];
      const ColumnSurvey& s = survey[i];
      const std::string& word = words[f];
      const std::size_t line = table.lines[s.first_word_at].number;
      ok = false;
      if (s.numbers == 0) {
        // Numbers, but of the other decimal mark.
        std::string why = plan_.field_label(i) + " " + echoed(word) + " is no number";
        if (!request_.decimal_comma) why += " (for a decimal comma, give --decimal-comma)";
        findings_.repeated_error(request_.csv_file + ":" + std::to_string(i) + ":number", request_.csv_file, line, why);
        continue;
      }
      std::string why = plan_.field_label(i) + " " + echoed(word) + " is no number, but " +
                        counted(s.numbers, "other value") + " of the column " + (s.numbers == 1 ? "is" : "are");
      // The advice names the column by its number from 1, which works with or without a header.
      if (!request_.decimal_comma && word.find(',') != std::string::npos)
        why += " (for a decimal comma, give --decimal-comma)";
      else
        why += ": give --text " + std::to_string(i + 1) + " to take its values as categories, or --ignore " +
               std::to_string(i + 1) + " to leave it out";
      findings_.error(request_.csv_file, line, why);
    }
    return ok;
  }

  // Turns the value of an option into an index, reporting a failure under the option's name. It
  // needs field_count_ and header_names to be set, and leaves index alone on failure.
  bool chosen(const std::string& option, const std::string& given, std::size_t& index) {
    const std::optional<std::vector<std::string>>& names = plan_.header_names;
    ChosenColumn c = choose_column(given, names ? &*names : nullptr, field_count_);
    if (!c.index) {
      findings_.error(request_.csv_file, 0, option + " " + name_shown(given) + ": " + c.error);
      return false;
    }
    index = *c.index;
    return true;
  }

  bool roles_from_command_line() {
    std::vector<Column>& columns = plan_.columns;
    // Every column starts as an input, so with --class the ones neither ignored nor the class need
    // no further step. The ignored ones are marked first, because the clash with --class and the
    // count of kept columns both look at that role.
    for (Column& c : columns) c.role = Role::input;
    bool ok = true;
    for (const std::string& given : request_.ignored_columns) {
      std::size_t index = 0;
      if (chosen("--ignore", given, index))
        columns[index].role = Role::ignored;
      else
        ok = false;
    }
    if (!ok) return false;
    if (request_.class_column) {
      std::size_t index = 0;
      if (!chosen("--class", *request_.class_column, index)) return false;
      if (columns[index].role == Role::ignored) {
        findings_.error(request_.csv_file, 0,
                        "--class " + name_shown(*request_.class_column) + " is also given to --ignore");
        return false;
      }
      columns[index].role = Role::class_label;
      return true;
    }
    // The first N columns that are kept are the inputs, the next M the targets.
    std::size_t kept = 0;
    // With --inputs 2 --outputs 1 --ignore 2, columns 1 and 3 become inputs and column 4 the
    // target: an ignored column does not advance kept.
    for (Column& c : columns) {
      if (c.role == Role::ignored) continue;
      c.role = kept++ < request_.inputs.value_or(0) ? Role::input : Role::target;
    }
    return true;
  }

  bool roles_of_other() {
    const ImportRecord& other = *other_;
    std::vector<Column>& columns = plan_.columns;
    const bool named = plan_.header_names.has_value();
    std::vector<const Column*> other_inputs = other.with_role(Role::input);
    // The width alone tells a full table from one of inputs only, and the full table is tried
    // first. Each column is copied whole from the other record, so its role and text mark come
    // along.
    if (field_count_ == other.columns.size()) {
      for (std::size_t i = 0; i < field_count_; ++i) {
        // The table's own name is saved, since the copy overwrites it before the two are compared.
        std::string name = columns[i].name;
        columns[i] = other.columns[i];
        if (named && !names_agree(name, other.columns[i])) return columns_differ(i, name, other.columns[i].name);
      }
      return true;
    }
    if (field_count_ == other_inputs.size()) {
      // New rows to predict: the input columns alone, in their order.
      plan_.truth = false;
      for (std::size_t i = 0; i < field_count_; ++i) {
        std::string name = columns[i].name;
        columns[i] = *other_inputs[i];
        // The number must be the place in this table: if the other's column 1 was its target, its
        // column 2 becomes column 1 here. The names are still compared with the unchanged record,
        // whose default name goes by its old number.
        columns[i].number = static_cast<std::uint32_t>(i + 1);
        if (named && !names_agree(name, *other_inputs[i])) return columns_differ(i, name, other_inputs[i]->name);
      }
      return true;
    }
    findings_.error(request_.csv_file, plan_.first_data_line == 1 ? 1 : 0,
                    "the table has " + counted(field_count_, "column") + ", but " + *request_.scale_from + " is of " +
                        counted(other.columns.size(), "column") + " (or " + counted(other_inputs.size(), "input") +
                        " alone, for new rows to predict)");
    return false;
  }

  bool columns_differ(std::size_t i, const std::string& here, const std::string& there) {
    findings_.error(request_.csv_file, 1,
                    "column " + std::to_string(i + 1) + " is named " + echoed(here) + ", but " + *request_.scale_from +
                        " has " + echoed(there) + " there");
    return false;
  }

  const ImportRequest& request_;
  const ImportRecord* other_;
  toolkit::Findings& findings_;
  std::size_t field_count_ = 0;
  ColumnPlan plan_;
};

}  // namespace

std::string default_column_name(std::size_t number) { return "column " + std::to_string(number); }

toolkit::MissingValues missing_values_of(const ImportRequest& request) {
  toolkit::MissingValues missing;
  // The values are added after those a MissingValues already holds, so the built-in ones stay in
  // force.
  missing.fields.insert(missing.fields.end(), request.missing_values.begin(), request.missing_values.end());
  missing.fill = !request.drop_missing;
  return missing;
}

std::size_t ColumnPlan::input_neurons() const {
  std::size_t neurons = 0;
  // The inputs lead in values, so stopping at inputs leaves the targets out of the sum.
  for (std::size_t k = 0; k < inputs; ++k) neurons += columns[values[k]].neurons();
  return neurons;
}

std::string ColumnPlan::field_label(std::size_t column) const {
  std::string label = "field " + std::to_string(column + 1);
  const std::string& name = columns[column].name;
  // A default name is left out only when it fits the place: "column 2" copied to place 1 is shown
  // as "field 1 (column 2)".
  if (name != default_column_name(column + 1)) label += " (" + name_shown(name) + ")";
  return label;
}

std::optional<ColumnPlan> plan_columns(const ImportRequest& request, const ImportRecord* other, const Table& table,
                                       toolkit::Findings& findings) {
  if (table.lines.empty()) {
    findings.error(request.csv_file, 0, "the file holds no data line, so there is no row to write");
    return std::nullopt;
  }
  return Planner(request, other, findings).plan(table);
}

void field_count_error(const ImportRequest& request, const ColumnPlan& plan, char separator, const std::string& file,
                       std::size_t line, std::size_t fields, toolkit::Findings& findings) {
  const std::size_t expected = plan.columns.size();
  std::string expectation = "the table has " + std::to_string(expected) + " columns";
  // Both counts can be read here because import_conflicts refuses an import that has neither
  // --class nor --scale-from unless both are given.
  if (numeric_mode(request)) {
    const std::size_t ignored = request.ignored_columns.size();
    expectation = "--inputs " + std::to_string(*request.inputs) + " --outputs " + std::to_string(*request.outputs) +
                  (ignored == 0 ? "" : " with " + counted(ignored, "column") + " ignored") + " needs " +
                  std::to_string(expected);
  }
  findings.repeated_error(
      file + ":fields:" + std::to_string(fields), file, line,
      "the line has " + counted(fields, "field") + ", but " + expectation + " (separator '" + separator + "')");
}

// Runs before the header is settled, so on the command line's side only columns given by number
// can be told. One given by name is passed over, and an index beyond the table matches no field.
std::set<std::size_t> text_columns(const ImportRequest& request, const ImportRecord* other) {
  std::set<std::size_t> text;
  if (other) {
    for (const Column& c : other->columns)
      if (c.role == Role::class_label || c.role == Role::ignored || c.text) text.insert(c.number - 1);
    return text;
  }
  for (const std::optional<std::string>& given : {request.class_column})
    if (given)
      if (std::optional<std::size_t> c = column_by_number(*given)) text.insert(*c);
  for (const std::vector<std::string>* list : {&request.ignored_columns, &request.text_columns})
    for (const std::string& given : *list)
      if (std::optional<std::size_t> c = column_by_number(given)) text.insert(*c);
  return text;
}

}  // namespace data
