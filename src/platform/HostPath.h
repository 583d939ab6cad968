#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Whether two names are equal when ASCII letters are compared without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// Finds `path` on the host: each component by its exact name first, and
/// failing that by a case-insensitive match in its folder (the first in byte
/// order when several match). A component that cannot be found is kept as
/// given, so that opening the result fails the way the host says.
///
/// A folder is read once for the case-insensitive matches, and again only
/// when a name is not found in it and the folder may have changed since
/// (its modification time differs, or lay too close to the reading to
/// tell), so that a file made after the first reading is still found.
std::string ResolvePath(const std::string& path);

}  // namespace platform
