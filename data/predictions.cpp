/*
 * Reads an import's record and network, prepares the rows of a new table as the import prepared
 * its own, runs the forward pass and makes one line of predictions for each row kept. predict
 * builds a Prediction for a single call; its run drives predict_rows and then prints the findings,
 * so a fault travels through the shared findings_ and a false return. The model, the output's
 * name, the columns and the heading are checked before any row is prepared. The whole text is
 * built in memory before put, so a fault in the rows leaves no partial table.
 */
#include "data/predictions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <span>

#include "data/class_rule.h"
#include "data/csv_table.h"
#include "data/new_rows.h"
#include "data/prediction_model.h"
#include "data/predictions_table.h"
#include "data/results_table.h"
#include "data/value_preparation.h"
#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "record_io/new_file_set.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/number_text.h"
#include "toolkit/scaling.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::echoed;
using toolkit::Findings;
using toolkit::ImportRecord;
using Role = ImportRecord::Role;

constexpr int written = 0;
constexpr int not_written = 1;

// The class of a row with an output that is not a number, as the score
// shows it.
constexpr char no_class[] = "(none)";

// The rows of the table that are predicted, each prepared as the import
// prepared its rows: the values of the input neurons, row after row.
struct PreparedRows {
  // One entry for each row kept, in step with inputs, which holds the same number of values for
  // each: with 3 input neurons, the row at ids[2] starts at inputs[6].
  std::vector<std::string> ids;
  std::vector<float> inputs;
};

// Things counted, and what a message says of the first.
struct Counted {
  std::size_t count = 0;
  std::size_t first_line = 0;
  std::string first;
  void add(std::size_t line, std::string text) {
    // The test sees the count before this addition, so only the first call sets the place and the
    // text; later ones just raise the count.
    if (count++ > 0) return;
    first_line = line;
    first = std::move(text);
  }
  // Joins a row's counts to the table's. Rows are joined in table order, so a place already held
  // is the earlier one and stays.
  void add(const Counted& more) {
    if (more.count == 0) return;
    if (count == 0) {
      first_line = more.first_line;
      first = more.first;
    }
    count += more.count;
  }
};

class Prediction {
 public:
  Prediction(const PredictRequest& request, std::ostream& out, std::ostream& errors)
      : request_(request), out_(out), errors_(errors), record_path_(request.name + ".qvdata") {}

  int run() {
    const bool done = predict_rows();
    // The repeated errors that prepare_rows reports are closed before the findings are printed and
    // their errors counted.
    findings_.close_repeats();
    findings_.print(errors_);
    if (!done || findings_.errors() > 0) {
      errors_ << "qvdata: nothing written: " << counted(findings_.errors(), "error") << '\n';
      return not_written;
    }
    return written;
  }

 private:
  bool predict_rows() {
    toolkit::ReadRecord read = toolkit::read_import_record(record_path_);
    if (!read.record) return fail(record_path_, 0, read.error);
    record_ = std::move(*read.record);
    // The true allows a model without NAME_test.Par, so an import that had no test rows can still
    // predict.
    std::optional<PredictionModel> model =
        read_prediction_model({request_.name, request_.weight_file, true}, record_, findings_);
    if (!model) return false;
    // Needs the model, whose file names it compares with --output, but no row: a name that is
    // refused costs no reading of the table.
    if (!output_is_free(*model)) return false;

    std::optional<Table> table = read_table(request_.csv_file, request_.separator, request_.decimal_comma);
    // The reason is what read_table left in errno, so no call that may change errno belongs
    // between the two.
    if (!table) return fail(request_.csv_file, 0, "cannot be read: " + std::string(std::strerror(errno)));
    std::optional<NewColumns> columns = match_new_columns(
        {request_.csv_file, request_.id_column, request_.header, request_.decimal_comma}, record_, *table, findings_);
    if (!columns) return false;
    const std::vector<PredictionColumn> heading = heading_of(*columns);
    // An --id column headed "class", for example, clashes with the column of the predicted class
    // and stops the prediction here.
    if (std::optional<std::string> clash = name_clash(heading)) return fail(record_path_, 0, *clash);
    const PreparedRows rows = prepare_rows(*table, *columns);
    // prepare_rows goes through the whole table before this stops, so one run reports the bad rows
    // together and not one at a time.
    if (findings_.errors() > 0) return false;
    // Reached when the table has no data rows, or when --skip-bad-rows left out every one.
    if (rows.ids.empty()) return fail(request_.csv_file, 0, "no row is left to predict");

    const auto count = static_cast<std::int32_t>(rows.ids.size());
    const network::NetworkShape shape = model->settings.shape;
    predict::DatasetTable datasets(count, shape.inputs);
    // The copy relies on each prepared row having exactly shape.inputs values, which is why the
    // model's shape must have the inputs of the record's network; with fewer, it would read past
    // the end of rows.inputs.
    for (std::size_t d = 0; d < datasets.datasets(); ++d) {
      const std::span<float> inputs = datasets.inputs(d);
      std::copy_n(rows.inputs.begin() + static_cast<std::ptrdiff_t>(d * inputs.size()), inputs.size(), inputs.begin());
    }
    predict::NetworkOutputs outputs(count, shape);
    predict::compute_outputs(model->weights, datasets, outputs);

    std::string text;
    std::vector<std::string> fields;
    for (const PredictionColumn& column : heading) fields.push_back(column.name);
    text += prediction_line(fields, request_.format);
    for (std::size_t d = 0; d < outputs.datasets(); ++d) {
      // Assigning the list drops the fields of the line before, the heading's included, so
      // add_predictions appends to the identifier alone.
      fields = {rows.ids[d]};
      add_predictions(outputs.outputs(d), fields);
      text += prediction_line(fields, request_.format);
    }
    return put(text);
  }

  // The table's heading: the identifier, then the class and each class's
  // output, or each target.
  std::vector<PredictionColumn> heading_of(const NewColumns& columns) const {
    // The order must stay that in which predict_rows and add_predictions push a row's fields:
    // nothing else ties a name to its value.
    std::vector<PredictionColumn> heading{{columns.id_name, columns.id ? "the --id column" : "the rows' identifier"}};
    if (!record_.classes.empty()) {
      heading.push_back({"class", "the predicted class"});
      for (const std::string& name : record_.classes)
        heading.push_back({name, "the output of the class " + echoed(name)});
    } else {
      for (const ImportRecord::Column* target : record_.with_role(Role::target))
        heading.push_back({target->name, "the target " + echoed(target->name)});
    }
    return heading;
  }

  // Every data row, its inputs as the import's preparation makes them; a
  // field it cannot prepare is an error, or leaves its row out.
  PreparedRows prepare_rows(const Table& table, const NewColumns& columns) {
    // Scaling and missing values follow the import's record, but the decimal sign is the new
    // table's own.
    const ValuePreparation preparation(toolkit::Scaling(record_), record_.missing, request_.decimal_comma ? ',' : '.');
    const std::vector<const ImportRecord::Column*> inputs = record_.with_role(Role::input);
    PreparedRows rows;
    std::vector<std::string> fields;
    std::vector<WrittenValue> values;
    Counted left_out;  // rows, with the fault of the first
    Counted filled;    // missing values filled in, with the first's place
    Counted outside;   // values outside the training range, with the first's place
    Counted unseen;    // categories the training rows never had
    // Rows count from 1 at the first data line, and a row left out still uses up its number: with
    // first_data_line 1, lines[3] is row 3 whether or not row 2 was kept. Findings are placed by
    // line.number instead.
    for (std::size_t n = columns.first_data_line; n < table.lines.size(); ++n) {
      const TableLine& line = table.lines[n];
      const std::string row = "row " + std::to_string(n - columns.first_data_line + 1);
      split_fields(table.text(line), table.separator, fields);
      // A wrong number of fields is an error even with --skip-bad-rows, which covers only fields
      // that cannot be prepared. The count is part of the key, so rows with 5 fields are reported
      // apart from rows with 7.
      if (fields.size() != columns.fields) {
        findings_.repeated_error(request_.csv_file + ":fields:" + std::to_string(fields.size()), request_.csv_file,
                                 line.number,
                                 row + " has " + counted(fields.size(), "field") + ", but the table has " +
                                     std::to_string(columns.fields) + " columns (separator '" + table.separator + "')");
        continue;
      }
      values.clear();
      std::string fault;
      // Held for the row alone and joined to the table's counts once all its fields are good: a
      // row whose third field is bad must not count the value filled in for its first.
      Counted row_filled, row_outside, row_unseen;
      // Goes through the inputs in the import's order, and columns.inputs tells where each stands
      // in the new table, so the network gets its values in the order it was trained on however
      // the new columns are arranged. The first fault ends the row.
      for (std::size_t k = 0; k < inputs.size() && fault.empty(); ++k) {
        const std::size_t c = columns.inputs[k];
        const std::string& field = fields[c];
        fault = fault_text(preparation.fault(*inputs[k], field), *inputs[k], field);
        if (!fault.empty()) {
          fault = row + ", " + columns.field_label(c) + fault;
          // With --skip-bad-rows the fault goes only into the note after the loop, since an error
          // here would stop the whole prediction.
          if (!request_.skip_bad_rows)
            findings_.repeated_error(request_.csv_file + ":" + std::to_string(c), request_.csv_file, line.number,
                                     fault);
        } else {
          preparation.add(*inputs[k], field, values);
          if (preparation.filled_in(*inputs[k], field))
            row_filled.add(line.number, row + ", " + columns.field_label(c));
          if (preparation.outside_training_range(*inputs[k], field))
            row_outside.add(line.number, row + ", " + columns.field_label(c));
          if (preparation.unseen(*inputs[k], field))
            row_unseen.add(line.number, (preparation.missing(field) ? std::string("a missing value") : echoed(field)) +
                                            " in " + row + ", " + columns.field_label(c));
        }
      }
      if (!fault.empty()) {
        left_out.add(line.number, fault);
        continue;
      }
      filled.add(row_filled);
      outside.add(row_outside);
      unseen.add(row_unseen);
      rows.ids.push_back(columns.id ? fields[*columns.id] : std::to_string(n - columns.first_data_line + 1));
      // The network takes the floats directly; the text of a WrittenValue serves only where a file
      // is written.
      for (const WrittenValue& v : values) rows.inputs.push_back(v.value);
    }
    // left_out counts bad rows without --skip-bad-rows as well, but those are errors already and
    // need no note.
    if (request_.skip_bad_rows && left_out.count > 0)
      findings_.note(request_.csv_file, left_out.first_line,
                     counted(left_out.count, "row") + " left out (--skip-bad-rows), the first: " + left_out.first);
    if (filled.count > 0)
      findings_.note(request_.csv_file, filled.first_line,
                     filled_in_words(filled.count) + ", the first in " + filled.first);
    if (outside.count > 0)
      findings_.note(request_.csv_file, outside.first_line,
                     counted(outside.count, "value") + (outside.count == 1 ? " lies" : " lie") +
                         " outside the range of the training rows, the first in " + outside.first);
    if (unseen.count > 0)
      findings_.note(request_.csv_file, unseen.first_line,
                     counted(unseen.count, "value") + (unseen.count == 1 ? " is a category" : " are categories") +
                         " the training rows never had, taken as zeros: the first " + unseen.first);
    return rows;
  }

  // What is wrong with a field, after its column's label; empty when nothing is.
  std::string fault_text(FieldFault fault, const ImportRecord::Column& column, const std::string& field) const {
    // The texts begin with a blank because prepare_rows appends them to the column's label, and it
    // takes an empty text to mean that the field can be used.
    switch (fault) {
      case FieldFault::none: return {};
      case FieldFault::no_number: {
        std::string why =
            field.empty() ? " is empty: every input needs a number" : " " + echoed(field) + " is no number";
        // For the field 1,5 the message also names the option that would let it be read.
        if (!request_.decimal_comma && field.find(',') != std::string::npos)
          why += " (for a decimal comma, give --decimal-comma)";
        return why;
      }
      case FieldFault::beyond_single:
        return " " + echoed(field) + " does not fit a single-precision number (at most about 3.4E38)";
      case FieldFault::missing:
        return " is missing, and " + request_.name +
               ".qvdata gives no value for it (its import left out such "
               "rows, or is of an earlier qvdata)";
      case FieldFault::beyond_scaled_single:
        return " " + echoed(field) + ", scaled by the training range " + toolkit::shortest(column.low) + " to " +
               toolkit::shortest(column.high) + ", is no finite single-precision number";
    }
    return {};
  }

  // One prediction's fields after the identifier.
  void add_predictions(std::span<const float> outputs, std::vector<std::string>& fields) const {
    if (!record_.classes.empty()) {
      std::vector<std::optional<double>> printed;
      // The class is chosen from the outputs as printed_output writes them, read back as numbers,
      // while the fields below show the floats themselves.
      for (float o : outputs) printed.push_back(printed_value(printed_output(o)).value);
      const std::optional<std::size_t> chosen = predicted_class(printed);
      fields.push_back(chosen ? record_.classes[*chosen] : no_class);
      for (float o : outputs) fields.push_back(toolkit::shortest(o));
      return;
    }
    // Takes each output back to its target's own units. This needs one output for each target, in
    // the order of with_role, which heading_of follows too.
    const toolkit::Scaling scaling(record_);
    const std::vector<const ImportRecord::Column*> targets = record_.with_role(Role::target);
    for (std::size_t j = 0; j < outputs.size(); ++j)
      fields.push_back(toolkit::shortest(scaling.value_of_output(*targets[j], static_cast<double>(outputs[j]))));
  }

  // Whether --output names a file that may take the predictions: none that
  // exists without --force, and never a file they are made from.
  bool output_is_free(const PredictionModel& model) {
    if (!request_.output) return true;
    const std::string& path = *request_.output;
    std::error_code error;
    // symlink_status looks at the link itself, so a link that points nowhere counts as existing
    // and needs --force.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return true;
    // Stands before the test of --force, which therefore cannot lift it. equivalent compares files
    // and not spellings, so ./new.csv is recognised as new.csv.
    for (const std::string& source : {request_.csv_file, record_path_, model.parameter_file, model.weight_file}) {
      std::error_code ignored;
      if (std::filesystem::equivalent(path, source, ignored))
        return fail(path, 0,
                    "is " + toolkit::visible(source) + ", which the predictions are made from: name another --output");
    }
    if (!request_.force) return fail(path, 0, "exists already; give --force to overwrite it");
    return true;
  }

  // The table to the standard output, or whole to the file of --output.
  bool put(const std::string& text) {
    if (!request_.output) {
      // True means only that the stream took the text; main finds out afterwards whether the
      // output could be written.
      out_ << text;
      return true;
    }
    const std::string& path = *request_.output;
    // Without --force a name that is taken stays as it is, which also covers a file that appeared
    // after output_is_free looked; the EEXIST below reports that case.
    record_io::NewFileSet set(request_.force ? record_io::TakenName::replaced : record_io::TakenName::kept,
                              record_io::LinkedName::replaced);
    std::optional<std::size_t> file = set.add(path);
    // Names --output for a failure of add or write; place gets it to name the file it failed on.
    // The steps run in order and stop at the first failure, whose errno the messages use.
    std::string failed = path;
    if (!file || !set.write(*file, text) || !set.place(failed)) {
      if (errno == EEXIST) return fail(path, 0, "exists already; give --force to overwrite it");
      return fail(failed, 0, "cannot be written: " + std::string(std::strerror(errno)));
    }
    return true;
  }

  bool fail(const std::string& file, std::size_t line, std::string text) {
    findings_.error(file, line, std::move(text));
    return false;
  }

  // Held by reference, as are the streams, so all three must outlive the object; in predict it
  // lives for one expression.
  const PredictRequest& request_;
  std::ostream& out_;
  std::ostream& errors_;
  const std::string record_path_;
  Findings findings_;
  // Filled by predict_rows before any other method uses it. with_role gives pointers to its
  // columns, so it must not be replaced while they are in use.
  ImportRecord record_;
};

}  // namespace

int predict(const PredictRequest& request, std::ostream& out, std::ostream& errors) {
  return Prediction(request, out, errors).run();
}

}  // namespace data
