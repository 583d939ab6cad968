/*
 * Serves as the host in unit tests: a test fills the file table and the environment, runs code
 * against the Platform interface, then reads what was written from plain strings. Opening and
 * existence tests draw on the same table, so a file has to be in it for either to succeed. Written
 * output goes to a string of its own and does not appear in that table.
 */
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "MemoryFiles.h"
#include "platform/Platform.h"
#include "support/WildMatch.h"

namespace testing_support {

/// The host in memory: files by DOS name, the console as a string (colour
/// changes and line clears shown as {C3} and {EOL}), a fixed date.
class FakePlatform : public platform::Platform {
 public:
  std::map<std::string, std::string> Files;
  std::set<std::string> Unreadable;  ///< exist, but fail to open
  std::map<std::string, std::string> Env;
  std::string Console;
  std::string Errors;
  std::string Output;
  support::CalendarDate Date{1993, 3, 18};

  std::optional<std::string> GetEnv(const char* name) override {
    const auto it = Env.find(name);
    if (it == Env.end()) return std::nullopt;
    return it->second;
  }
  platform::OpenResult OpenInput(std::string_view dosName) override {
    platform::OpenResult r;
    const auto it = Files.find(std::string(dosName));
    // A name in Unreadable has to be in Files as well; otherwise the answer is ENOENT, not EACCES.
    if (it == Files.end()) r.Error = ENOENT;
    else if (Unreadable.count(it->first)) r.Error = EACCES;
    else r.File = std::make_unique<MemoryInputFile>(it->second);
    return r;
  }
  bool FileExists(std::string_view dosName) override {
    dosName = dosName.substr(0, 79);
    if (dosName.empty()) return false;
    if (dosName.find_first_of("*?") == std::string_view::npos) return Files.count(std::string(dosName)) > 0;
    const std::size_t slash = dosName.find_last_of("\\:");
    // The folder keeps its separator, so C:\BBS\*.ZIP looks for stored names whose folder is
    // exactly C:\BBS\, in the same letter case.
    const std::string_view folder = slash == std::string_view::npos ? "" : dosName.substr(0, slash + 1);
    for (const auto& [name, bytes] : Files) {
      const std::size_t s = name.find_last_of("\\:");
      const std::string_view f = s == std::string::npos ? "" : std::string_view(name).substr(0, s + 1);
      if (f == folder && support::WildMatch(dosName, name)) return true;
    }
    return false;
  }
  // Name and protected files are ignored, so a second output file would share Output with the
  // first.
  platform::CreateResult CreateOutput(std::string_view, const platform::ProtectedFiles&) override {
    return {std::make_unique<MemoryOutputFile>(Output), 0, {}};
  }
  void ConsoleWrite(std::string_view cp437) override { Console += cp437; }
  void ConsoleColour(platform::Colour colour) override {
    Console += "{C" + std::to_string(static_cast<int>(colour)) + "}";
  }
  void ConsoleClearEol() override { Console += "{EOL}"; }
  void ErrorLine(std::string_view text) noexcept override { Errors += std::string(text) + "\n"; }
  support::CalendarDate Today() override { return Date; }
};

}  // namespace testing_support
