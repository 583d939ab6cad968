#include "listing/Preamble.h"

#include <string>

#include "bbsdata/DosTextReader.h"
#include "support/Text.h"

namespace listing {

using support::Text;

void CheckHeaderFile(const ListOptions& options, platform::Files& files, platform::Console& console,
                     platform::Diagnostics& diagnostics) {
  if (options.HeaderFile.Empty() || platform::FileExists(files, options.HeaderFile)) return;
  console.ConsoleWrite("\xFE Unable to open header file \"");
  console.ConsoleWriteData(support::UpperStr(options.HeaderFile));
  console.ConsoleWrite("\".\n");
  diagnostics.Report(platform::FileReport(files, "header file " + diagnostics.ShowData(options.HeaderFile),
                                             options.HeaderFile, platform::MissingReason(files, options.HeaderFile)));
}

std::vector<std::string> ReadHeaderLines(const ListOptions& options, platform::Files& host) {
  std::vector<std::string> lines;
  if (!platform::FileExists(host, options.HeaderFile)) return lines;
  // The header was found, so failing to open it now is fatal; so is a
  // wildcard name such as *.TXT, which finds a file but opens none.
  bbsdata::DosTextReader header(platform::OpenInputOrFail(host, options.HeaderFile), std::string(options.HeaderFile.View()));
  Text line;
  while (!header.Eof()) {
    header.ReadLine(line);
    lines.emplace_back(line.View());
  }
  header.Close();
  return lines;
}

}  // namespace listing
