#pragma once

#include <string_view>

#include "support/PString.h"

namespace support {

/// The compare fields of a DOS-style name: the name piece filled with spaces
/// to 8 characters and the extension piece, dot included, to 3 (4 at most),
/// both upper-cased. Directory and drive take no part.
struct WildFields {
  PString<8> Name;
  PString<4> Ext;
};

/// Splits `name` into its compare fields.
WildFields MakeWildFields(std::string_view name);

/// Whether `name` matches `pattern` in the DOS manner: letter case does not
/// matter, "*" ends the comparison of its field, and "?" matches any one
/// character or none.
bool WildMatch(std::string_view pattern, std::string_view name);

/// The same with both sides already split, for callers that try one name
/// against many patterns.
bool WildMatch(const WildFields& pattern, const WildFields& name);

}  // namespace support
