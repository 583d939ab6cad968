#include "listing/RunState.h"

namespace listing {

// The .DIR files are read front to back, so they get the largest buffer.
// VERBOSE.DAT is read where the files point, mostly forwards.
RunState::RunState()
    : Dates(support::MakeDateSettings()),
      Uploads(bbsdata::AreaRecord::kSize, 16 * 1024),
      Verbose(bbsdata::VerboseRecord::kSize, 128 * 1024),
      Dir(bbsdata::FileRecord::kSize, 256 * 1024) {}

}  // namespace listing
