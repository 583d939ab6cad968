#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The options of the host, which stand before the list name and never
/// reach the DOS option text.
struct HostOptions {
  /// Companions of the list: the page, the UTF-8 copy and the data, each
  /// named as the list is; empty when not asked for.
  std::string HtmlFile;
  std::string Utf8File;
  std::string JsonFile;
  bool Check = false;
  bool Quiet = false;
  /// --help or --version as the sole argument.
  bool Help = false;
  bool Version = false;
  /// The arguments from the list name on, for the DOS command line.
  std::vector<std::string> Rest;
  /// Set when the host options cannot be used: the line that says why.
  std::string Error;
};

/// The usage line of the host, shown on standard error when a host option
/// is refused.
inline constexpr std::string_view kHostUsageLine =
    "usage: quorvane [--html FILE] [--utf8 FILE] [--json FILE] [--check] [-q] [--] outfile [options]";

/// The host options' part of the help text, one line per element.
extern const std::string_view kHostHelpLines[10];

/// Takes the host options from the front of `args` (without the program
/// name): every argument that starts with "-" up to the list name. "--"
/// ends them; "-" alone is the list name. --help (-h) and --version (-V)
/// count only as the sole argument.
HostOptions ParseHostOptions(const std::vector<std::string>& args);

}  // namespace app
