// Feeds arbitrary bytes to the emulator configuration's reader and to the
// drive map that turns DOS names into host paths: a configuration, a few
// drive variables, HOME and the names to map. None may crash or trip a
// sanitizer, and the map keeps its promises whatever the bytes: a variable
// wins for its letter, every mount is one letter and one absolute folder,
// and a mapped name begins with its drive's folder, the rest of it with "/"
// for every "\".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DriveMap.h"
#include "platform/EmulatorConfig.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void CheckConfig(const platform::EmulatorConfig& config) {
  std::set<char> letters;
  for (const platform::ConfigMount& mount : config.Mounts) {
    Require(mount.Letter >= 'A' && mount.Letter <= 'Z');
    Require(letters.insert(mount.Letter).second);
    Require(!mount.Folder.empty() && mount.Folder[0] == '/');
    Require(mount.Line >= 1);
  }
  for (const platform::ConfigProblem& problem : config.Problems) Require(problem.Line >= 1 && !problem.Reason.empty());
}

void CheckMapped(const platform::DriveMap& map, const std::string& name) {
  const platform::MappedName mapped = map.Map(name);
  // The part that comes from the DOS name has every "\\" turned into "/";
  // a host folder may hold any byte.
  const auto convertedFrom = [&mapped](std::size_t start) {
    return mapped.Path.find('\\', start) == std::string::npos;
  };
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (!hasDrive) {
    Require(mapped.Drive == 0 && mapped.UnmappedDrive == 0);
    Require(mapped.Path.size() == name.size() && convertedFrom(0));
    return;
  }
  Require(mapped.Drive == static_cast<char>(name[0] & ~0x20));
  const platform::DriveMapping* drive = map.Find(mapped.Drive);
  if (drive == nullptr) {
    Require(mapped.UnmappedDrive == mapped.Drive);
    Require(mapped.Path.compare(0, 2, name, 0, 2) == 0 && convertedFrom(0));
    return;
  }
  Require(mapped.UnmappedDrive == 0);
  Require(mapped.Path.compare(0, drive->Folder.size(), drive->Folder) == 0 && convertedFrom(drive->Folder.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::map<std::string, std::string> env;
  const int variables = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < variables; ++i) {
    const char letter = static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25));
    env[std::string("QUORVANE_DRIVE_") + letter] = in.ConsumeRandomLengthString(64);
  }
  if (in.ConsumeBool()) env["HOME"] = in.ConsumeRandomLengthString(32);
  const bool readable = in.ConsumeBool();
  env["QUORVANE_EMULATOR_CONF"] = "/fuzz/dosbox.conf";
  std::vector<std::string> names;
  const int nameCount = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < nameCount; ++i) names.push_back(in.ConsumeRandomLengthString(80));
  const std::string conf = in.ConsumeRemainingBytesAsString();

  const auto getEnv = [&env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  CheckConfig(platform::ReadEmulatorConfig(conf, getEnv("HOME")));

  platform::DriveSources sources;
  sources.GetEnv = getEnv;
  sources.ReadConfig = [&](const std::string&, std::string& text) -> std::optional<std::string> {
    if (!readable) return "Permission denied";
    text = conf;
    return std::nullopt;
  };
  sources.IsFolder = [](const std::string& path) { return path.size() % 2 == 0; };
  sources.IsFile = [](const std::string& path) { return path.size() % 4 == 1; };
  std::vector<std::string> warnings;
  const platform::DriveMap map = platform::DriveMap::Build(sources, warnings);
  for (const platform::DriveMapping& drive : map.Mappings()) {
    Require(map.Find(drive.Letter) != nullptr && !drive.Folder.empty());
    // A drive kept in an image names the image, whole or with ":N".
    if (!drive.ImageFile.empty())
      Require(drive.Folder.compare(0, drive.ImageFile.size(), drive.ImageFile) == 0 && drive.ImagePartition >= 0 &&
              (drive.ImagePartition == 0) == (drive.Folder.size() == drive.ImageFile.size()));
    const std::string variable = std::string("QUORVANE_DRIVE_") + drive.Letter;
    if (const auto value = getEnv(variable.c_str()); value && !value->empty())
      Require(drive.Source == variable && drive.Folder == *value);
  }
  for (const std::string& name : names) CheckMapped(map, name);
  return 0;
}
