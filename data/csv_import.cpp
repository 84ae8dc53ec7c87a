#include "data/csv_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "data/messages.h"
#include "data/number_text.h"

namespace qvdata {
namespace {

// The programs keep 20 characters of a file name.
constexpr std::size_t name_capacity = 20;

struct Column {
  std::string name;
  double low = 0.0;
  double high = 0.0;
};

// One data line of the CSV file: its line number and its numbers, each with
// the text it will be written as when it is not scaled.
struct Row {
  std::size_t line = 0;
  std::vector<double> values;
  std::vector<std::string> texts;
};

std::string_view trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(" \t");
  s = s.substr(first, last - first + 1);
  // A field in double quotes, as spreadsheets write them.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  return s;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t at = line.find(separator);
    fields.push_back(trim(line.substr(0, at)));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// A plain decimal number: sign, digits with at most one decimal mark, and an
// exponent. Gives the number in the form the free-form read takes (a decimal
// point) or nothing.
std::optional<std::string> plain_number(std::string_view field, char decimal_mark) {
  std::string text;
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') text += field[i++];
    return i - start;
  };
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
  std::size_t before = digits();
  std::size_t after = 0;
  if (i < field.size() && field[i] == decimal_mark) {
    text += '.';
    ++i;
    after = digits();
  }
  if (before + after == 0) return std::nullopt;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    text += 'E';
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
    if (digits() == 0) return std::nullopt;
  }
  if (i != field.size()) return std::nullopt;
  return text;
}

std::vector<std::string> read_lines(const std::string& path, bool& readable) {
  std::ifstream in(path, std::ios::binary);
  readable = static_cast<bool>(in);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Spreadsheets may begin the file with a byte order mark.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string six_digits(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A file name as a parameter record holds it: quoted, so that blanks,
// commas and slashes stay part of it; a quote inside is doubled.
std::string quoted_name(std::string_view name) {
  std::string text = "'";
  for (char c : name) {
    text += c;
    if (c == '\'') text += '\'';
  }
  return text + "'";
}

// A value and its remark, the remark starting in column 22 as in the shipped
// examples.
std::string parameter_record(const std::string& value, const char* remark) {
  std::string record = value;
  record.resize(std::max<std::size_t>(record.size() + 1, 21), ' ');
  return record + "'" + remark + "'\n";
}

// Writes a new file; an existing one only with `force`. A file that cannot
// be written whole is removed: a cut pattern file would pass for data.
bool write_new_file(const std::string& path, const std::string& bytes, bool force, int& error) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = errno;
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

class Import {
 public:
  Import(const ImportRequest& request, std::ostream& out) : request_(request), out_(out) {}

  int run() {
    if (!read_rows()) return finish();
    if (rows_.empty()) {
      diagnostics_.error(request_.csv_file, 0, "the file holds no data line, so there is no pattern to write");
      return finish();
    }
    if (request_.scale) scale_rows();
    write_files();
    return finish();
  }

 private:
  std::size_t fields() const { return request_.inputs + request_.outputs; }

  bool read_rows() {
    bool readable = false;
    std::vector<std::string> lines = read_lines(request_.csv_file, readable);
    if (!readable) {
      diagnostics_.error(request_.csv_file, 0, "cannot be read: " + std::string(std::strerror(errno)));
      return false;
    }
    const char decimal_mark = request_.decimal_comma ? ',' : '.';
    separator_ = request_.separator;
    bool first = true;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      if (blank(line)) continue;
      if (separator_ == 0) separator_ = request_.decimal_comma || line.find(';') != std::string::npos ? ';' : ',';
      std::vector<std::string_view> parts = split(line, separator_);
      Row row;
      row.line = n + 1;
      std::size_t bad = parts.size();
      for (std::size_t f = 0; f < parts.size(); ++f) {
        std::optional<std::string> text = plain_number(parts[f], decimal_mark);
        if (!text) {
          if (bad == parts.size()) bad = f;
          continue;
        }
        row.values.push_back(std::strtod(text->c_str(), nullptr));
        row.texts.push_back(*text);
      }
      // A first line with a field that is no number, with either decimal
      // mark, is the header.
      bool header = first && std::any_of(parts.begin(), parts.end(), [](std::string_view field) {
                      return !plain_number(field, '.') && !plain_number(field, ',');
                    });
      if (header) {
        first = false;
        header_.assign(parts.begin(), parts.end());
        check_field_count(parts.size(), row.line);
        continue;
      }
      first = false;
      if (!check_field_count(parts.size(), row.line)) continue;
      if (bad != parts.size()) {
        diagnostics_.error(request_.csv_file, row.line,
                           "field " + std::to_string(bad + 1) + " '" + std::string(parts[bad]) +
                               "' is no number" +
                               (request_.decimal_comma ? " (with a decimal comma, fields are separated by ';')"
                                                       : " (for a decimal comma, give --decimal-comma)"));
        continue;
      }
      bool finite = std::all_of(row.values.begin(), row.values.end(), [](double v) { return std::isfinite(v); });
      if (!finite) {
        diagnostics_.error(request_.csv_file, row.line, "a value is too large for a single-precision number");
        continue;
      }
      rows_.push_back(std::move(row));
    }
    return diagnostics_.errors() == 0;
  }

  bool check_field_count(std::size_t count, std::size_t line) {
    if (count == fields()) return true;
    diagnostics_.error(request_.csv_file, line,
                       "the line has " + std::to_string(count) + " fields, but --inputs " +
                           std::to_string(request_.inputs) + " --outputs " + std::to_string(request_.outputs) +
                           " needs " + std::to_string(fields()) + " (separator '" + separator_ + "')");
    return false;
  }

  std::string column_name(std::size_t f) const {
    bool input = f < request_.inputs;
    std::string name = input ? "input " + std::to_string(f + 1) : "target " + std::to_string(f - request_.inputs + 1);
    if (f < header_.size() && !header_[f].empty()) name += " (" + header_[f] + ")";
    return name;
  }

  // Inputs to [0, 1], targets to [0.1, 0.9], which logistic outputs reach.
  void scale_rows() {
    for (std::size_t f = 0; f < fields(); ++f) {
      double low = rows_.front().values[f];
      double high = low;
      for (const Row& row : rows_) {
        low = std::min(low, row.values[f]);
        high = std::max(high, row.values[f]);
      }
      bool input = f < request_.inputs;
      double range = high - low;
      for (Row& row : rows_) {
        double unit = range > 0 ? (row.values[f] - low) / range : (input ? 0.0 : 0.5);
        double scaled = input ? unit : 0.1 + 0.8 * unit;
        row.texts[f] = shortest(static_cast<float>(scaled));
      }
      std::string line = column_name(f) + ": ";
      if (!(range > 0)) {
        line += "always " + shortest(low) + ", written as " + (input ? "0" : "0.5");
      } else if (input) {
        line += "(value - " + shortest(low) + ") / " + shortest(range);
      } else {
        line += "0.1 + 0.8 * (value - " + shortest(low) + ") / " + shortest(range) + "; back: value = " +
                shortest(low) + " + (output - 0.1) * " + shortest(range / 0.8);
      }
      scale_lines_.push_back(line);
    }
  }

  std::string pattern_file_text() const {
    std::string text = "Patterns from " + std::filesystem::path(request_.csv_file).filename().string() + ": " +
                       counted(request_.inputs, "input") + ", then " + counted(request_.outputs, "target") + "\n";
    for (const Row& row : rows_) {
      std::string line;
      for (std::size_t f = 0; f < fields(); ++f) {
        if (f > 0) line += f == request_.inputs ? "    " : " ";
        line += row.texts[f];
      }
      text += line + "\n";
    }
    return text;
  }

  std::string parameter_file_text(const std::string& pattern_name, const std::string& report_name) const {
    std::size_t hidden = request_.hidden.value_or(fields());
    // sumerror is half the sum of the squared errors of every pattern and output.
    double tolerance = request_.rms_error * request_.rms_error * static_cast<double>(rows_.size()) *
                       static_cast<double>(request_.outputs) / 2.0;
    return parameter_record(quoted_name(pattern_name), "pattern file") +
           parameter_record(quoted_name(report_name), "report file") +
           parameter_record(shortest(request_.eta), "learning rate Eta") +
           parameter_record(shortest(request_.alpha), "momentum Alpha") +
           parameter_record(std::to_string(request_.inputs), "input neurons") +
           parameter_record(std::to_string(hidden), "hidden neurons") +
           parameter_record(std::to_string(request_.outputs), "output neurons") +
           parameter_record(std::to_string(rows_.size()), "patterns") +
           parameter_record(six_digits(tolerance), "Error Tolerance");
  }

  void write_files() {
    std::filesystem::path csv(request_.csv_file);
    std::string name = request_.output_name.value_or((csv.parent_path() / csv.stem()).string());
    std::string pattern_path = name + ".Pat";
    std::string parameter_path = name + ".Par";
    std::string base = std::filesystem::path(name).filename().string();
    // The parameter file names the files as the run in their directory opens them.
    std::string pattern_name = base + ".Pat";
    std::string report_name = base + ".Res";
    if (base.empty() || pattern_name.size() > name_capacity) {
      diagnostics_.error(request_.csv_file, 0,
                         "the name '" + base + "' is too long: the programs keep 20 characters of a file name, so " +
                             "NAME in NAME.Pat may have at most 16; give a shorter one with --output NAME");
      return;
    }
    for (const std::string& path : {pattern_path, parameter_path}) {
      if (!request_.force && std::filesystem::exists(path)) {
        diagnostics_.error(path, 0, "exists already; give --force to overwrite it");
      }
    }
    if (diagnostics_.errors() > 0) return;
    int error = 0;
    if (!write_new_file(pattern_path, pattern_file_text(), request_.force, error)) {
      diagnostics_.error(pattern_path, 0, "cannot be written: " + std::string(std::strerror(error)));
      return;
    }
    if (!write_new_file(parameter_path, parameter_file_text(pattern_name, report_name), request_.force, error)) {
      diagnostics_.error(parameter_path, 0, "cannot be written: " + std::string(std::strerror(error)));
      // A pattern file without its parameter file is half an import.
      ::unlink(pattern_path.c_str());
      return;
    }
    written_ = {pattern_path, parameter_path};
  }

  int finish() {
    diagnostics_.print(out_);
    if (diagnostics_.errors() > 0) {
      out_ << "qvdata: nothing written: " << counted(diagnostics_.errors(), "error") << '\n';
      return 1;
    }
    for (const std::string& line : scale_lines_) out_ << "qvdata: scaled " << line << '\n';
    out_ << "qvdata: wrote " << written_[0] << " (" << counted(rows_.size(), "pattern") << ") and " << written_[1]
         << '\n';
    return 0;
  }

  const ImportRequest& request_;
  std::ostream& out_;
  Messages diagnostics_;
  char separator_ = 0;
  std::vector<std::string> header_;
  std::vector<Row> rows_;
  std::vector<std::string> scale_lines_;
  std::vector<std::string> written_;
};

}  // namespace

int import_csv(const ImportRequest& request, std::ostream& out) { return Import(request, out).run(); }

}  // namespace qvdata
