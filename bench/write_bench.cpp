// The programs' record writes against the plain loop that writes the same
// bytes with one write(2) per record, each kind of record in turn, in
// interleaved rounds:
//   results rows  (7X,A10,10X,F6.3), Vosmerk's table
//   target rows   (2X,F7.5,16X,F7.5), Quendar's report
//   weight rows   list-directed rows of 20 singles, 4 records each
//   echoes        list-directed datasets of 10 singles and a label, 3 records
// Columns: the time per record of record_io's write, of the plain loop
// (fields formatted by plain code of its own, bench/plain_records.h), and of
// handing over the finished bytes alone (the system's share), with
// record_io's over the plain loop's. Medians over the rounds; the bytes of
// the two writes are compared in every round.
//
//   write_bench [RECORDS per kind and round, default 200000] [ROUNDS, default 5]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/plain_records.h"
#include "predict/results_table.h"
#include "record_io/connection.h"
#include "record_io/fixed_text.h"
#include "record_io/formatted_write.h"
#include "record_io/list_write.h"
#include "train/training_reports.h"

namespace {

constexpr int bench_unit = 40;

using Clock = std::chrono::steady_clock;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One kind of record: the writes of `count` records by record_io on the
// unit, and by the plain loop on a descriptor.
struct RecordKind {
  const char* name;
  std::size_t records_per_write;
  std::function<void(std::size_t writes)> by_record_io;
  std::function<void(int descriptor, std::size_t writes)> by_plain_loop;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  std::string dir = (std::filesystem::temp_directory_path() / "qv-write-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) plain::give_up("no scratch directory");
  const std::string library_file = dir + "/record_io.txt";
  const std::string plain_file = dir + "/plain.txt";
  const std::string bytes_file = dir + "/bytes.txt";

  // The values, of six decimals as in a user's files (so that none lies
  // halfway at the 7 or 8 digits of the list-directed form, which the plain
  // loop's to_chars would round to even; halves at F6.3 and F7.5 do occur,
  // and both round them up): outputs from 0 to 10 with their labels,
  // targets and outputs from 0 to 1, weights from -1 to 1, inputs from 0
  // to 1.
  std::mt19937 generator(32);
  auto decimals = [&](double low, double high) {
    std::uniform_real_distribution<double> range(low, high);
    return static_cast<float>(std::round(range(generator) * 1e6) / 1e6);
  };
  std::vector<float> outputs(records), targets(2 * records), weights(20 * records), inputs(10 * records);
  std::vector<record_io::FixedText<10>> labels(records);
  for (std::size_t i = 0; i < records; ++i) {
    outputs[i] = decimals(0, 10);
    labels[i] = record_io::FixedText<10>("set " + std::to_string(i));
  }
  for (float& t : targets) t = decimals(0, 1);
  for (float& w : weights) w = decimals(-1, 1);
  for (float& x : inputs) x = decimals(0, 1);

  const std::vector<RecordKind> kinds = {
      {"results rows", 1,
       [&](std::size_t n) {
         for (std::size_t i = 0; i < n; ++i)
           record_io::write_formatted(bench_unit, predict::results_row, labels[i], outputs[i]);
       },
       [&](int fd, std::size_t n) {
         plain::Record record(fd);
         for (std::size_t i = 0; i < n; ++i) {
           std::string& row = record.text();
           row = "       ";
           row += labels[i].view();
           row.append(10, ' ');
           plain::put_fixed(row, 6, 3, outputs[i]);
           record.end();
         }
       }},
      {"target rows", 1,
       [&](std::size_t n) {
         for (std::size_t i = 0; i < n; ++i)
           record_io::write_formatted(bench_unit, train::target_table_row, targets[2 * i], targets[2 * i + 1]);
       },
       [&](int fd, std::size_t n) {
         plain::Record record(fd);
         for (std::size_t i = 0; i < n; ++i) {
           std::string& row = record.text();
           row = "  ";
           plain::put_fixed(row, 7, 5, targets[2 * i]);
           row.append(16, ' ');
           plain::put_fixed(row, 7, 5, targets[2 * i + 1]);
           record.end();
         }
       }},
      {"weight rows", 4,
       [&](std::size_t n) {
         for (std::size_t i = 0; i < n; ++i)
           record_io::write_list(bench_unit, {std::span<const float>(weights.data() + 20 * i, 20)});
       },
       [&](int fd, std::size_t n) {
         plain::Record record(fd);
         for (std::size_t i = 0; i < n; ++i) {
           for (std::size_t k = 0; k < 20; ++k) {
             plain::put_single(record.text(), weights[20 * i + k]);
             if (k % 5 == 4) record.end();
           }
         }
       }},
      {"echoes", 3,
       [&](std::size_t n) {
         for (std::size_t i = 0; i < n; ++i)
           record_io::write_list(bench_unit, {std::span<const float>(inputs.data() + 10 * i, 10), labels[i]});
       },
       [&](int fd, std::size_t n) {
         plain::Record record(fd);
         for (std::size_t i = 0; i < n; ++i) {
           for (std::size_t k = 0; k < 10; ++k) {
             plain::put_single(record.text(), inputs[10 * i + k]);
             if (k % 5 == 4) record.end();
           }
           record.text() = " ";
           record.text() += labels[i].view();
           record.end();
         }
       }},
  };

  std::printf("write_bench: %zu records of each kind, %d rounds, on %u CPUs (load ", records, rounds,
              std::thread::hardware_concurrency());
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg | tr -d '\\n'");
  std::printf(")\n%-14s %12s %12s %12s %10s\n", "records", "record_io", "plain loop", "bytes alone", "ratio");
  for (const RecordKind& kind : kinds) {
    const std::size_t writes = records / kind.records_per_write;
    std::vector<double> library, plain_loop, bytes_alone;
    for (int round = 0; round < rounds; ++round) {
      // record_io and the plain loop in turn, each round starting at another.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn + round) % 2 == 0) {
          record_io::connect(bench_unit, library_file, record_io::ConnectStatus::unknown);
          Clock::time_point start = Clock::now();
          kind.by_record_io(writes);
          library.push_back(seconds_since(start));
          record_io::disconnect(bench_unit);
        } else {
          int fd = ::open(plain_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          Clock::time_point start = Clock::now();
          kind.by_plain_loop(fd, writes);
          plain_loop.push_back(seconds_since(start));
          ::close(fd);
        }
      }
      const std::string bytes = read_bytes(plain_file);
      if (read_bytes(library_file) != bytes) plain::give_up(std::string(kind.name) + ": record_io wrote other bytes");
      // The same bytes, handed over record by record.
      int fd = ::open(bytes_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      Clock::time_point start = Clock::now();
      for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at) + 1;
        if (::write(fd, bytes.data() + at, end - at) != static_cast<ssize_t>(end - at))
          plain::give_up("a write failed");
        at = end;
      }
      bytes_alone.push_back(seconds_since(start));
      ::close(fd);
    }
    const double per_record = 1e9 / static_cast<double>(writes * kind.records_per_write);
    const double l = median(library) * per_record, p = median(plain_loop) * per_record;
    std::printf("%-14s %9.0f ns %9.0f ns %9.0f ns %10.3f\n", kind.name, l, p, median(bytes_alone) * per_record, l / p);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
