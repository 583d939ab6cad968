#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "support/ExitCode.h"

namespace support {

/// Error numbers of the run-time I/O checks that are not the host's own.
inline constexpr int kReadFailure = ExitStatus(ExitCode::ReadFailure);
inline constexpr int kWriteFailure = ExitStatus(ExitCode::WriteFailure);

/// What a fatal I/O failure hit: a file, or the console itself, in which
/// case the report must go elsewhere.
enum class FailedTarget { File, Console };

/// A fatal I/O failure: the run ends at once, and the error number becomes
/// the exit code. Thrown where the failure happens and caught only by main.
/// The number is one of the tool's codes (kReadFailure, kWriteFailure, the
/// list that cannot be made), or the host's, given through Host, which takes
/// it through ExitCodeOfHostError, so that the report and the exit code agree.
class IoFailure : public std::runtime_error {
 public:
  /// `operation` is a verb in -ing form ("reading"), `fileName` the name as
  /// the program holds it, `detail` an optional reason from the host.
  IoFailure(int code, std::string operation, std::string fileName, std::string detail = {},
            FailedTarget target = FailedTarget::File)
      : std::runtime_error(Describe(code, operation, fileName, detail)),
        code_(code),
        operation_(std::move(operation)),
        fileName_(std::move(fileName)),
        detail_(detail.empty() ? operation_ + " failed" : std::move(detail)),
        target_(target) {}

  /// A failure with the host's error number `error`.
  static IoFailure Host(int error, std::string operation, std::string fileName, std::string detail = {}) {
    return IoFailure(ExitCodeOfHostError(error), std::move(operation), std::move(fileName), std::move(detail));
  }

  /// A failed write to the console.
  static IoFailure ConsoleWrite(std::string detail) {
    return IoFailure(kWriteFailure, "writing", "the console", std::move(detail), FailedTarget::Console);
  }

  int Code() const { return code_; }
  const std::string& Operation() const { return operation_; }
  const std::string& FileName() const { return fileName_; }
  /// The host's reason, or that the operation failed when it gave none.
  const std::string& Detail() const { return detail_; }
  /// True when the console itself failed, so that the report cannot go there.
  bool ConsoleFailed() const { return target_ == FailedTarget::Console; }

 private:
  static std::string Describe(int code, const std::string& operation, const std::string& fileName,
                              const std::string& detail) {
    std::string s = "I/O error " + std::to_string(code) + " " + operation + " " + fileName;
    if (!detail.empty()) s += " (" + detail + ")";
    return s + ".";
  }

  int code_;
  std::string operation_;
  std::string fileName_;
  std::string detail_;
  FailedTarget target_;
};

}  // namespace support
