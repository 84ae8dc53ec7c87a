/*
 * Looks beside a weight file for imports of another network shape that its rows fit as well, and
 * words a note about them. The records in that directory are read in order of name, and each
 * usable shape is tried against the weight file. The note is worded from the resulting list and is
 * empty when the list is.
 */
#include "toolkit/fitting_imports.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "toolkit/import_record.h"
#include "toolkit/shown_text.h"
#include "toolkit/weight_fit.h"

namespace toolkit {
namespace {

// The extension of an import's record.
constexpr char record_extension[] = ".qvdata";

}  // namespace

std::vector<FittingImport> imports_the_rows_fit(const std::string& weight_file, network::NetworkShape shape) {
  std::filesystem::path directory = std::filesystem::path(weight_file).parent_path();
  // A bare file name has an empty parent path, which the iterator could not open.
  if (directory.empty()) directory = ".";
  std::vector<std::string> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::error_code ignored;
    if (entry.path().extension() == record_extension && entry.is_regular_file(ignored))
      records.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting keeps the list and the note's wording stable.
  std::sort(records.begin(), records.end());
  auto key = [](network::NetworkShape s) { return std::tuple(s.inputs, s.hidden, s.outputs); };
  // Each shape is read once, however many imports have it.
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, bool> fits;
  std::vector<FittingImport> found;
  for (const std::string& name : records) {
    ReadRecord read = read_import_record((directory / name).string());
    if (!read.record) continue;
    const network::NetworkShape other = read.record->shape;
    if (key(other) == key(shape) || other.inputs <= 0 || other.hidden <= 0 || other.outputs <= 0) continue;
    // The false only holds the place until the fit is worked out: two imports of shape 2, 1, 3
    // cost one fit, and both are listed if it holds.
    auto [at, added] = fits.try_emplace(key(other), false);
    if (added) at->second = fit_weight_file(weight_file, other).fits;
    if (at->second) found.push_back({name, other});
  }
  return found;
}

std::string fitting_imports_note(const std::vector<FittingImport>& imports) {
  if (imports.empty()) return {};
  std::string text = "its rows fit ";
  for (std::size_t i = 0; i < imports.size(); ++i)
    text += (i == 0 ? "" : " and ") + name_shown(imports[i].record) + "'s " + shape_counts(imports[i].shape);
  return text + ": they look like the weights of " + (imports.size() == 1 ? "that import's" : "another import's") +
         " network, whose training writes the same weight file; train this network again, or keep each import in a "
         "directory of its own";
}

}  // namespace toolkit
