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
  const platform::ResolvedName name = files.Resolve(options.HeaderFile);
  diagnostics.HintAtUnmappedDrive(name);
  diagnostics.Report(platform::FileReport("header file " + diagnostics.ShowData(options.HeaderFile), name,
                                          platform::MissingReason(files, name)));
}

std::vector<std::string> ReadHeaderLines(const ListOptions& options, platform::Files& host) {
  std::vector<std::string> lines;
  if (!platform::FileExists(host, options.HeaderFile)) return lines;
  // The header was found, so failing to open it now is fatal; so is a
  // wildcard name such as *.TXT, which finds a file but opens none.
  bbsdata::DosTextReader header(platform::OpenInputOrFail(host, host.Resolve(options.HeaderFile)), std::string(options.HeaderFile.View()));
  Text line;
  while (!header.Eof()) {
    header.ReadLine(line);
    lines.emplace_back(line.View());
  }
  header.Close();
  return lines;
}

}  // namespace listing
