// Each CASE holds a malformed format; it must not compile. CASE 0 is
// well-formed and must compile, so that a failure here means the format.
#include "record_io/format.h"

#if CASE == 0
constexpr record_io::Format format{R"fmt((/,2X,"It finished  ",I10,2X,3(F6.3,1X),/))fmt"};
#elif CASE == 1
constexpr record_io::Format format{"(I5"};  // not closed
#elif CASE == 2
constexpr record_io::Format format{"(I5,Q3)"};  // unknown descriptor
#elif CASE == 3
constexpr record_io::Format format{"(F6)"};  // F without .d
#elif CASE == 4
constexpr record_io::Format format{R"fmt((5X,"text))fmt"};  // literal not closed
#elif CASE == 5
constexpr record_io::Format format{"(X,I5)"};  // X without its count
#elif CASE == 6
constexpr record_io::Format format{"(I5 I5)"};  // comma missing
#elif CASE == 7
constexpr record_io::Format format{"I5"};  // no parentheses
#elif CASE == 8
constexpr record_io::Format format{"(I5,,I5)"};  // empty item
#elif CASE == 9
constexpr record_io::Format format{"(0(I5))"};  // repeat count of zero
#endif

int main() { return format.nodes().empty() ? 1 : 0; }
