#include "listing/Preamble.h"

#include <string>

#include "bbsdata/DosTextReader.h"
#include "support/Text.h"

namespace listing {

using support::Text;

void CheckHeaderFile(const ListOptions& options, platform::Platform& host) {
  if (options.HeaderFile.Empty() || platform::FileExists(host, options.HeaderFile)) return;
  host.ConsoleWrite("\xFE Unable to open header file \"");
  host.ConsoleWriteData(support::UpperStr(options.HeaderFile));
  host.ConsoleWrite("\".\n");
  host.ErrorLine(platform::FileReport(host, "header file " + host.ShowData(options.HeaderFile), options.HeaderFile,
                                      platform::MissingReason(host, options.HeaderFile)));
}

void WritePreamble(const ListOptions& options, platform::Platform& host, ListWriter& list,
                   std::vector<std::string>* headerLines) {
  if (platform::FileExists(host, options.HeaderFile)) {
    // The header was found, so failing to open it now is fatal; so is a
    // wildcard name such as *.TXT, which finds a file but opens none.
    bbsdata::DosTextReader header(platform::OpenInputOrFail(host, options.HeaderFile), std::string(options.HeaderFile.View()));
    Text line;
    while (!header.Eof()) {
      header.ReadLine(line);
      list.Line(line);
      if (headerLines != nullptr) headerLines->emplace_back(line.View());
    }
    header.Close();
  }
  if (!options.Title.Empty()) {
    Text quoted("\"");
    quoted += options.Title;
    quoted += "\"";
    list.Line("");
    list.Line(support::CenterText(quoted, 80));
  }
  if (options.NewDays > -1) {
    Text note(" \xFE Files which are tagged new are less than ");
    note += support::IntToStr(static_cast<std::int32_t>(options.NewDays));
    note += " day(s) old.";
    list.Line("");
    list.Line(note);
  }
}

}  // namespace listing
