#pragma once

#include "listing/ListWriter.h"
#include "listing/ListedEntry.h"

namespace listing {

/// Writes a listed file to the text list: the entry line (name, size or
/// "Offline", date, new tag, description line 1), each description line
/// from 2 to 8 that is not empty after 32 blanks, then the download and
/// uploader lines where the entry has room for them. Built in the list's
/// own buffer; allocates nothing.
void WriteEntry(const ListedEntry& entry, ListWriter& list);

}  // namespace listing
