#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

/// The program's arguments in the list's character set.
struct Cp437Arguments {
  std::vector<std::string> Args;
  /// One warning text per argument that had characters CP437 lacks.
  std::vector<std::string> Warnings;
};

/// Converts the arguments as the shell gave them to CP437 (see
/// support::ArgumentToCp437): in a UTF-8 locale, "Café" in a title becomes
/// the bytes the list holds. The argument at `hostPath` (the list file's
/// name; past the end for none) is a host path and keeps its bytes, so that
/// the file is created under the name as typed.
Cp437Arguments ArgumentsAsCp437(const std::vector<std::string>& typed, std::size_t hostPath, bool utf8Locale);

}  // namespace app
