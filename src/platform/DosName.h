#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Whether two names are equal when ASCII letters are compared without case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// A name part as DOS stored it: the name before the first dot cut to 8
/// characters and the extension to 3, each without its trailing blanks
/// ("UTILITIES.DIR" is UTILITIE.DIR, "GAMES .DIR" GAMES.DIR). A part
/// without a name, "." and ".." stay as they are.
std::string DosStoredPart(std::string_view part);

}  // namespace platform
