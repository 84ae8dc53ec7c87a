// A connection's status is one of two words, named at the call: a misspelt
// status must not compile. CASE 0 must compile.
#include "record_io/connection.h"

int main() {
#if CASE == 0
  record_io::connect(1, "missing.par", record_io::ConnectStatus::old_file);
#elif CASE == 1
  record_io::connect(1, "missing.par", "olld");
#endif
}
