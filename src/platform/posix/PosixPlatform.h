#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriveMap.h"
#include "platform/Platform.h"
#include "platform/posix/BoardFiles.h"
#include "platform/posix/DiskImage.h"
#include "platform/posix/HostPath.h"
#include "platform/posix/OutputPlan.h"
#include "support/Cp437.h"

namespace platform {

/// The host layer on a POSIX system: standard output as the console, DOS
/// names mapped to host paths, the local date.
class PosixPlatform : public Platform {
 public:
  /// Reads the console's character set from the locale (setlocale must have
  /// run), and whether the console, `consoleFd` (standard output unless a
  /// test gives another), is a terminal and which escape sequences it gets:
  /// colours unless NO_COLOR is set and not empty, the clearing of a line on
  /// every terminal, and nothing at all when TERM is "dumb".
  explicit PosixPlatform(int consoleFd = STDOUT_FILENO);
  ~PosixPlatform() override;

  std::optional<std::string> GetEnv(const char* name) override;
  ResolvedName Resolve(std::string_view dosName) override;
  OpenResult OpenInput(const ResolvedName& name) override;
  bool IsRegularFile(const ResolvedName& name) override;
  std::vector<std::string> FolderEntries(const ResolvedName& folder) override;
  bool IsHostFolder(const std::string& hostPath) override;
  CreateResult CreateOutput(std::string_view name, const ProtectedFiles& protect) override;
  CreateResult CheckOutput(std::string_view name, const ProtectedFiles& protect) override;
  bool SameFile(const ResolvedName& a, const ResolvedName& b) override;
  std::string OutputFolder(const ResolvedName& name) override;
  bool MayBeALink(const ResolvedName& name) override;
  std::optional<std::string> OutputStart(std::string_view name, std::size_t bytes) override;
  int RemoveOutput(std::string_view name) override;
  void ConsoleWrite(std::string_view cp437) override;
  void ConsoleWriteData(std::string_view cp437) override;
  bool ConsoleIsTerminal() override;
  void ConsoleColour(Colour colour) override;
  void ConsoleClearEol() override;
  std::string ShowData(std::string_view cp437) override;
  std::string CurrentFolder() override;
  support::CalendarDate Today() override;
  /// The drives of the run's drive map, built on first use, when its
  /// warnings are given.
  std::vector<DriveMapping> MappedDrives() override;
  std::vector<std::string> TakeDriveWarnings() override;

  /// Whether the locale's character set is UTF-8.
  bool Utf8Locale() const { return utf8Console_; }
  /// How data text shows its control bytes on this host's terminal and
  /// standard error: as DOS glyphs in a UTF-8 locale, else as "?".
  support::ControlsAs ControlsShown() const {
    return utf8Console_ ? support::ControlsAs::DosGlyphs : support::ControlsAs::QuestionMarks;
  }

  /// Writes what the console still holds and resets its colours. Never fails.
  void EndConsole() noexcept;
  /// Writes the console text held so far, before an output is put in
  /// place: a console that cannot take it fails the run before anything is
  /// replaced. Throws IoFailure (101).
  void PassHeldConsoleOn() { FlushConsole(); }

  /// Sends the console to standard error when the list named is standard
  /// output ("-", /dev/stdout or the very file), before anything is written,
  /// so that the list arrives there clean.
  void KeepConsoleOffTheList(std::string_view listName);


  /// What writing the list or a companion to `name` means, decided before
  /// anything changes; only the name's host path is looked up and probed.
  /// A name that is one of the files the run has read, or one of
  /// `protect`, is refused.
  OutputPlan PlanOutput(std::string_view name, const ProtectedFiles& protect);
  /// Creates the output that `plan` describes.
  CreateResult CarryOut(const OutputPlan& plan);

  /// Whether the host file at `path` is one that this run has read.
  bool IsFileRead(dev_t device, ino_t inode) const { return FileReadAs(device, inode) != nullptr; }
  /// What a file this run has read is, for a refusal ("INC.TXT, which the
  /// run reads"; empty for one read after the outputs were made), or
  /// nullptr when the run has not read it.
  const std::string* FileReadAs(dev_t device, ino_t inode) const;

 protected:
  void ErrorLine(std::string_view line) noexcept override;

 private:
  /// The lookup by name that Resolve makes when no folder held open has
  /// the name: the name as given, else in another letter case, else as DOS
  /// stored it; each found path tested once.
  void LookUp(const MappedName& mapped, ResolvedName& name);
  /// The file that writing to `name` writes, as a key that is equal for
  /// two names exactly when they write one file: its identity after every
  /// symbolic link, dangling ones too, is followed; for a file to be made,
  /// its folder's identity and its name without regard to case; standard
  /// output by any name is the one stream.
  std::string WrittenFileOf(const ResolvedName& name);
  /// The board's files of `protect`, gathered on first use in one pass.
  const BoardFiles& BoardFilesOf(const ProtectedFiles& protect);
  /// The replacing output of a plan to Replace or CopyInPlace.
  CreateResult MakeReplacing(const OutputPlan& plan);
  /// Writes the console to `fd` from now on.
  void UseConsole(int fd);
  /// Writes the held console text and console_.
  void FlushConsole();
  /// Passes console_ on at a line's end: held, for a console that is not
  /// a terminal, while it fits, else written.
  void PassConsoleOn();
  /// Ends the console line at a CR or LF; on a terminal without
  /// clear-to-end, pads it with blanks over the longer line a CR left.
  void EndConsoleLine(char end);
  /// Sets what the console gets from whether consoleFd_ is a terminal, TERM
  /// and NO_COLOR; to be run again when consoleFd_ changes.
  void DetectConsole();
  /// The run's one drive map, built on first use; its warnings are kept
  /// for TakeDriveWarnings.
  const DriveMap& Drives();

  int consoleFd_ = STDOUT_FILENO;
  bool utf8Console_ = false;
  bool terminalConsole_ = false;
  bool holdingConsole_ = false;  ///< not a terminal: lines are held
  /// The journal of a systemd unit (JOURNAL_STREAM names the console), which
  /// takes a line at each LF: a progress line's CR ends a line there, and
  /// the LF of a CR LF after it is dropped, so each step is a line.
  bool journalConsole_ = false;
  bool endedByCr_ = false;
  bool colourConsole_ = false;
  bool clearingConsole_ = false;
  bool colourUsed_ = false;
  // On a terminal: the colour set last, and whether a line on standard
  // error reset it; the columns of the console line so far, and those of
  // the line that a CR left on the screen to be written over.
  Colour colour_ = Colour::Cyan;
  bool colourReset_ = false;
  std::size_t lineColumns_ = 0;
  std::size_t shownColumns_ = 0;
  std::string console_;
  std::optional<DriveMap> drives_;
  std::vector<std::string> driveWarnings_;
  /// The drives kept in disk images, by letter, as opened when the drive
  /// map was built.
  std::array<std::shared_ptr<DiskImage>, 26> images_;
  /// Resolve for a name on a drive kept in a disk image.
  void ResolveInImage(const DriveMapping& drive, const MappedName& mapped, ResolvedName& name);
  /// The folders read for names in another letter case.
  FolderIndexes folders_;
  struct FileRead {
    dev_t Device;
    ino_t Inode;
    std::string What;
  };
  /// Records a file the run has read; `what` is kept only until the outputs
  /// are made, since only they are refused by it.
  void NoteFileRead(dev_t device, ino_t inode, std::string what);
  /// NoteFileRead for the data file `dosName`.
  void NoteDataFileRead(dev_t device, ino_t inode, std::string_view dosName);
  std::vector<FileRead> filesRead_;
  /// The files read once the outputs were made (every area's .DIR file):
  /// only their identities, so that a board of many areas costs little.
  std::vector<std::pair<dev_t, ino_t>> filesReadLater_;
  /// A folder that many data files were opened from, held open, so that
  /// opening a name its index has as a regular file (readdir's d_type)
  /// needs no test by name: the open through the folder and the fstat
  /// after it are the test.
  struct ListedFolder {
    ListedFolder() = default;
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    ~ListedFolder();
    int Fd = -1;
    unsigned Opens = 0;  ///< data files asked for there
    /// The folder's index in folders_, whose entries stay in place; read
    /// again in place when a name is looked for afresh.
    const FolderIndex* Index = nullptr;
  };
  /// Resolves `path` from the index of its folder, when the folder is held
  /// open and its index has the name as a regular file (readdir's d_type),
  /// as given or in another letter case; whether it did. No call to the
  /// host: the open through the folder is the test.
  bool FindListed(const std::string& path, ResolvedName& name) const;
  /// Opens a name that FindListed resolved, through its folder; -1 when the
  /// open finds something else there, and the name is to be looked up by
  /// name.
  int OpenListed(const ResolvedName& name);
  /// Counts a data file opened in the folder of `path`: after a few, the
  /// folder is held open with its index, for FindListed.
  void CountOpenIn(const std::string& path);
  std::map<std::string, ListedFolder> listedFolders_;
  std::optional<BoardFiles> boardFiles_;
  const ProtectedFiles* boardFilesOf_ = nullptr;
  bool outputsMade_ = false;
};

/// Installed once, at the start of main: every signal that would end the
/// run removes the temporary files first and, on a colour terminal, resets
/// the colours and ends the progress line; an input file cut under its
/// mapped window ends the run as a read past its end (exit code 100).
/// Signals ignored at the start stay ignored. SIGPIPE and SIGXFSZ are
/// ignored, so that a closed pipe or the file-size limit fails a write. The handlers read only the
/// signal state, which the host layer keeps as the run goes.
class AbruptEndGuard {
 public:
  AbruptEndGuard();
  AbruptEndGuard(const AbruptEndGuard&) = delete;
  AbruptEndGuard& operator=(const AbruptEndGuard&) = delete;
};

/// For std::set_new_handler: memory that runs out ends the run here, as an
/// exception might find no memory to be thrown in. The temporary files go
/// (CleanUpForAbruptEnd), "quorvane: out of memory" goes to standard error,
/// and the run exits with kInternalFailure.
[[noreturn]] void EndForWantOfMemory();
/// Writes "quorvane: <text><more>" as a line to standard error without
/// allocating, for the last words of a run whose memory ran out, after its
/// host is gone. Async-signal-safe.
void ReportWithoutMemory(std::string_view text, std::string_view more = {}) noexcept;

/// Creates a temporary file from `pathTemplate` (ending XXXXXX, filled in)
/// as mkostemp does, and enters it in the table of files that a signal
/// removes; `slot` is its entry. Returns the descriptor, or -1 with errno.
int CreateTemporaryFile(std::string& pathTemplate, int& slot);
/// Holds the signals that would end the run (from another process or the
/// terminal) until ReleaseEndingSignals, for a step that must not be left
/// half done; `before` gets the signal mask to go back to. A signal that
/// came meanwhile then ends the run as it would have.
void HoldEndingSignals(sigset_t& before) noexcept;
void ReleaseEndingSignals(const sigset_t& before) noexcept;
/// Takes the file out of that table (once it is renamed or removed).
void ForgetTemporaryFile(int slot) noexcept;
/// Removes every file in the table. Async-signal-safe, for signal handlers.
void RemoveTemporaryFiles() noexcept;
/// For a run that ends without unwinding (a signal, memory gone): removes
/// the temporary files and, on a colour terminal, resets the colours and
/// ends the progress line. Async-signal-safe.
void CleanUpForAbruptEnd() noexcept;

}  // namespace platform
