/*
 * Keeps a table of 26 optional drives and turns DOS names into host paths with it. Build fills the
 * slots from the variables first, lets AddConfiguration fill those still empty, and then tests
 * each folder; this order is what makes a variable win. Find, Mappings and Map only read the
 * finished table.
 */
#include "platform/DriveMap.h"

#include <utility>

#include "platform/EmulatorConfig.h"

namespace platform {

DriveMap DriveMap::Build(const DriveSources& sources, std::vector<std::string>& warnings) {
  DriveMap map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("QUORVANE_DRIVE_") + letter;
    // An empty variable counts as not set, which leaves the letter to the configuration.
    if (auto folder = sources.GetEnv(variable.c_str()); folder && !folder->empty())
      map.Slot(letter) = DriveMapping{letter, std::move(*folder), variable, false};
  }
  if (const auto conf = sources.GetEnv("QUORVANE_EMULATOR_CONF"); conf && !conf->empty())
    map.AddConfiguration(sources, *conf, warnings);
  // Runs after both sources are in. A drive whose folder is missing stays mapped, with the flag
  // false.
  for (std::optional<DriveMapping>& drive : map.drives_)
    if (drive) drive->FolderExists = sources.IsFolder(drive->Folder);
  return map;
}

// The drives of the configuration's mount lines, each unless a variable
// has mapped its letter already.
void DriveMap::AddConfiguration(const DriveSources& sources, const std::string& conf,
                                std::vector<std::string>& warnings) {
  std::string text;
  // The drives that came from variables stay mapped when the configuration cannot be read.
  if (const auto failure = sources.ReadConfig(conf, text)) {
    warnings.push_back("QUORVANE_EMULATOR_CONF: " + conf + ": " + *failure + "; none of its drives is mapped");
    return;
  }
  const EmulatorConfig config = ReadEmulatorConfig(text, sources.GetEnv("HOME"));
  for (const ConfigProblem& problem : config.Problems)
    warnings.push_back(conf + ":" + std::to_string(problem.Line) + ": \"" + problem.Text +
                       (problem.Mapped ? "\": " : "\" is not mapped: ") + problem.Reason);
  for (const ConfigMount& mount : config.Mounts) {
    std::optional<DriveMapping>& drive = Slot(mount.Letter);
    if (!drive) drive = DriveMapping{mount.Letter, mount.Folder, conf + ":" + std::to_string(mount.Line) + ": " + mount.Text, false};
  }
  // With problems listed, the warnings above already tell why no drive came of it.
  if (config.Mounts.empty() && config.Problems.empty()) warnings.push_back(conf + ": its [autoexec] section mounts no drive");
}

const DriveMapping* DriveMap::Find(char letter) const {
  // Keeps the index within the 26 slots; a lower-case letter finds nothing, so Map converts it
  // first.
  if (letter < 'A' || letter > 'Z') return nullptr;
  const std::optional<DriveMapping>& drive = drives_[static_cast<std::size_t>(letter - 'A')];
  return drive ? &*drive : nullptr;
}

std::vector<DriveMapping> DriveMap::Mappings() const {
  std::vector<DriveMapping> map;
  for (const std::optional<DriveMapping>& drive : drives_)
    if (drive) map.push_back(*drive);
  return map;
}

MappedName DriveMap::Map(std::string_view dosName) const {
  MappedName mapped;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43).
    const char letter = static_cast<char>(rest[0] & ~0x20);
    mapped.Drive = letter;
    if (const DriveMapping* drive = Find(letter); drive != nullptr && !drive->Folder.empty()) {
      mapped.Path = drive->Folder;
      rest.remove_prefix(2);
      // One slash between the folder and the rest, whether or not the
      // folder ends in one.
      const bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
      // With the folder "/dos/c", both "C:\BBS" and "C:BBS" give "/dos/c/BBS", and "C:" alone
      // gives "/dos/c". With "/dos/c/" the name's own separator is dropped instead.
      if (mapped.Path.back() == '/') {
        if (rooted) rest.remove_prefix(1);
      } else if (!rest.empty() && !rooted) {
        mapped.Path += '/';
      }
    } else {
      mapped.UnmappedDrive = letter;
    }
  }
  // Must be taken before the rest is appended. It is 0 when no folder was put in front.
  mapped.DosPart = mapped.Path.size();
  for (char c : rest) mapped.Path += c == '\\' ? '/' : c;
  return mapped;
}

}  // namespace platform
