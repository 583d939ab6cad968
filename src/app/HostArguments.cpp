/*
 * Converts the arguments in one pass that adds exactly one element to Args for each typed one,
 * blank or not, so an index into the input also fits the result.
 */
#include "app/HostArguments.h"

#include "support/Cp437.h"

namespace app {

Cp437Arguments ArgumentsAsCp437(const std::vector<std::string>& typed, std::size_t hostPath, bool utf8Locale) {
  Cp437Arguments result;
  result.Args.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (i == hostPath) {
      result.Args.push_back(typed[i]);
      continue;
    }
    support::ArgumentText text = support::ArgumentToCp437(typed[i], utf8Locale);
    // The warning quotes the argument as typed, since the converted text already holds the "?".
    if (text.Replaced > 0)
      result.Warnings.push_back("argument '" + typed[i] + "': " + std::to_string(text.Replaced) +
                                (text.Replaced == 1 ? " character" : " characters") +
                                " that code page 437 lacks, written as \"?\"");
    result.Args.push_back(std::move(text.Cp437));
  }
  return result;
}

}  // namespace app
