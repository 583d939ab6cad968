#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/CompanionSettings.h"
#include "listing/FileUrl.h"
#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "platform/Platform.h"

namespace listing {

/// The files that the list tags new, as an Atom 1.0 feed in UTF-8, newest
/// first and at most `Settings::MostEntries` of them: one entry per file,
/// titled with its name, its description as the summary, its upload date as
/// the time it was updated, its link (through the board's link template, or
/// else to its row on the page beside the feed; without either, the
/// description is its content too), and an id made of the area's .DIR name
/// and the file name, so that a feed reader shows each upload once.
class AtomSink : public ListingSink {
 public:
  /// What the feed has of its own, beside what it shares with the page
  /// and the JSON data.
  struct Settings {
    /// The file name of the web page of the same run when it lies in the
    /// feed's folder, for links to it and to each file's row; empty for
    /// none.
    std::string PageLink;
    /// The feed's own file name, for its link to itself under the public
    /// URL.
    std::string FeedName;
    /// The feed's id, the board's own and the same from run to run.
    std::string Id;
    /// The most files the feed holds, the newest; 0 for every one.
    std::size_t MostEntries = 100;
  };

  AtomSink(platform::OutputFile& out, const CompanionSettings& shared, Settings settings);

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  /// A new file's entry, rendered when the file comes and written once the
  /// order by date is known.
  struct NewFile {
    std::string Date;  // YYYY-MM-DD; empty when the stored date is none
    std::size_t Order = 0;  // its place in the list
    std::string Xml;
  };
  void KeepNewest(std::size_t count);
  std::string Linked(const std::string& fileName) const;

  ListWriter writer_;
  CompanionSettings shared_;
  Settings settings_;
  FileUrl fileUrl_;
  std::string title_;      // UTF-8, escaped
  std::string areaName_;
  std::string areaId_;
  std::vector<NewFile> files_;
  std::size_t seen_ = 0;
};

}  // namespace listing
