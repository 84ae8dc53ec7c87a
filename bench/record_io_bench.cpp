// Throughput of the two bulk transfers: the free-form read of 10^6 reals and
// the list-directed write of 10^6 singles (one system call per record).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "record_io/connection.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"

namespace {

// A multiple of 5, because FreeReadRecordByRecord moves five values per call: its rows start at 0,
// 5, ... 999,995 and fill the vector exactly. Any other count would send the last span past the
// end.
constexpr std::size_t value_count = 1'000'000;
constexpr int bench_unit = 40;

std::vector<float> random_singles() {
  // The fixed seed gives every run and every benchmark here the same values, so their times rest
  // on the same data.
  std::mt19937 generator(809985);
  std::uniform_real_distribution<float> weights(-1.0f, 1.0f);
  std::vector<float> values(value_count);
  for (float& v : values) v = weights(generator);
  return values;
}

// The list-directed write keeps 7 significant digits, so a value read back
// lies within half a unit of the 7th digit of the value written.
bool read_back_matches(const std::vector<float>& written, const std::vector<float>& read) {
  // The worst case is a magnitude just above a power of ten: for 0.1000000 half a unit of the 7th
  // digit is 5e-8, or 5e-7 of the value. Rounding to a float adds about 6e-8 of the value, which
  // 6e-7 still covers. A written 0 must come back as exactly 0.
  for (std::size_t i = 0; i < written.size(); ++i)
    if (std::fabs(static_cast<double>(read[i]) - written[i]) > 6e-7 * std::fabs(written[i])) return false;
  return true;
}

// A temporary directory for the benchmark's files, removed at exit.
class ScratchFiles {
 public:
  ScratchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    // mkdtemp puts the real name in place of the X's in this buffer, so dir_ is set only after the
    // call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
  }
  ~ScratchFiles() {
    // With an error code a failed removal is reported there instead of thrown; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string file(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

std::string scratch_file(const char* name) {
  // Made on the first call and shared by later ones. Google Benchmark may run a function several
  // times to settle its iteration count, and each run finds the same directory.
  static ScratchFiles files;
  return files.file(name);
}

void ListWriteSingles(benchmark::State& state) {
  std::vector<float> values = random_singles();
  std::string path = scratch_file("written.dat");
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    record_io::connect(bench_unit, path, record_io::ConnectStatus::unknown);
    record_io::write_list(bench_unit, {std::span<const float>(values)});
    record_io::disconnect(bench_unit);
    // Summed over the iterations, since SetBytesProcessed takes the total; the size query falls
    // within the timed loop.
    bytes += std::filesystem::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["records"] = static_cast<double>(value_count / 5);
}

void FreeReadReals(benchmark::State& state) {
  std::vector<float> values = random_singles();
  std::string path = scratch_file("read.dat");
  record_io::connect(bench_unit, path, record_io::ConnectStatus::unknown);
  record_io::write_list(bench_unit, {std::span<const float>(values)});
  record_io::disconnect(bench_unit);
  std::uintmax_t size = std::filesystem::file_size(path);

  std::vector<float> read_back(value_count);
  for (auto _ : state) {
    record_io::connect(bench_unit, path, record_io::ConnectStatus::old_file);
    record_io::read_free(bench_unit, {std::span<float>(read_back)});
    record_io::disconnect(bench_unit);
    benchmark::DoNotOptimize(read_back.data());
  }
  // Each iteration overwrites read_back, so this compares what the last one read, outside the
  // timed loop.
  if (!read_back_matches(values, read_back)) state.SkipWithError("the values read differ from those written");
  state.SetBytesProcessed(static_cast<std::int64_t>(size * state.iterations()));
}

void FreeReadRecordByRecord(benchmark::State& state) {
  std::vector<float> values = random_singles();
  std::string path = scratch_file("rows.dat");
  record_io::connect(bench_unit, path, record_io::ConnectStatus::unknown);
  // The 200,000 writing calls come before the timed loop, so only the reading calls below are
  // measured.
  for (std::size_t row = 0; row < value_count; row += 5)
    record_io::write_list(bench_unit, {std::span<const float>(values.data() + row, 5)});
  record_io::disconnect(bench_unit);
  std::uintmax_t size = std::filesystem::file_size(path);

  std::vector<float> read_back(value_count);
  for (auto _ : state) {
    record_io::connect(bench_unit, path, record_io::ConnectStatus::old_file);
    for (std::size_t row = 0; row < value_count; row += 5)
      record_io::read_free(bench_unit, {std::span<float>(read_back.data() + row, 5)});
    record_io::disconnect(bench_unit);
    benchmark::DoNotOptimize(read_back.data());
  }
  if (!read_back_matches(values, read_back)) state.SkipWithError("the values read differ from those written");
  state.SetBytesProcessed(static_cast<std::int64_t>(size * state.iterations()));
}

BENCHMARK(ListWriteSingles)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeReadReals)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeReadRecordByRecord)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
