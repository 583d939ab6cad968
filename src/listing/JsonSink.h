#pragma once

#include <string>
#include <string_view>

#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "platform/Platform.h"
#include "support/Dates.h"

namespace listing {

/// The list's entries as JSON data in UTF-8, in the shape that
/// doc/quorvane.schema.json describes: the areas in the order of the list,
/// each with its files, and the statistics totals when the list has them.
class JsonSink : public ListingSink {
 public:
  JsonSink(platform::OutputFile& out, const support::DateSettings& dates, std::string generator);

  void Begin(const ListingHead& head) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  void Put(std::string_view text) { writer_.Put(text); }
  void PutString(std::string_view cp437);
  void PutNumber(std::int64_t value);

  ListWriter writer_;
  support::DateSettings dates_;
  std::string generator_;
  /// The last upload date and its ISO date: files of an area often share one.
  std::string lastDateText_;
  std::string lastIso_;
  bool firstArea_ = true;
  bool firstFile_ = true;
  bool statistics_ = false;
};

/// `cp437` as a JSON string in UTF-8, quotes included.
void AppendJsonString(std::string& out, std::string_view cp437);

/// The upload date `text` (MM/DD/YY as stored) as an ISO date YYYY-MM-DD,
/// the two-digit year placed by the century rule of `dates`; empty when
/// the text gives no real calendar date.
std::string IsoDate(std::string_view text, const support::DateSettings& dates);

}  // namespace listing
