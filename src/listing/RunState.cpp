#include "listing/RunState.h"

namespace listing {

// The .DIR files are read front to back, so they get the largest buffer:
// it holds an area of some 7,000 files whole, so that the new-file scan of
// a /N run and the listing after it ask the host for the file once.
// VERBOSE.DAT is read where the files point, mostly forwards.
RunState::RunState()
    : Dates(support::MakeDateSettings()),
      Uploads(bbsdata::AreaRecord::kSize, 16 * 1024),
      Verbose(bbsdata::VerboseRecord::kSize, 128 * 1024),
      Dir(bbsdata::FileRecord::kSize, 1024 * 1024) {}

}  // namespace listing
