#include "platform/Platform.h"

#include <cstring>
#include <new>

#include "platform/DosName.h"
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
  if (last.find_first_of("*?") == std::string_view::npos) return host.IsRegularFile(host.Resolve(dosName));

  // A wildcard name exists when some regular file of the folder matches it.
  const support::WildFields pattern = support::MakeWildFields(last);
  for (const std::string& entry : host.FolderEntries(host.Resolve(folder))) {
    if (!support::WildMatch(pattern, support::MakeWildFields(entry))) continue;
    std::string candidate(folder);
    candidate += entry;
    if (host.IsRegularFile(host.Resolve(candidate))) return true;
  }
  return false;
}

std::string OpenResult::Reason() const { return NotRegular ? "not a regular file" : std::strerror(Error); }

namespace {

// The last part of a DOS or host name.
std::string_view LastPart(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

ProtectedFiles ProtectedFiles::Named(std::string_view fileName) const {
  ProtectedFiles named;
  named.DatabaseFolders = DatabaseFolders;
  for (const std::string& dirName : Files) {
    const std::string_view part = LastPart(dirName);
    if (EqualIgnoringCase(part, fileName) || EqualIgnoringCase(DosStoredPart(part), fileName))
      named.Files.push_back(dirName);
  }
  for (const NamedReadFile& read : Read)
    if (EqualIgnoringCase(LastPart(read.Name), fileName)) named.Read.push_back(read);
  return named;
}

ResolvedName ResolvedName::AsHostPath(std::string path) {
  ResolvedName name;
  name.DosName = path;
  name.NamedPath = path;
  name.StoredPath = path;
  name.Path = std::move(path);
  return name;
}

std::string ResolvedName::DriveProblem() const {
  if (Drive == 0) return "";
  const std::string drive = std::string("drive ") + Drive + ":";
  if (!DriveMapped) return drive + " is not mapped";
  if (!DriveFolderExists) return drive + " folder " + DriveFolder + " does not exist";
  return "";
}

void Diagnostics::HintAtUnmappedDrive(const ResolvedName& name) noexcept {
  if (name.Drive == 0 || name.DriveMapped || name.Exists() || hintedDrives_.find(name.Drive) != std::string::npos) return;
  try {
    hintedDrives_ += name.Drive;
    Report(std::string("drive ") + name.Drive + ": is not mapped; set QUORVANE_DRIVE_" + name.Drive +
           " to the host folder that holds it.");
  } catch (const std::bad_alloc&) {
    // A hint is not worth ending the run for.
  }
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

void WarnOfDriveMap(Files& files, Diagnostics& diagnostics) {
  for (const std::string& warning : files.TakeDriveWarnings()) diagnostics.Warning(warning);
}

std::string ShowHostPath(std::string_view path) {
  std::string shown;
  support::AppendShowingControls(shown, path, support::ControlsAs::QuestionMarks);
  return shown;
}

// A name whose drive is not mapped has no host path: it is shown as the
// board names it, not half turned into one.
std::string ShownPath(const ResolvedName& name) {
  return ShowHostPath(name.Drive != 0 && !name.DriveMapped ? std::string_view(name.DosName) : std::string_view(name.Where()));
}

std::string FileReport(std::string_view what, const ResolvedName& name, std::string_view reason) {
  const std::string driveProblem = name.DriveProblem();
  const std::string path = ShownPath(name);
  std::string line(what);
  // The host path only when `what` does not already end with it.
  if (what != path && !(what.size() > path.size() && what.substr(what.size() - path.size() - 1) == " " + path)) {
    line += ": ";
    line += path;
  }
  line += ": ";
  line += driveProblem.empty() ? std::string(reason) : ShowHostPath(driveProblem);
  return line;
}

std::string ImageOutputRefusal(const ResolvedName& output) {
  return ShowHostPath(output.DosName) + ": lists are written to host folders, and drive " + output.Drive +
         ": is the disk image " + ShowHostPath(output.Image);
}

std::string MissingReason(Files& host, const ResolvedName& name) {
  if (std::string_view(name.DosName).substr(0, 79).find_first_of("*?") != std::string_view::npos)
    return "no file matches the name";
  OpenResult opened = host.OpenInput(name);
  if (opened.File) {
    opened.File->Close();
    return "not a regular file";
  }
  return opened.Reason();
}

std::unique_ptr<InputFile> OpenInputOrFail(Files& platform, const ResolvedName& name) {
  OpenResult opened = platform.OpenInput(name);
  if (!opened.File) throw support::IoFailure::Host(opened.Error, "opening", name.DosName, opened.Reason());
  return std::move(opened.File);
}

}  // namespace platform
