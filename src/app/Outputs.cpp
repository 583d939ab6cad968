#include "app/Outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/App.h"
#include "platform/DosName.h"
#include "support/ExitCode.h"
#include "support/IoFailure.h"

namespace app {

namespace {

using support::ExitCode;
using support::ExitStatus;

std::vector<Companion> CompanionsAsked(const HostOptions& options) {
  std::vector<Companion> companions;
  if (!options.HtmlFile.empty()) companions.push_back({CompanionKind::Html, "web page", options.HtmlFile, nullptr});
  if (!options.Utf8File.empty()) companions.push_back({CompanionKind::Utf8, "UTF-8 copy", options.Utf8File, nullptr});
  if (!options.JsonFile.empty()) companions.push_back({CompanionKind::Json, "JSON data", options.JsonFile, nullptr});
  if (!options.AtomFile.empty()) companions.push_back({CompanionKind::Atom, "Atom feed", options.AtomFile, nullptr});
  return companions;
}

// A companion must not take the place of the list or of another one: the
// line that says which it would be, or none.
std::optional<std::string> CompanionsClash(platform::Platform& host, const std::vector<Companion>& companions,
                                           const std::string& listName) {
  for (std::size_t i = 0; i < companions.size(); ++i) {
    const platform::ResolvedName companion = host.Resolve(companions[i].Name);
    if (host.SameFile(companion, host.Resolve(listName)))
      return platform::ShowHostPath(companions[i].Name) + ": the " + companions[i].What +
             " would be the list file";
    for (std::size_t j = 0; j < i; ++j)
      if (host.SameFile(companion, host.Resolve(companions[j].Name)))
        return platform::ShowHostPath(companions[i].Name) + ": the " + companions[i].What +
               " would be the " + companions[j].What;
  }
  return std::nullopt;
}

// Why an output cannot be made: for a folder on its path that does not
// exist, the first such folder; else the host's text for the error.
std::string WhyNotMade(platform::Platform& host, const std::string& name, int error) {
  if (error == ENOENT && name != "-") {
    std::string folder = WhereOnHost(host, name);
    std::string missing;
    for (std::size_t slash; (slash = folder.rfind('/')) != std::string::npos && slash > 0;) {
      folder.resize(slash);
      if (host.IsHostFolder(folder)) break;
      missing = folder;
    }
    if (!missing.empty()) return "folder " + platform::ShowHostPath(missing) + " does not exist";
  }
  return std::strerror(error);
}

// The line for an output that cannot be made: the refusal, or its name, where
// it is on the host and why. `what` names a companion ("web page"); the list
// goes by its name as typed.
std::string NotMade(platform::Platform& host, const platform::CreateResult& made, const std::string& name,
                    const char* what) {
  if (!made.Refusal.empty()) return made.Refusal;
  const std::string shown = platform::ShowHostPath(name);
  const platform::ResolvedName resolved = host.Resolve(name);
  host.HintAtUnmappedDrive(resolved);
  return platform::FileReport(what == nullptr ? shown : std::string(what) + " " + shown, resolved,
                              WhyNotMade(host, name, made.Error));
}

OutputReport Failure(std::string line) { return OutputReport{true, {std::move(line)}}; }

// Whether the last part of `name` (a host or DOS name) is `fileName`, in
// any letter case.
bool SameName(const std::string& name, const std::string& fileName) {
  const std::size_t cut = name.find_last_of("\\/:");
  return platform::EqualIgnoringCase(std::string_view(name).substr(cut == std::string::npos ? 0 : cut + 1), fileName);
}

}  // namespace

RunOutputs::RunOutputs(platform::Platform& host, const HostOptions& options, const platform::ProtectedFiles& protect,
                       const std::string& listName)
    : host_(host), options_(options), protect_(protect), listName_(listName) {}

// The UTF-8 copy writes into the list and a companion: it goes first.
RunOutputs::~RunOutputs() { utf8_.reset(); }

OutputReport RunOutputs::Make() {
  const auto make = [&](const std::string& name) {
    return options_.Check ? host_.CheckOutput(name, protect_) : host_.CreateOutput(name, protect_);
  };
  companions_ = CompanionsAsked(options_);
  if (std::optional<std::string> clash = CompanionsClash(host_, companions_, listName_)) return Failure(*clash);
  platform::CreateResult created = make(listName_);
  if (!created.File) return Failure(NotMade(host_, created, listName_, nullptr));
  list_ = std::move(created.File);
  for (Companion& companion : companions_) {
    platform::CreateResult made = make(companion.Name);
    if (!made.File) return Failure(NotMade(host_, made, companion.Name, companion.What));
    companion.File = std::move(made.File);
    if (companion.Kind == CompanionKind::Utf8) utf8_ = std::make_unique<listing::Utf8Copy>(*list_, *companion.File);
  }
  return {};
}

platform::OutputFile& RunOutputs::ListBytes() {
  return utf8_ ? static_cast<platform::OutputFile&>(*utf8_) : *list_;
}

platform::OutputFile* RunOutputs::Make(const std::string& fileName) {
  const std::lock_guard<std::mutex> lock(pageFilesMutex_);
  for (auto& [name, file] : pageFiles_)
    if (FolderAndName(name).second == fileName) return file.get();
  throw support::IoFailure(support::kWriteFailure, "creating", fileName, "the file was not made ahead of the page");
}

void RunOutputs::MakeAhead(const std::string& fileName) {
  const std::string name = FolderAndName(options_.HtmlFile).first + fileName;
  const platform::ResolvedName resolved = host_.Resolve(name);
  const bool mayBeALink = host_.MayBeALink(resolved);
  for (const std::string* other : {&listName_, &options_.Utf8File, &options_.JsonFile, &options_.AtomFile})
    if (!other->empty() && (mayBeALink || SameName(*other, fileName)) && host_.SameFile(resolved, host_.Resolve(*other)))
      throw support::IoFailure(ExitStatus(ExitCode::CannotCreateList), "creating", name,
                               "a file of the web page would be " + platform::ShowHostPath(*other));
  // A long page has a file per 20,000 entries, and the whole guard looks
  // up every .DIR name of the board for each; a name that cannot be
  // another file by a link can only be a file of its own name, so only
  // those are looked at.
  if (!mayBeALink) byName_ = protect_.Named(fileName);
  const platform::ProtectedFiles& protect = mayBeALink ? protect_ : byName_;
  platform::CreateResult made = options_.Check ? host_.CheckOutput(name, protect) : host_.CreateOutput(name, protect);
  if (!made.File) {
    if (!made.Refusal.empty()) host_.Report(made.Refusal);
    // A refusal as a file of the board, or one the run reads, comes with
    // EEXIST; another (a file this user may not write) with its own error.
    throw support::IoFailure(ExitStatus(ExitCode::CannotCreateList), "creating", name,
                             !made.Refusal.empty() && made.Error == EEXIST ? "a file of the board" : std::strerror(made.Error));
  }
  const std::lock_guard<std::mutex> lock(pageFilesMutex_);
  pageFiles_.push_back({name, std::move(made.File)});
}

OutputReport RunOutputs::Ready() {
  if (platform::OutputProblem problem = ListBytes().Ready()) return Failure(*problem);
  for (auto& [name, file] : pageFiles_)
    if (platform::OutputProblem problem = file->Ready()) return Failure(*problem);
  for (Companion& companion : companions_)
    if (platform::OutputProblem problem = companion.File->Ready()) return Failure(*problem);
  FindStalePages();
  return {};
}

// The pages of the page's name that an earlier run made and this one has
// not: beside the page, named as its pages are, and made by this program
// (its generator mark near their start).
void RunOutputs::FindStalePages() {
  stalePages_.clear();
  if (options_.Check || options_.HtmlFile.empty() || options_.HtmlFile == "-") return;
  const auto [folder, pageName] = FolderAndName(options_.HtmlFile);
  const std::string version = VersionText();
  const std::string mark = "<meta name=\"generator\" content=\"" + version.substr(0, version.find(' ') + 2);
  for (const std::string& entry : host_.FolderEntries(host_.Resolve(folder))) {
    if (listing::HtmlSink::PagesFileNumber(pageName, entry) == 0) continue;
    const std::string name = folder + entry;
    if (std::any_of(pageFiles_.begin(), pageFiles_.end(), [&](const auto& file) { return file.first == name; })) continue;
    const std::optional<std::string> start = host_.OutputStart(name, 512);
    if (start && start->find(mark) != std::string::npos) stalePages_.push_back(name);
  }
}

OutputReport RunOutputs::Commit() {
  OutputReport report;
  // The page's own files go in place first, then the companions, and the
  // list last. Should a rename fail even so, the outputs already in place
  // are new and the rest keep their earlier versions.
  for (auto& [name, file] : pageFiles_)
    if (platform::OutputProblem problem = file->Finish())
      return OutputReport{true, {*problem, "the web page's file " + platform::ShowHostPath(name) +
                                               " cannot be put in place; the earlier one stays as it was"}};
  for (std::size_t i = 0; i < companions_.size(); ++i) {
    if (platform::OutputProblem problem = companions_[i].File->Finish()) {
      std::string placed;
      for (std::size_t j = 0; j < i; ++j) placed += (j == 0 ? "" : ", ") + std::string("the ") + companions_[j].What;
      return OutputReport{true,
                          {*problem, "the " + std::string(companions_[i].What) + " " +
                                         platform::ShowHostPath(companions_[i].Name) + " cannot be put in place; " +
                                         (placed.empty() ? std::string("nothing was replaced") : placed + " replaced, the list not")}};
    }
  }
  if (platform::OutputProblem problem = ListBytes().Finish()) {
    report = Failure(*problem);
    if (!companions_.empty()) report.Lines.push_back("the list cannot be put in place; its companions were replaced");
    return report;
  }
  // Every output is in place: the earlier run's further pages can go.
  for (const std::string& name : stalePages_)
    if (const int error = host_.RemoveOutput(name); error != 0 && error != ENOENT)
      report.Lines.push_back(platform::ShowHostPath(name) +
                             ": a page of an earlier run, beyond this run's pages, cannot be removed: " + std::strerror(error));
  return report;
}

std::string WhereOnHost(platform::Platform& host, const std::string& name) {
  if (name == "-") return "standard output";
  const platform::ResolvedName resolved = host.Resolve(name);
  // A file in a disk image is where the image and the path in it say.
  if (resolved.On == platform::ResolvedName::FileSystem::DiskImage) return resolved.Where();
  std::string where = resolved.NamedPath;
  if (!where.empty() && where.front() != '/') where = host.CurrentFolder() + "/" + where;
  return where;
}

std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace app
