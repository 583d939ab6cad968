#pragma once

#include <string>

#include "listing/ListWriter.h"
#include "listing/ListingSink.h"

namespace listing {

/// The text list, CP437 with CR LF line ends, as a sink of the pass: the
/// preamble, each area's banner, entries and totals, the statistics table
/// and the footer, through the list writer. The entries are built in the
/// writer's own buffer.
class TextListSink final : public ListingSink {
 public:
  /// The footer's two lines: " ■ Compiled with <Generator>" and " ■ <Notice>".
  struct Footer {
    std::string Generator;
    std::string Notice;
  };
  TextListSink(ListWriter& list, Footer footer) : list_(list), footer_(std::move(footer)) {}

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

 private:
  ListWriter& list_;
  Footer footer_;
  bool newOnly_ = false;
};

}  // namespace listing
