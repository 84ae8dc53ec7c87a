#pragma once

#include <sys/stat.h>

namespace record_io::detail {

// Gives the new file open on `to` what a user sees of the file open on
// `from` (described by `from_info`): its user attributes ("user.*"), its
// owner and group, its mode, and its access ACL, in that order, since a
// change of owner may clear the set-id bits and the ACL's mask sets the
// group bits. An access ACL that `to` took from its directory's default
// ACL, where `from` has none, is removed. The system's own labels
// ("security.*", "trusted.*") are the system's to give and are never
// copied. False (with errno) when any of them cannot be given, or `from`
// has an attribute of another kind that cannot be carried over safely: the
// file must then be written in place rather than lose it.
bool copy_file_attributes(int from, int to, const struct stat& from_info);

}  // namespace record_io::detail
