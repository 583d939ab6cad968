#include "app/HostOptions.h"

namespace app {

const std::string_view kHostHelpLines[10] = {
    "Host options, before outfile:",
    "  --html FILE   also write the list as one web page",
    "  --utf8 FILE   also write the list in UTF-8 with LF line ends",
    "  --json FILE   also write the list's entries as JSON data",
    "  --check       check the board; no companion is written",
    "  -q, --quiet   fewer reports on standard error",
    "  --help, -h    this text (as the sole argument)",
    "  --version, -V the version (as the sole argument)",
    "  --            ends the host options",
    "  -             as outfile: the list goes to standard output",
};

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    options.Help = true;
    return options;
  }
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    options.Version = true;
    return options;
  }
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++i;
    if (arg == "--") break;
    std::string* file = arg == "--html" ? &options.HtmlFile
                        : arg == "--utf8" ? &options.Utf8File
                        : arg == "--json" ? &options.JsonFile
                                          : nullptr;
    if (file != nullptr) {
      if (i == args.size() || args[i].empty()) {
        options.Error = "the option " + arg + " needs a file name";
        return options;
      }
      *file = args[i++];
    } else if (arg == "--check") {
      options.Check = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.Quiet = true;
    } else {
      options.Error = "unknown option " + arg;
      return options;
    }
  }
  options.Rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

}  // namespace app
