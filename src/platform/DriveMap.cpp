/*
 * Maps DOS drive letters to host folders or disk images and rewrites DOS names as host paths.
 * Build fills the slots from environment variables first and from the emulator's configuration
 * second, then checks what each mapping points at. Afterwards Find, Mappings and Map only read the
 * slots, while SetImage adds the outcome for an image to a drive already mapped.
 */
#include "platform/DriveMap.h"

#include <utility>

#include "platform/EmulatorConfig.h"

namespace platform {

namespace {

DriveMapping Mapping(char letter, std::string folder, std::string source) {
  DriveMapping drive;
  drive.Letter = letter;
  drive.Folder = std::move(folder);
  drive.Source = std::move(source);
  return drive;
}

}  // namespace

DriveMap DriveMap::Build(const DriveSources& sources, std::vector<std::string>& warnings) {
  DriveMap map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // A variable that is set but empty counts as unset and leaves the letter to the configuration.
    const std::string variable = std::string("QUORVANE_DRIVE_") + letter;
    if (auto folder = sources.GetEnv(variable.c_str()); folder && !folder->empty())
      map.Slot(letter) = Mapping(letter, std::move(*folder), variable);
  }
  if (const auto conf = sources.GetEnv("QUORVANE_EMULATOR_CONF"); conf && !conf->empty())
    map.AddConfiguration(sources, *conf, warnings);
  for (std::optional<DriveMapping>& drive : map.drives_) {
    if (!drive) continue;
    if (!drive->ImageFile.empty()) continue;  // an imgmount line
    drive->FolderExists = sources.IsFolder(drive->Folder);
    if (drive->FolderExists) continue;
    // What is not a folder may be an image, with or without a partition number. If it is neither,
    // the drive stays mapped with FolderExists false.
    if (const auto image = ImageOfMapping(drive->Folder, sources.IsFile)) {
      drive->ImageFile = image->File;
      drive->ImagePartition = image->Partition;
    }
  }
  return map;
}

std::optional<ImageLocation> ImageOfMapping(const std::string& mapping,
                                            const std::function<bool(const std::string&)>& isFile) {
  if (mapping.empty()) return std::nullopt;
  // The whole text is tried as a file first, so a file whose own name ends in ":2" is not split.
  // Partition 0 means that no number was given.
  if (isFile(mapping)) return ImageLocation{mapping, 0};
  const std::size_t colon = mapping.rfind(':');
  // Allows one or two digits after the last colon: "disk.img:2" and "disk.img:12" pass,
  // "disk.img:123" does not.
  if (colon == std::string::npos || colon == 0 || colon + 1 == mapping.size() || mapping.size() - colon > 3)
    return std::nullopt;
  int number = 0;
  for (std::size_t i = colon + 1; i < mapping.size(); ++i) {
    if (mapping[i] < '0' || mapping[i] > '9') return std::nullopt;
    number = number * 10 + (mapping[i] - '0');
  }
  // ":0" is refused, as 0 already stands for no number.
  if (number < 1) return std::nullopt;
  std::string file = mapping.substr(0, colon);
  if (!isFile(file)) return std::nullopt;
  return ImageLocation{std::move(file), number};
}

void DriveMap::SetImage(char letter, std::string image, std::string problem) {
  // The range is tested before Slot is called, and a letter without a mapping is ignored rather
  // than given one.
  if (letter < 'A' || letter > 'Z' || !Slot(letter)) return;
  Slot(letter)->Image = std::move(image);
  Slot(letter)->ImageProblem = std::move(problem);
}

// The drives of the configuration's mount lines, each unless a variable
// has mapped its letter already.
void DriveMap::AddConfiguration(const DriveSources& sources, const std::string& conf,
                                std::vector<std::string>& warnings) {
  std::string text;
  if (const auto failure = sources.ReadConfig(conf, text)) {
    warnings.push_back("QUORVANE_EMULATOR_CONF: " + conf + ": " + *failure + "; none of its drives is mapped");
    return;
  }
  const EmulatorConfig config = ReadEmulatorConfig(text, sources.GetEnv("HOME"));
  // A problem may concern a line that was mapped all the same; the wording tells the two apart.
  for (const ConfigProblem& problem : config.Problems)
    warnings.push_back(conf + ":" + std::to_string(problem.Line) + ": \"" + problem.Text +
                       (problem.Mapped ? "\": " : "\" is not mapped: ") + problem.Reason);
  for (const ConfigMount& mount : config.Mounts) {
    std::optional<DriveMapping>& drive = Slot(mount.Letter);
    // Also holds between mount lines: the first one for a letter wins.
    if (drive) continue;
    drive = Mapping(mount.Letter, mount.Folder, conf + ":" + std::to_string(mount.Line) + ": " + mount.Text);
    // For an image the mount's Folder is the image file. Setting ImageFile here makes Build skip
    // its folder check.
    if (mount.Image) drive->ImageFile = mount.Folder;
  }
  if (config.Mounts.empty() && config.Problems.empty()) warnings.push_back(conf + ": its [autoexec] section mounts no drive");
}

// Takes capital letters only; Map raises the letter before it asks.
const DriveMapping* DriveMap::Find(char letter) const {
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
    // Clearing bit 0x20 raises the letter: 'c' (0x63) becomes 'C' (0x43).
    const char letter = static_cast<char>(rest[0] & ~0x20);
    mapped.Drive = letter;
    if (const DriveMapping* drive = Find(letter); drive != nullptr && !drive->Folder.empty()) {
      mapped.Path = drive->Folder;
      rest.remove_prefix(2);
      // One slash between the folder and the rest, whether or not the
      // folder ends in one.
      const bool rooted = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
      // With the folder "/bbs" or "/bbs/", both "C:\X.DIR" and "C:X.DIR" become "/bbs/X.DIR".
      if (mapped.Path.back() == '/') {
        if (rooted) rest.remove_prefix(1);
      } else if (!rest.empty() && !rooted) {
        mapped.Path += '/';
      }
    } else {
      // The letter stays in the path here: an unmapped "D:\A" comes out as "D:/A".
      mapped.UnmappedDrive = letter;
    }
  }
  // Marks where the DOS name's own part begins: 4 for "/bbs" and "C:\X", 0 when no folder was put
  // in front. Only that part has its backslashes turned, so one in the host folder's name
  // survives.
  mapped.DosPart = mapped.Path.size();
  for (char c : rest) mapped.Path += c == '\\' ? '/' : c;
  return mapped;
}

}  // namespace platform
