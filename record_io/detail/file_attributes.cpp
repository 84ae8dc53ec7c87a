/*
 * Copies a file's attributes between two open descriptors, and fails on a kind it cannot carry.
 * copy_file_attributes walks the source's name list, copies user attributes as it meets them, then
 * sets owner, mode and access ACL. A failure returns at once without undoing earlier steps, so the
 * target may be left partly changed.
 */
#include "record_io/detail/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace record_io::detail {
namespace {

constexpr char access_acl[] = "system.posix_acl_access";

bool no_attributes_here(int error) { return error == ENOTSUP || error == ENOSYS; }

// The names of the file's extended attributes, each ended by NUL; nothing on
// failure. A file system without them has none.
std::optional<std::string> attribute_names(int fd) {
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return no_attributes_here(errno) ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string names(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
  }
}

// Unlike for the name list, an unsupported file system counts as failure here, because the name
// was already listed.
std::optional<std::string> attribute_value(int fd, const char* name) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

bool copy_attribute(int from, int to, const char* name) {
  std::optional<std::string> value = attribute_value(from, name);
  return value && ::fsetxattr(to, name, value->data(), value->size(), 0) == 0;
}

}  // namespace

bool copy_file_attributes(int from, int to, const struct stat& from_info) {
  std::optional<std::string> names = attribute_names(from);
  if (!names) return false;
  bool has_access_acl = false;
  // The user attributes first, while the new file is still the run's own.
  for (std::size_t at = 0; at < names->size();) {
    // The string stops at its NUL, so in "user.a\0user.b\0" the second name starts at 6 + 1 = 7.
    std::string name(names->c_str() + at);
    at += name.size() + 1;
    std::string_view view(name);
    if (view.starts_with("security.") || view.starts_with("trusted.")) continue;
    if (view == access_acl) {
      // Only noted here: the later fchmod would overwrite the mask entry of an ACL already set.
      has_access_acl = true;
    } else if (!view.starts_with("user.") || !copy_attribute(from, to, name.c_str())) {
      return false;
    }
  }
  if (::fchown(to, from_info.st_uid, from_info.st_gid) != 0) return false;
  // The mask drops the file type, so 0100644 gives 0644.
  if (::fchmod(to, from_info.st_mode & 07777) != 0) return false;
  if (has_access_acl) return copy_attribute(from, to, access_acl);
  // ENODATA means there was no ACL to remove, which is as good as removing it.
  return ::fremovexattr(to, access_acl) == 0 || errno == ENODATA || no_attributes_here(errno);
}

}  // namespace record_io::detail
