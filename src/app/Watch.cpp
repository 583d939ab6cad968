#include "app/Watch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <system_error>

#include "app/App.h"
#include "bbsdata/RecordFile.h"
#include "bbsdata/Records.h"
#include "support/ExitCode.h"
#include "support/IoFailure.h"
#include "support/Text.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// The changed paths for a summary line: the first few by name.
std::string ChangeList(const std::set<std::string>& changed) {
  // "*" among the paths means the names are incomplete, so none of them is shown.
  if (changed.count("*") != 0) return "the board (some changes were lost to the host's queue)";
  std::string text;
  int shown = 0;
  for (const std::string& path : changed) {
    // Seven changed paths show five names and "and 2 more"; exactly five end the loop before this
    // test and get no suffix.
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
  // Five characters are enough for 86400 and keep the sum below within 99999, so it cannot
  // overflow. Leading zeros count too: "00005" is 5, "000005" is refused.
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
    // Read through a buffer, never mapped: a file cut under the watch's own
    // read (the sysop removes areas) is then a failure caught below, not a
    // fault that would end the watch.
    bbsdata::RecordFile statusRecord(bbsdata::StatusRecord::kSize, bbsdata::StatusRecord::kSize);
    statusRecord.NeverMap();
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
    areas.NeverMap();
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
          const std::function<platform::RunEnd()>& runOnce,
          const std::function<std::unique_ptr<platform::Platform>()>& makeHost) {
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
      // A file in a disk image changes with the image: the emulator's
      // writes to it wake the watch.
      if (file.On == platform::ResolvedName::FileSystem::DiskImage) {
        files.insert(file.ImageFile);
        for (auto& [folder, name] : platform::WatchPointsOf(file.ImageFile)) names[folder].insert(name);
        continue;
      }
      files.insert(file.Path);
      // Either name the file may have: a .DIR file that DOS stored as
      // UTILITIE.DIR is changed or renamed in under that name.
      for (const std::string* path : {&file.Path, &file.NamedPath, &file.StoredPath})
        for (auto& [folder, name] : platform::WatchPointsOf(*path)) names[folder].insert(name);
    }
    watchedFiles = files.size();
    for (const auto& [folder, reason] : watch.Watch(names))
      host.Report("watch: " + platform::ShowHostPath(folder) + " cannot be watched: " + reason);
    watchedFolders = names.size();
  };
  // A run that cannot be started (no process is left for it: a limit on
  // processes or memory) fails as any run may; the next change tries again.
  const auto runAndReport = [&](const std::string& what) {
    std::string ended;
    try {
      const platform::RunEnd end = runOnce();
      const int code = end.ExitCode;
      ended = end.Signal != 0 ? "ended by signal " + std::to_string(end.Signal) + " (" + ::strsignal(end.Signal) +
                                    "), the earlier list stays"
              : code == 0     ? "the list was written"
              : code == 1     ? "the list was written, with no new file (exit code 1)"
              : code == support::ExitStatus(support::ExitCode::CheckWarnings)
                  ? "failed with exit code 3 (the watch counts a warning as --strict does), the earlier list stays"
                  : "failed with exit code " + std::to_string(code) + ", the earlier list stays";
    } catch (const std::system_error& failure) {
      ended = std::string("cannot start: ") + failure.what() + ", the earlier list stays";
    }
    watchBoard();
    host.Report("watch: " + what + ": " + ended + "; watching " + std::to_string(watchedFiles) +
                (watchedFiles == 1 ? " file in " : " files in ") + std::to_string(watchedFolders) +
                (watchedFolders == 1 ? " folder" : " folders"));
  };
  // A board that is never quiet for the settle time (a download count
  // rewritten every second) still gets its run this long after the first
  // change.
  const auto longestWait = std::chrono::seconds(kLongestWaitInSettleTimes * settleSeconds);
  try {
    watchBoard();
    runAndReport("the first run");
    for (;;) {
      std::set<std::string> changed;
      for (const std::string& path : watch.Wait(-1)) changed.insert(path);
      if (changed.empty()) continue;
      // The board settles: no change for the settle time, or the longest
      // wait is over.
      const auto runBy = Clock::now() + longestWait;
      auto quietUntil = Clock::now() + std::chrono::seconds(settleSeconds);
      bool busy = false;
      for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(quietUntil, runBy) - Clock::now()).count();
        if (left <= 0) {
          busy = settleSeconds > 0 && quietUntil > runBy;
          break;
        }
        const std::vector<std::string> more = watch.Wait(static_cast<int>(left));
        if (more.empty()) continue;
        changed.insert(more.begin(), more.end());
        quietUntil = Clock::now() + std::chrono::seconds(settleSeconds);
      }
      runAndReport("the run after a change to " + ChangeList(changed) +
                   (busy ? " (never quiet for " + std::to_string(settleSeconds) + " s in " +
                               std::to_string(longestWait.count()) + " s)"
                         : std::string()));
    }
  } catch (const std::system_error& failure) {
    host.Report(std::string("watch: the watch failed: ") + failure.what());
    return support::ExitStatus(support::ExitCode::CannotCreateList);
  }
}

}  // namespace app
