#include "app/Watch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <set>

#include "app/App.h"
#include "bbsdata/RecordFile.h"
#include "bbsdata/Records.h"
#include "support/ExitCode.h"
#include "support/IoFailure.h"
#include "support/Text.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// The folder to watch for a file, and the name to watch there: the file's
// own folder, or, while that folder does not exist, the deepest folder
// above it that does, for the name of the next folder down.
std::pair<std::string, std::string> WatchPoint(platform::Files& host, std::string path) {
  if (path.empty()) return {".", ""};
  for (;;) {
    const std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder == "." || folder == "/" || host.IsHostFolder(folder)) return {folder, name};
    path = folder;
  }
}

// The changed paths for a summary line: the first few by name.
std::string ChangeList(const std::set<std::string>& changed) {
  if (changed.count("*") != 0) return "the board (some changes were lost to the host's queue)";
  std::string text;
  int shown = 0;
  for (const std::string& path : changed) {
    if (shown == 5) {
      text += " and " + std::to_string(changed.size() - 5) + " more";
      break;
    }
    text += (shown++ == 0 ? "" : ", ") + platform::ShowHostPath(path);
  }
  return text;
}

}  // namespace

std::optional<int> SettleSeconds(std::string_view text) {
  if (text.empty()) return 5;
  if (text.size() > 5) return std::nullopt;
  int seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > 24 * 60 * 60) return std::nullopt;
  return seconds;
}

std::vector<platform::ResolvedName> FilesARunReads(platform::Platform& host, const CommandLine& commandLine) {
  std::vector<platform::ResolvedName> files;
  const auto add = [&](std::string_view dosName) {
    if (!dosName.empty()) files.push_back(host.Resolve(dosName));
  };
  for (const platform::NamedReadFile& file : FilesNamedToRead(host, ParseOptions(commandLine.OptionParams))) {
    if (file.Kind == platform::NamedReadFile::NameKind::Host) files.push_back(platform::ResolvedName::AsHostPath(file.Name));
    else add(file.Name);
  }

  support::Text prefix;
  if (const auto bbs = host.GetEnv("BBS"); bbs && !bbs->empty()) prefix = support::AddBackslash(*bbs);
  support::Text statusName = prefix;
  statusName += "STATUS.DAT";
  add(statusName.View());
  try {
    platform::OpenResult status = host.OpenInput(files.back());
    if (!status.File) return files;
    bbsdata::RecordFile statusRecord(bbsdata::StatusRecord::kSize, bbsdata::StatusRecord::kSize);
    statusRecord.Open(std::move(status.File), std::string(statusName.View()));
    const std::string dataPath(
        bbsdata::DecodeStatusRecord(statusRecord.ReadRecord<bbsdata::StatusRecord::kSize>()).DataPath.View());
    statusRecord.Close();
    add(dataPath + "VERBOSE.DAT");
    const std::string uploadsName = dataPath + "UPLOADS.DAT";
    add(uploadsName);
    platform::OpenResult uploads = host.OpenInput(files.back());
    if (!uploads.File) return files;
    bbsdata::RecordFile areas(bbsdata::AreaRecord::kSize, 16 * 1024);
    areas.Open(std::move(uploads.File), uploadsName);
    for (const std::string& dirName : AreaDirNames(areas, dataPath)) add(dirName);
    areas.Close();
  } catch (const support::IoFailure&) {
    // A damaged data file: the run says what is wrong; the files found so
    // far are watched, among them the damaged one.
  }
  return files;
}

std::string OutputReadByARun(platform::Platform& host, const CommandLine& commandLine, const HostOptions& hostOptions) {
  std::vector<std::string> outputs = OutputFilesOf(hostOptions);
  outputs.insert(outputs.begin(), commandLine.ListFileName);
  for (const platform::NamedReadFile& file : FilesNamedToRead(host, ParseOptions(commandLine.OptionParams))) {
    const platform::ResolvedName read = file.Kind == platform::NamedReadFile::NameKind::Host
                                            ? platform::ResolvedName::AsHostPath(file.Name)
                                            : host.Resolve(file.Name);
    for (const std::string& output : outputs)
      if (output != "-" && host.SameFile(host.Resolve(output), read))
        return "watch: " + platform::ShowHostPath(output) + " would be " + host.ShowData(file.Name) + ", " +
               file.What + ", which each run reads: the watch would list again after each of its own runs";
  }
  return std::string();
}

int Watch(const CommandLine& commandLine, int settleSeconds, platform::FolderWatch& watch, platform::Platform& host,
          const std::function<int()>& runOnce, const std::function<std::unique_ptr<platform::Platform>()>& makeHost) {
  if (!watch.Available()) {
    host.Report(std::string("--watch needs inotify, and the host gives none: ") +
                   std::strerror(watch.Error()));
    return support::ExitStatus(support::ExitCode::CannotCreateList);
  }
  // The board's files are watched before each run and found again after
  // it, so that a change during the run is not lost and new areas join.
  std::size_t watchedFiles = 0;
  std::size_t watchedFolders = 0;
  const auto watchBoard = [&] {
    const std::unique_ptr<platform::Platform> board = makeHost();
    board->SetQuiet(true);
    std::map<std::string, std::set<std::string>> names;
    std::set<std::string> files;
    for (const platform::ResolvedName& file : FilesARunReads(*board, commandLine)) {
      files.insert(file.Path);
      // Either name the file may have: a .DIR file that DOS stored as
      // UTILITIE.DIR is changed or renamed in under that name.
      for (const std::string* path : {&file.Path, &file.NamedPath, &file.StoredPath}) {
        auto [folder, name] = WatchPoint(*board, *path);
        names[folder].insert(name);
      }
    }
    watchedFiles = files.size();
    for (const auto& [folder, reason] : watch.Watch(names))
      host.Report("watch: " + platform::ShowHostPath(folder) + " cannot be watched: " + reason);
    watchedFolders = names.size();
  };
  const auto report = [&](const std::string& what, int code) {
    const std::string ended = code == 0   ? "the list was written"
                              : code == 1 ? "the list was written, with no new file (exit code 1)"
                                          : "failed with exit code " + std::to_string(code) + ", the earlier list stays";
    host.Report("watch: " + what + ": " + ended + "; watching " + std::to_string(watchedFiles) +
                (watchedFiles == 1 ? " file in " : " files in ") + std::to_string(watchedFolders) +
                (watchedFolders == 1 ? " folder" : " folders"));
  };
  watchBoard();
  int code = runOnce();
  watchBoard();
  report("the first run", code);
  try {
    for (;;) {
      std::set<std::string> changed;
      for (const std::string& path : watch.Wait(-1)) changed.insert(path);
      if (changed.empty()) continue;
      // The board settles: no change for the settle time.
      auto quietUntil = Clock::now() + std::chrono::seconds(settleSeconds);
      for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(quietUntil - Clock::now()).count();
        if (left <= 0) break;
        const std::vector<std::string> more = watch.Wait(static_cast<int>(left));
        if (more.empty()) continue;
        changed.insert(more.begin(), more.end());
        quietUntil = Clock::now() + std::chrono::seconds(settleSeconds);
      }
      code = runOnce();
      watchBoard();
      report("the run after a change to " + ChangeList(changed), code);
    }
  } catch (const std::system_error& failure) {
    host.Report(std::string("watch: the watch failed: ") + failure.what());
    return support::ExitStatus(support::ExitCode::CannotCreateList);
  }
}

}  // namespace app
