// The yardstick of Vosmerk's runs in bench/record_writes.sh: a plain C++
// program that reads the same files and writes the same bytes, each record
// with one write(2) as it ends, in a few lines of its own for each record.
// The network's outputs come from the same forward pass (network/), so that
// only the reading and the writing differ.
//
// It knows just the files the bench makes: a parameter file of names and
// counts with quoted remarks, rows of weights that each begin a line, and
// datasets of one line each, their label quoted; every input is from 0 to
// below 10^7, written with at most six decimals, so that none lies halfway
// at the digits the echo keeps (to_chars would round it to even; the F6.3
// of the table rounds its halves up, and they do occur).
//
//   printf 'Vosmerk.Par\n' | plain_prediction > console.txt
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/plain_records.h"
#include "network/forward_pass.h"
#include "network/instruction_sets.h"
#include "network/weight_set.h"

using namespace plain;

int main() {
  Record console(STDOUT_FILENO);
  console.text() = "     Please give me the file for parameter";
  console.end();
  console.end();
  console.text() = " You can enter Vosmerk.Par as the file name";
  console.end();
  std::string answer;
  std::getline(std::cin, answer);
  answer = answer.substr(0, 20);
  answer.erase(answer.find_last_not_of(' ') + 1);

  Lines parameters(answer);
  std::vector<Parameter> p;
  for (int i = 0; i < 7; ++i) p.push_back(parameter(parameters.next()));
  for (int i = 0; i < 3; ++i) {
    console.text() =
        " " + padded(p[static_cast<std::size_t>(i)].value, 20) + padded(p[static_cast<std::size_t>(i)].remark, 20);
    console.end();
  }
  console.text() = " Results will be stored in  " + padded(p[2].value, 20);
  console.end();
  int counts[4];
  for (int i = 0; i < 4; ++i) {
    counts[i] = std::atoi(p[static_cast<std::size_t>(3 + i)].value.c_str());
    console.text() = integer_field(counts[i]) + padded(p[static_cast<std::size_t>(3 + i)].remark, 20);
    console.end();
  }
  const network::NetworkShape shape{counts[0], counts[1], counts[2]};
  const auto datasets = static_cast<std::size_t>(counts[3]);
  int results = ::open(p[2].value.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (results < 0) give_up("cannot write " + p[2].value);

  // The datasets, each echoed as it is read: its reals five to a record,
  // then its label, which opens a record of its own behind one blank.
  Lines dataset_lines(p[1].value);
  const auto inputs = static_cast<std::size_t>(shape.inputs);
  std::vector<float> x(datasets * inputs);
  std::vector<std::string> labels(datasets);
  for (std::size_t d = 0; d < datasets; ++d) {
    std::string_view line = dataset_lines.next();
    std::span<float> row(x.data() + d * inputs, inputs);
    const char* at = read_reals(dataset_lines, line, row);
    const char* open = std::strchr(at, '\'');
    const char* close = open ? std::strchr(open + 1, '\'') : nullptr;
    if (close == nullptr) give_up("a dataset without its label");
    labels[d] = padded(std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)), 10);
    std::string& echo = console.text();
    for (std::size_t i = 0; i < inputs; ++i) {
      if (echo.size() + 15 > 80) console.end();
      put_single(echo, row[i]);
    }
    if (!echo.empty()) console.end();
    echo = " " + labels[d];
    console.end();
  }

  network::WeightSet weights(shape);
  Lines weight_lines(p[0].value);
  auto read_row = [&](std::span<float> row) { read_reals(weight_lines, weight_lines.next(), row); };
  for (std::size_t k = 0; k < weights.hidden(); ++k) read_row(weights.hidden_row(k));
  for (std::size_t j = 0; j < weights.outputs(); ++j) read_row(weights.output_row(j));
  read_row(weights.u1_row());
  read_row(weights.u2_row());

  const network::KernelRegistry kernels;
  std::vector<float> hidden(weights.hidden());
  std::vector<float> outputs(datasets * weights.outputs());
  for (std::size_t d = 0; d < datasets; ++d)
    network::forward_pass(kernels, weights, std::span<const float>(x.data() + d * inputs, inputs), hidden,
                          std::span<float>(outputs.data() + d * weights.outputs(), weights.outputs()));

  Record file(results);
  const char* heading[] = {"     For dataset      Calculated Output", "      (Strata)              (DF)",
                           "     ------------     -----------------", ""};
  for (const char* text : heading) {
    file.text() = text;
    file.end();
  }
  for (const char* text : heading) {
    console.text() = text;
    console.end();
  }
  for (std::size_t d = 0; d < datasets; ++d) {
    for (std::size_t j = 0; j < weights.outputs(); ++j) {
      float scaled = static_cast<float>(10.0 * static_cast<double>(outputs[d * weights.outputs() + j]));
      std::string row = "       " + labels[d] + "          ";
      plain::put_fixed(row, 6, 3, scaled);
      console.text() = row;
      console.end();
      file.text() = row;
      file.end();
    }
  }
  ::close(results);
  return 0;
}
