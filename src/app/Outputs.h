#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/HostOptions.h"
#include "listing/HtmlSink.h"
#include "listing/Utf8Copy.h"
#include "platform/Platform.h"

namespace app {

/// A file written beside the list from the same pass.
enum class CompanionKind { Html, Utf8, Json, Atom };
struct Companion {
  CompanionKind Kind;
  const char* What;  ///< what it is, for the lines about it: "web page"
  std::string Name;
  std::unique_ptr<platform::OutputFile> File;
};

/// How a step of the outputs went, as a value: whether it failed, and the
/// lines for standard error that say why or what else happened, in order.
struct OutputReport {
  bool Failed = false;
  std::vector<std::string> Lines;
};

/// Every output of a run, owned as one transaction, as a file is written
/// whole under a temporary name and committed by a rename: the list, its
/// companions and the page's further files. Make creates the list and the
/// companions before the pass (a name that cannot be one is refused then);
/// the pass writes them, and the page makes its further files through the
/// FileMaker; Ready completes each and checks that it can be put in place,
/// all before any is; Commit puts them in place in the promised order, the
/// page's own files first, then the companions, the list last, and then
/// removes the pages an earlier run made beyond this run's. An output that
/// is never put in place leaves no trace. Under --check every output
/// discards what it gets and nothing is put in place or removed.
class RunOutputs final : public listing::HtmlSink::FileMaker {
 public:
  RunOutputs(platform::Platform& host, const HostOptions& options, const platform::ProtectedFiles& protect,
             const std::string& listName);
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  ~RunOutputs() override;

  /// Makes the list and its companions.
  OutputReport Make();
  /// Where the list's bytes go: the list file, through the UTF-8 copy
  /// when one is asked for.
  platform::OutputFile& ListBytes();
  const std::vector<Companion>& Companions() const { return companions_; }
  std::vector<Companion>& Companions() { return companions_; }

  /// Makes a further file of the page, beside it, guarded as the
  /// companions are, on the pass's thread, which alone uses the host,
  /// before the page asks for it.
  void MakeAhead(const std::string& fileName);
  /// The further file that MakeAhead made, for the page, on its thread.
  platform::OutputFile* Make(const std::string& fileName) override;

  /// Completes every output and checks that each can be put in place.
  OutputReport Ready();
  /// Puts every output in place, in order; a rename that fails after Ready
  /// leaves those before it new and the rest as they were, and the report
  /// says which were replaced.
  OutputReport Commit();

 private:
  void FindStalePages();

  platform::Platform& host_;
  const HostOptions& options_;
  const platform::ProtectedFiles& protect_;
  const std::string& listName_;
  std::unique_ptr<platform::OutputFile> list_;
  std::unique_ptr<listing::Utf8Copy> utf8_;
  std::vector<Companion> companions_;
  std::vector<std::pair<std::string, std::unique_ptr<platform::OutputFile>>> pageFiles_;
  std::vector<std::string> stalePages_;
  platform::ProtectedFiles byName_;
  std::mutex pageFilesMutex_;  // for pageFiles_ while the pass goes on
};

/// Where a list or a companion is on the host, for the lines about it.
std::string WhereOnHost(platform::Platform& host, const std::string& name);

/// The folder of a host path, with its "/", and its file name.
std::pair<std::string, std::string> FolderAndName(const std::string& path);

}  // namespace app
