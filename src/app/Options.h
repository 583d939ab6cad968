#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/ListOptions.h"

namespace app {

/// The command line as the DOS program saw it.
struct CommandLine {
  /// The parameters, split at runs of characters with codes up to 32, as
  /// DOS splits a command line; double quotes have no meaning.
  std::vector<std::string> Params;
  /// The list file's name: the first argument exactly as given, so that a
  /// host path with blanks works.
  std::string ListFileName;
  /// The parameters that are read for options: all but those of the list
  /// file's name. On a POSIX host that name is a path full of slashes, and
  /// /srv/new/files.txt would otherwise turn on /N and /S.
  std::vector<std::string> OptionParams;
};

/// Splits the host's arguments (without the program name). The shell has
/// already split the line and taken away its quotes; every argument is split
/// further, so that '/T"My   files"' gives the parameters /T"My and files".
CommandLine SplitCommandLine(const std::vector<std::string>& args);

/// Whether the first argument is DOS option text rather than a file name,
/// as when the list name was forgotten (`quorvane /N FILES.TXT`): a slash
/// and an option letter (#, O, N, U, S, H, X, I, D, T in any case), and
/// then either no other slash, which would create a file at the root of
/// the file system (`/TThe Sample Board` is a title whose double quotes the
/// shell took), or a run of switches such as /N/S.
bool IsOptionNotListName(std::string_view firstArg);

/// A file option whose value is longer than the 12 characters it keeps.
struct CutOptionValue {
  std::string Keyword;  ///< "/H:", "/X:" or "/I:"
  std::string Typed;    ///< the value as typed, up to the next blank
  std::string Kept;     ///< what the option keeps, upper-cased
};

/// The file options of the parameters whose values were cut, in the order
/// /H:, /X:, /I:; only the first occurrence of each counts.
std::vector<CutOptionValue> CutOptionValues(const std::vector<std::string>& params);

/// What the option text does that the sysop most likely did not mean, one
/// warning text (CP437, naming the parameter as typed) each:
/// - options found inside the title that are not given outside it
///   ('/T"Games/Utils"' turns on /U);
/// - a parameter /T... when the text holds no /T": a POSIX shell took the
///   double quotes, and there is no title;
/// - a DOS option typed with "-" ("-D:14"), or a value option without its
///   colon ("/D 14"), which sets nothing;
/// - a /D: value that is no number (0 days) or is cut to 4 characters.
std::vector<std::string> OptionSurprises(const std::vector<std::string>& params);

/// Reads the options from the parameters: they are joined, each followed by
/// a space, upper-cased, and every option is found anywhere in that text.
listing::ListOptions ParseOptions(const std::vector<std::string>& params);

}  // namespace app
