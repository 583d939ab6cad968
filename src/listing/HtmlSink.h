#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "listing/FileUrl.h"
#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "platform/Platform.h"

namespace listing {

/// The list as one web page: valid HTML5 in UTF-8 that needs nothing
/// beside it, with every row in the markup and a small inline script for
/// the search box and the "new files only" switch.
class HtmlSink : public ListingSink {
 public:
  struct Settings {
    /// A link template such as https://bbs.example/files/{area}/{name};
    /// empty for no links. Only online files get one.
    std::string FileUrl;
    /// The program and version, for the page's generator line.
    std::string Generator;
  };

  HtmlSink(platform::OutputFile& out, Settings settings);

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  struct TocArea {
    std::int32_t Number;
    std::string Name;  // UTF-8, escaped
    std::int32_t Online;
    std::int32_t Offline;
  };

  void Put(std::string_view text) { writer_.Put(text); }
  void PutText(std::string_view cp437);
  void PutNumber(std::int64_t value);

  ListWriter writer_;
  Settings settings_;
  const ListOptions* options_ = nullptr;  ///< the run's, from Begin
  FileUrl fileUrl_;
  std::string href_;
  std::vector<TocArea> toc_;
};

/// `cp437` as HTML text in UTF-8: <, >, & and " as references, and the
/// control bytes as the symbols a DOS screen shows for them.
void AppendHtmlText(std::string& out, std::string_view cp437);

}  // namespace listing
