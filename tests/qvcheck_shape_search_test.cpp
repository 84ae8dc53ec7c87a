// The search for the shapes whose rows a weight file's lines hold. Small
// files against a plain search of every shape; files of 10 million values
// by the work the search does (the shapes it tries and the places it looks
// at), which must grow with the values, not with their square; and the real
// qvcheck on such a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <tuple>

#include "check/shape_search.h"
#include "qvcheck_test_files.h"

namespace {

using check::LineEnds;
using check::SearchWork;
using check::shapes_that_fit;
using network::NetworkShape;

using Lines = std::vector<std::size_t>;  // the values on each line

// Whether row reads of the shape, each starting on a new line and taking
// whole lines until it has its values, use the lines up exactly: the plain
// way, line by line.
bool rows_fit_lines(const Lines& lines, NetworkShape s) {
  std::vector<std::size_t> rows(static_cast<std::size_t>(s.hidden), static_cast<std::size_t>(s.inputs));
  rows.insert(rows.end(), static_cast<std::size_t>(s.outputs), static_cast<std::size_t>(s.hidden));
  rows.push_back(static_cast<std::size_t>(s.hidden));
  rows.push_back(static_cast<std::size_t>(s.outputs));
  std::size_t line = 0;
  for (std::size_t wanted : rows) {
    std::size_t got = 0;
    do {
      if (line == lines.size()) return false;
      got += lines[line++];
    } while (got < wanted);
    if (got != wanted) return false;
  }
  for (; line < lines.size(); ++line)
    if (lines[line] != 0) return false;
  return true;
}

int distance(NetworkShape a, NetworkShape b) {
  return (a.inputs != b.inputs) + (a.hidden != b.hidden) + (a.outputs != b.outputs);
}

// Every shape of the file's total, tried one by one, nearest to `wanted`
// first, then by hidden neurons, then by outputs.
std::vector<NetworkShape> every_fitting_shape(const Lines& lines, NetworkShape wanted) {
  std::size_t total = 0;
  for (std::size_t n : lines) total += n;
  std::vector<NetworkShape> fitting;
  for (std::size_t h = 1; h <= total; ++h)
    for (std::size_t o = 1; o <= total; ++o)
      for (std::size_t i = 1; h * (i + 1) + o * (h + 1) <= total; ++i) {
        NetworkShape s{static_cast<std::int32_t>(i), static_cast<std::int32_t>(h), static_cast<std::int32_t>(o)};
        if (h * (i + 1) + o * (h + 1) == total && rows_fit_lines(lines, s)) fitting.push_back(s);
      }
  std::stable_sort(fitting.begin(), fitting.end(), [&](NetworkShape a, NetworkShape b) {
    return std::tuple(distance(a, wanted), a.hidden, a.outputs) < std::tuple(distance(b, wanted), b.hidden, b.outputs);
  });
  return fitting;
}

LineEnds ends_of(const Lines& lines) {
  LineEnds ends;
  for (std::size_t n : lines) ends.add_line(n);
  return ends;
}

// The lines the programs write for a shape: each row one write, five
// values to a line.
Lines written_lines(NetworkShape s) {
  Lines lines;
  auto row = [&](std::size_t values) {
    for (; values > 5; values -= 5) lines.push_back(5);
    lines.push_back(values);
  };
  for (int k = 0; k < s.hidden; ++k) row(static_cast<std::size_t>(s.inputs));
  for (int j = 0; j < s.outputs; ++j) row(static_cast<std::size_t>(s.hidden));
  row(static_cast<std::size_t>(s.hidden));
  row(static_cast<std::size_t>(s.outputs));
  return lines;
}

std::string shapes_text(const std::vector<NetworkShape>& shapes) {
  std::string text;
  for (NetworkShape s : shapes)
    text += std::to_string(s.inputs) + "-" + std::to_string(s.hidden) + "-" + std::to_string(s.outputs) + " ";
  return text;
}

TEST(ShapeSearch, FindsWhatAPlainSearchOfEveryShapeFinds) {
  struct Case {
    const char* name;
    Lines lines;
    NetworkShape wanted;
  };
  std::vector<Case> cases = {
      {"a 2-3-3 file", {2, 2, 2, 3, 3, 3, 3, 3}, {2, 2, 3}},
      {"a 2-3-3 file, all counts wrong", {2, 2, 2, 3, 3, 3, 3, 3}, {7, 7, 7}},
      {"a 2-3-3 file with blank lines", {0, 2, 2, 0, 0, 2, 3, 3, 3, 0, 3, 3, 0}, {2, 3, 2}},
      {"one value a line", Lines(60, 1), {3, 4, 5}},
      {"one line", {120}, {3, 4, 5}},
      {"written for 7-6-4", written_lines({7, 6, 4}), {7, 5, 4}},
      {"written for 12-10-3", written_lines({12, 10, 3}), {0, 0, 0}},
      {"written for 1-1-1", written_lines({1, 1, 1}), {1, 1, 2}},
  };
  std::mt19937 random(20261223);
  for (int n = 0; n < 40; ++n) {
    Lines lines(5 + random() % 60);
    for (std::size_t& values : lines) values = random() % 6;
    cases.push_back({"random lines", lines, {static_cast<std::int32_t>(random() % 5), 3, 2}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NetworkShape> expected = every_fitting_shape(c.lines, c.wanted);
    for (std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{100000}}) {
      SearchWork work;
      std::vector<NetworkShape> found = shapes_that_fit(ends_of(c.lines), c.wanted, limit, &work);
      std::vector<NetworkShape> first(expected.begin(),
                                      expected.begin() + static_cast<std::ptrdiff_t>(std::min(limit, expected.size())));
      EXPECT_EQ(shapes_text(found), shapes_text(first)) << "limit " << limit;
      EXPECT_FALSE(work.cut_short);
    }
  }
}

// Files of about 10 million values: the work may grow with the values, a few
// times over, but never with their square.
TEST(ShapeSearch, WorksInProportionToTheValues) {
  struct Case {
    const char* name;
    Lines lines;
    NetworkShape wanted;
    std::string nearest;  // the shapes that fit, nearest first
  };
  // 3000 * 3001 + 300 * 3001 = 9903300 values.
  const Case cases[] = {
      {"written for 3000-3000-300, one hidden neuron short",
       written_lines({3000, 3000, 300}),
       {3000, 2999, 300},
       "3000-3000-300 "},
      {"written for 3000-3000-300, every count wrong", written_lines({3000, 3000, 300}), {100, 100, 100}, ""},
      {"one line of all values", {9'903'300}, {3000, 2999, 300}, ""},
      // Every shape fits: the nearest come first.
      {"one value a line", Lines(9'903'300, 1), {3000, 2999, 300}, "3000-3000-300 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEnds ends = ends_of(c.lines);
    const std::size_t values = ends.total();
    ASSERT_EQ(values, std::size_t{9'903'300});
    SearchWork work;
    std::vector<NetworkShape> found = shapes_that_fit(ends, c.wanted, 3, &work);
    EXPECT_FALSE(work.cut_short);
    EXPECT_LE(work.shapes_tried, 2 * values);
    EXPECT_LE(work.row_ends_looked_at, 8 * values);
    // Each shape found fits, as the plain reads tell, and they come nearest first.
    EXPECT_EQ(shapes_text(found).rfind(c.nearest, 0), 0u) << shapes_text(found);
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_TRUE(rows_fit_lines(c.lines, found[k])) << shapes_text({found[k]});
      if (k > 0) {
        EXPECT_LE(distance(found[k - 1], c.wanted), distance(found[k], c.wanted));
      }
    }
    std::cout << "      " << c.name << ": " << work.shapes_tried << " shapes tried, " << work.row_ends_looked_at
              << " places looked at for " << values << " values; found " << shapes_text(found) << "\n";
  }
}

// The real checker on a weight file of a million values, for 1000-900-100,
// named by a prediction parameter file that says 899 hidden neurons.
TEST(ShapeSearch, TheCheckerNamesTheShapeOfALargeWeightFile) {
  test_support::ScratchDir dir;
  {
    std::ofstream out(dir.file("W.dat"), std::ios::binary);
    for (std::size_t values : written_lines({1000, 900, 100})) {
      for (std::size_t v = 0; v < values; ++v) out << (v == 0 ? "0.5" : " 0.5");
      out << "\n";
    }
  }
  std::string datasets;
  for (int i = 0; i < 1000; ++i) datasets += "0.5 ";
  dir.write("D.dat", datasets + "'one'\n");
  dir.write("V.Par",
            "W.dat 'weights'\nD.dat 'datasets'\nR.Res 'results'\n1000 inputs\n899 hidden\n100 outputs\n"
            "1 datasets\n");
  test_support::Result result = check_test::run_qvcheck(dir, {"--memory=64G", "V.Par"});
  EXPECT_EQ(result.exit_status, 1);
  // 899 hidden rows take 179800 lines of five values; the first output row
  // takes 899 values from the next 180 lines, the last of which holds five.
  const std::string expected =
      "W.dat:179980: error: the weights do not fit the shape 1000-899-100 (1000 inputs, 899 hidden, 100 outputs) of "
      "V.Par: the row of output neuron 1 (899 values) ends inside line 179980, which holds 1 more value; Vosmerk "
      "puts weights in the wrong places and prints outputs that mean nothing\n"
      "W.dat:1: note: its rows fit the shape 1000-900-100 (1000 inputs, 900 hidden, 100 outputs)";
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

}  // namespace
