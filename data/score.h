#pragma once

#include <iosfwd>
#include <string>

namespace data {

enum class ScoreFormat { text, tsv };

// What `qvdata score` is asked to do.
struct ScoreRequest {
  std::string name;  // NAME of NAME.qvdata and NAME_test.out
  ScoreFormat format = ScoreFormat::text;
};

// Scores Vosmerk's results of an import's test rows against their true
// values: the score to `out`, what is wrong to `errors`; the result is the
// exit status (0 scored, 1 a file missing or not matching the other).
int score(const ScoreRequest& request, std::ostream& out, std::ostream& errors);

}  // namespace data
