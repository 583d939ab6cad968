/*
 * Sorts file records into listed and rejected ones. FilterFile reads no dates itself: newness, the
 * day-count test of IsNewFile, reaches it as a flag.
 */
#include "listing/FileFilter.h"

namespace listing {

bool IsNewFile(std::string_view uploadDate, std::string_view today, std::int16_t newDays,
               const support::DateSettings& dates) {
  if (newDays < 0) return false;
  // The day count is unsigned and the limit signed; both fit in 32 bits.
  return static_cast<std::int32_t>(support::DaysApart(uploadDate, today, dates)) <= static_cast<std::int32_t>(newDays);
}

// The first test that fails names the verdict, so a file that is both excluded and offline gives
// Excluded.
FileVerdict FilterFile(const bbsdata::FileRecordView& file, const ListOptions& options, const SelectionLists& lists,
                       bool isNew) {
  if (ExcludedByName(lists, file.FileName())) return FileVerdict::Excluded;
  if (file.NotValidated()) return FileVerdict::NotValidated;
  if (file.Offline() && !options.ListOffline) return FileVerdict::OfflineHidden;
  if (options.NewOnly && !isNew) return FileVerdict::NotNew;
  return FileVerdict::Listed;
}

}  // namespace listing
