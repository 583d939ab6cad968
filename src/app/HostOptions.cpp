#include "app/HostOptions.h"

#include <algorithm>
#include <cstddef>

namespace app {

namespace {

const HostOptionRow kTable[] = {
    {"--html", "", HostValue::Required, "FILE", nullptr, &HostOptions::HtmlFile,
     "also write the list as a web page", true},
    {"--utf8", "", HostValue::Required, "FILE", nullptr, &HostOptions::Utf8File,
     "also write the list in UTF-8 with LF line ends", true},
    {"--json", "", HostValue::Required, "FILE", nullptr, &HostOptions::JsonFile,
     "also write the list's entries as JSON data", true},
    {"--atom", "", HostValue::Required, "FILE", nullptr, &HostOptions::AtomFile,
     "also write an Atom feed of the files tagged new", true},
    {"--html-css", "", HostValue::Required, "URL", nullptr, &HostOptions::HtmlCss,
     "the page links this style sheet after its own"},
    {"--atom-entries", "", HostValue::Required, "N", nullptr, &HostOptions::AtomEntries,
     "the feed holds the newest N files (100; 0 for all)"},
    {"--check", "", HostValue::None, "", &HostOptions::Check, nullptr,
     "read and count as a run does; nothing at all is written"},
    {"--strict", "", HostValue::None, "", &HostOptions::Strict, nullptr,
     "any warning fails the run; the earlier files stay"},
    {"--quiet", "-q", HostValue::None, "", &HostOptions::Quiet, nullptr, "no warnings on standard error"},
    {"--watch", "", HostValue::Optional, "N", &HostOptions::Watch, &HostOptions::WatchSeconds,
     "list again when the board changes and stays still N s (5)"},
    {"--help", "-h", HostValue::None, "", &HostOptions::Help, nullptr, "this help"},
    {"--version", "-V", HostValue::None, "", &HostOptions::Version, nullptr, "the version"},
};

// The option's names as the usage and the help show them: "-q", "--html FILE".
std::string Shown(const HostOptionRow& row, bool preferShort) {
  std::string shown(preferShort && !row.ShortName.empty() ? row.ShortName : row.Name);
  if (row.Takes == HostValue::Required) shown += " " + std::string(row.ValueName);
  if (row.Takes == HostValue::Optional) shown += "[=" + std::string(row.ValueName) + "]";
  return shown;
}

const HostOptionRow* FindByName(std::string_view name) {
  for (const HostOptionRow& row : kTable)
    if (name == row.Name || (!row.ShortName.empty() && name == row.ShortName)) return &row;
  return nullptr;
}

bool IsBlankArgument(const std::string& arg) {
  return std::all_of(arg.begin(), arg.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool IsWholeNumber(const std::string& arg) {
  return !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why an argument after the list name is refused, or empty when it is DOS
// option text. A host option there would otherwise be read for DOS
// options: "--html /srv/www/new/files.html" turns on /S and /N.
std::string MisplacedOption(const std::string& arg) {
  if (arg.rfind("--", 0) == 0) {
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--" || FindByName(name) != nullptr) return name + " must come before the list name";
    return "unknown option " + arg + " after the list name; host options come before it";
  }
  if (FindByName(arg) != nullptr) return arg + " must come before the list name";
  return std::string();
}

}  // namespace

std::span<const HostOptionRow> HostOptionTable() { return kTable; }

std::vector<std::string> OutputFilesOf(const HostOptions& options) {
  std::vector<std::string> files;
  for (const HostOptionRow& row : kTable)
    if (row.NamesOutput && !(options.*(row.Text)).empty()) files.push_back(options.*(row.Text));
  return files;
}

std::string HostUsageLine() {
  std::string line = "usage: quorvane";
  for (const HostOptionRow& row : kTable) line += " [" + Shown(row, true) + "]";
  return line + " [--] outfile [options]";
}

std::vector<std::string> HostHelpLines() {
  std::vector<std::string> lines;
  for (const HostOptionRow& row : kTable) {
    std::string names = "  " + (row.ShortName.empty() ? std::string("    ") : std::string(row.ShortName) + ", ") +
                        Shown(row, false);
    names.resize(std::max<std::size_t>(names.size() + 1, 22), ' ');
    lines.push_back(names + std::string(row.Help));
  }
  lines.push_back("      --              ends the host options, for an outfile that starts with -");
  return lines;
}

HostOptions ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions options;
  std::vector<const HostOptionRow*> given;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++i;
    if (arg == "--") break;
    // "--html=FILE": the name before the first "=", the value after it.
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const HostOptionRow* row = FindByName(name);
    if (row == nullptr) {
      options.Error = "unknown option " + arg;
      return options;
    }
    if (std::find(given.begin(), given.end(), row) != given.end()) {
      options.Error = std::string(row->Name) + " is given twice";
      return options;
    }
    given.push_back(row);
    if (equals != std::string::npos && row->Takes == HostValue::None) {
      options.Error = "the option " + std::string(row->Name) + " takes no value";
      return options;
    }
    if (row->Takes == HostValue::Required) {
      std::string value;
      if (equals != std::string::npos) value = arg.substr(equals + 1);
      else if (i < args.size()) value = args[i++];
      if (value.empty()) {
        options.Error = "the option " + std::string(row->Name) +
                        (row->ValueName == "URL" ? " needs a URL" : row->ValueName == "N" ? " needs a number" : " needs a file name");
        return options;
      }
      if (row->ValueName == "N" && (!IsWholeNumber(value) || value.size() > 9)) {
        options.Error = "the option " + std::string(row->Name) + " takes a whole number, not \"" + value + "\"";
        return options;
      }
      options.*(row->Text) = std::move(value);
    } else if (row->Takes == HostValue::Optional && equals != std::string::npos) {
      options.*(row->Text) = arg.substr(equals + 1);
    }
    if (row->Flag != nullptr) options.*(row->Flag) = true;
    // The help and the version are all that is done; what follows is not read.
    if (options.Help || options.Version) return options;
  }
  // "--watch 10 FILES.TXT" would name the list "10" and read FILES.TXT for
  // DOS options: a value of an option that takes one only after "=" is
  // refused where it stands apart.
  if (i > 0 && i < args.size() && IsWholeNumber(args[i])) {
    const std::string& before = args[i - 1];
    const HostOptionRow* row = FindByName(before);
    if (row != nullptr && row->Takes == HostValue::Optional) {
      options.Error = before + " takes its value after \"=\": " + before + "=" + args[i];
      return options;
    }
  }
  options.Rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  // The list name is the first argument that is not blank.
  const auto listName = std::find_if_not(options.Rest.begin(), options.Rest.end(), IsBlankArgument);
  if (listName == options.Rest.end()) {
    // No argument at all is the DOS program's usage text; host options
    // with no list name are a list name forgotten.
    if (i > 0) options.Error = "a list name is needed after the host options";
    return options;
  }
  // The size of a feed that is not asked for is a feed forgotten.
  if (!options.AtomEntries.empty() && options.AtomFile.empty()) {
    options.Error = "--atom-entries sets the size of the feed, but no --atom FILE asks for one";
    return options;
  }
  for (auto arg = listName + 1; arg != options.Rest.end(); ++arg) {
    options.Error = MisplacedOption(*arg);
    if (!options.Error.empty()) return options;
  }
  return options;
}

}  // namespace app
