#pragma once

#include <cstdint>
#include <string_view>

#include "bbsdata/Records.h"
#include "listing/ListOptions.h"
#include "listing/Selection.h"
#include "support/Dates.h"

namespace listing {

/// Whether a file of that upload date is new: `newDays` is not negative and
/// the date lies at most `newDays` days from today, either way.
bool IsNewFile(std::string_view uploadDate, std::string_view today, std::int16_t newDays,
               const support::DateSettings& dates);

/// What the filter says of one file record, by the first test that rejects
/// it, in the order the tests are taken.
enum class FileVerdict : std::uint8_t {
  Listed,
  Excluded,       ///< an exclude entry matches its FileName
  NotValidated,   ///< never listed
  OfflineHidden,  ///< offline, and /O asks for online files only
  NotNew,         ///< /N, and the file is not new
};

/// Decides whether a file record is listed, from the record, the options,
/// the selection lists and whether the file is new. No side effects.
FileVerdict FilterFile(const bbsdata::FileRecordView& file, const ListOptions& options, const SelectionLists& lists,
                       bool isNew);

}  // namespace listing
