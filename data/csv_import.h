#pragma once

#include <iosfwd>

#include "data/import_request.h"

namespace data {

// Writes the programs' files for the table, or nothing. Findings go to
// `out`; the result is the exit status (0 when every file was written, 1
// when none was).
int import_csv(const ImportRequest& request, std::ostream& out);

}  // namespace data
