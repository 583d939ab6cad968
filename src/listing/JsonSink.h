#pragma once

#include <string>
#include <string_view>

#include "listing/CompanionSettings.h"
#include "listing/FileUrl.h"
#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "platform/Platform.h"

namespace listing {

/// The list's entries as JSON data in UTF-8, in the shape that
/// doc/quorvane.schema.json describes: the areas in the order of the list,
/// each with its files, and the statistics totals when the list has them.
class JsonSink : public ListingSink {
 public:
  JsonSink(platform::OutputFile& out, const CompanionSettings& shared);

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  void Put(std::string_view text) { writer_.Put(text); }
  void PutString(std::string_view cp437);
  void PutNumber(std::int64_t value);
  void PutUtf8String(std::string_view utf8);

  ListWriter writer_;
  CompanionSettings shared_;
  FileUrl fileUrl_;
  std::string scratch_;
  bool firstArea_ = true;
  bool firstFile_ = true;
  bool statistics_ = false;
};

}  // namespace listing
