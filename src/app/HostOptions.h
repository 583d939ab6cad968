#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// The options of the host, which stand before the list name and never
/// reach the DOS option text.
struct HostOptions {
  /// Companions of the list: the page, the UTF-8 copy, the data and the
  /// feed of new files, each named as the list is; empty when not asked for.
  std::string HtmlFile;
  std::string Utf8File;
  std::string JsonFile;
  std::string AtomFile;
  /// The sysop's style sheet for the page, linked after its own.
  std::string HtmlCss;
  /// --atom-entries N: the most new files the feed holds, as typed; empty
  /// for the default.
  std::string AtomEntries;
  bool Check = false;
  bool Quiet = false;
  /// Any warning fails the run, and the earlier outputs stay.
  bool Strict = false;
  /// --watch[=SECONDS]: list again each time the board changes; the
  /// settle time as typed, empty for the default.
  bool Watch = false;
  std::string WatchSeconds;
  /// --help or --version among the host options: nothing else is done.
  bool Help = false;
  bool Version = false;
  /// The arguments from the list name on, for the DOS command line.
  std::vector<std::string> Rest;
  /// Set when the host options cannot be used: the line that says why.
  std::string Error;
};

/// What a host option takes after its name.
enum class HostValue {
  None,      ///< a switch: --check
  Required,  ///< --html FILE or --html=FILE
  Optional,  ///< only after "=": --name or --name=VALUE
};

/// One host option. The parser, the usage line, the help and the refusal
/// of a host option after the list name all read this one table, so that
/// an option is added with one row (and its field in HostOptions).
struct HostOptionRow {
  std::string_view Name;       ///< "--html"
  std::string_view ShortName;  ///< "-q", or empty
  HostValue Takes = HostValue::None;
  std::string_view ValueName;  ///< what the value is, for the usage and the help: "FILE"
  bool HostOptions::*Flag = nullptr;         ///< set when the option is given; may be null
  std::string HostOptions::*Text = nullptr;  ///< receives the value; null for a switch
  std::string_view Help;                     ///< the help line's text
  bool NamesOutput = false;                  ///< the value names a file the run writes
};

/// Every host option, in the order the help shows them.
std::span<const HostOptionRow> HostOptionTable();

/// The files that the host options ask the run to write beside the list,
/// in the order of the table.
std::vector<std::string> OutputFilesOf(const HostOptions& options);

/// The usage line of the host, shown on standard error when a host option
/// is refused, with every host option: "usage: quorvane [--html FILE] ...
/// [--] outfile [options]".
std::string HostUsageLine();

/// The host options' lines of the help, one option a line, names in a
/// column of their own.
std::vector<std::string> HostHelpLines();

/// Takes the host options from the front of `args` (without the program
/// name): every argument that starts with "-" up to the list name. "--"
/// ends them; "-" alone is the list name. A value follows its option as the
/// next argument or after "=". --help (-h) or --version (-V) stops the
/// reading there. Refused, with Error set: an unknown option, a missing
/// value, an option given twice, host options with no list name after
/// them, and a host option, or any argument starting with "--", after the
/// list name.
HostOptions ParseHostOptions(const std::vector<std::string>& args);

}  // namespace app
