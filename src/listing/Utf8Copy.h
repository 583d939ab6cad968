#pragma once

#include <span>
#include <vector>

#include "platform/Platform.h"

namespace listing {

/// Passes the list's bytes on to the list file and writes a UTF-8 copy of
/// them as they go: every CP437 byte as its character, CR LF as LF. The
/// copy equals what iconv from CP437 to UTF-8 and dropping the CRs makes of
/// the list. Finish completes the list only; the copy is finished by its
/// owner, together with the other companions.
class Utf8Copy : public platform::OutputFile {
 public:
  Utf8Copy(platform::OutputFile& list, platform::OutputFile& copy) : list_(list), copy_(copy) {}

  void Write(std::span<const char> bytes) override;
  platform::OutputProblem Ready() override;
  platform::OutputProblem Finish() override;

 private:
  platform::OutputFile& list_;
  platform::OutputFile& copy_;
  std::vector<char> buffer_;
  /// The last byte written was a CR, not yet known to begin a CR LF.
  bool pendingCr_ = false;
};

}  // namespace listing
