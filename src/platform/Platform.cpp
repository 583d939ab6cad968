#include "platform/Platform.h"

#include <cstring>
#include <new>

#include "support/Cp437.h"
#include "support/IoFailure.h"
#include "support/WildMatch.h"

namespace platform {

bool FileExists(Files& host, std::string_view dosName) {
  // The DOS search takes the first 79 characters of the name.
  dosName = dosName.substr(0, 79);
  if (dosName.empty()) return false;
  const std::size_t cut = dosName.find_last_of("\\/:");
  const std::string_view folder = cut == std::string_view::npos ? std::string_view() : dosName.substr(0, cut + 1);
  const std::string_view last = dosName.substr(folder.size());
  if (last.find_first_of("*?") == std::string_view::npos) return host.IsRegularFile(dosName);

  // A wildcard name exists when some regular file of the folder matches it.
  const support::WildFields pattern = support::MakeWildFields(last);
  for (const std::string& entry : host.FolderEntries(folder)) {
    if (!support::WildMatch(pattern, support::MakeWildFields(entry))) continue;
    std::string candidate(folder);
    candidate += entry;
    if (host.IsRegularFile(candidate)) return true;
  }
  return false;
}

std::string OpenResult::Reason() const { return NotRegular ? "not a regular file" : std::strerror(Error); }

std::string HostName::DriveProblem() const {
  if (Drive == 0) return "";
  const std::string drive = std::string("drive ") + Drive + ":";
  if (!DriveMapped) return drive + " is not mapped";
  if (!DriveFolderExists) return drive + " folder " + DriveFolder + " does not exist";
  return "";
}

HostName Files::LocateName(std::string_view dosName) {
  HostName name;
  name.Path = HostPath(dosName);
  if (dosName.size() < 2 || dosName[1] != ':') return name;
  const char letter = static_cast<char>(dosName[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return name;
  name.Drive = letter;
  for (const DriveMapping& drive : MappedDrives()) {
    if (drive.Letter != letter) continue;
    name.DriveMapped = true;
    name.DriveFolder = drive.Folder;
    name.DriveFolderExists = drive.FolderExists;
  }
  return name;
}

void Diagnostics::Report(std::string_view text) noexcept {
  // Memory that runs out ends the run in the new-handler, with a line of
  // its own, before a throw could reach this.
  std::string line(kPrefix);
  line += text;
  ErrorLine(line);
}

void Diagnostics::Warning(std::string_view text) noexcept {
  ++warnings_;
  if (quiet_) return;
  try {
    // A warning may quote host text (a drive's folder, a line of the
    // emulator's configuration); its control bytes must not reach a
    // terminal raw.
    Report("warning: " + ShowHostPath(text));
  } catch (const std::bad_alloc&) {
    // A warning is not worth ending the run for.
  }
}

std::string ShowHostPath(std::string_view path) {
  std::string shown;
  support::AppendShowingControls(shown, path, support::ControlsAs::QuestionMarks);
  return shown;
}

std::string FileReport(Files& host, std::string_view what, std::string_view dosName, std::string_view reason) {
  const HostName name = host.LocateName(dosName);
  const std::string driveProblem = name.DriveProblem();
  std::string line(what);
  line += ": ";
  line += ShowHostPath(name.Path);
  line += ": ";
  line += driveProblem.empty() ? std::string(reason) : ShowHostPath(driveProblem);
  return line;
}

std::string MissingReason(Files& host, std::string_view dosName) {
  if (dosName.substr(0, 79).find_first_of("*?") != std::string_view::npos) return "no file matches the name";
  OpenResult opened = host.OpenInput(dosName);
  if (opened.File) {
    opened.File->Close();
    return "not a regular file";
  }
  return opened.Reason();
}

std::unique_ptr<InputFile> OpenInputOrFail(Files& platform, std::string_view dosName) {
  OpenResult opened = platform.OpenInput(dosName);
  if (!opened.File)
    throw support::IoFailure::Host(opened.Error, "opening", std::string(dosName), opened.Reason());
  return std::move(opened.File);
}

}  // namespace platform
