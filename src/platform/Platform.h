#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <functional>
#include <vector>

#include "support/Dates.h"

namespace platform {

/// The console colours the program uses, by their 16-colour palette number.
enum class Colour : std::uint8_t { Cyan = 3, LightCyan = 11, LightMagenta = 13, Yellow = 14 };

/// What tells whether a file changed: its size, and its change time, which
/// every write and truncation moves.
struct FileStamp {
  std::uint64_t Size = 0;
  std::int64_t ChangedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

/// A file opened for reading. Names given to the platform are DOS names as
/// the program holds them (C:\BBS\UPLOADS.DAT); the platform maps them.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// The file's size in bytes when it was opened.
  virtual std::uint64_t Size() const = 0;
  /// Reads up to `out.size()` bytes from `offset`; fewer at the end of the
  /// file. Throws IoFailure (100) when the host reports a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  /// Maps up to `length` bytes from `offset` for reading in place, in place
  /// of the window this file mapped before (a file has one window; Close
  /// and the destructor drop it). The size is checked first: the window is
  /// cut at the file's size as it is now, so it is shorter than asked, or
  /// empty, when the file shrank. nullopt when the file cannot be mapped;
  /// it is to be read with ReadAt then. A file that shrinks while a window
  /// is mapped ends the run as a read past its end.
  virtual std::optional<std::span<const std::uint8_t>> MapWindow(std::uint64_t offset, std::size_t length) {
    (void)offset;
    (void)length;
    return std::nullopt;
  }
  /// The file's size and the time it last changed (in nanoseconds since
  /// 1970), as the host reported them when the file was opened, and as it
  /// reports them now; nullopt where the host keeps no such times. Throws
  /// IoFailure (100) when the host cannot tell.
  virtual std::optional<FileStamp> StampAtOpen() const { return std::nullopt; }
  virtual std::optional<FileStamp> StampNow() { return std::nullopt; }
  /// Closes the file; throws IoFailure with the host's error number.
  virtual void Close() = 0;
};

/// What stands in the way of an output, as the line for standard error
/// that says so; none when nothing does.
using OutputProblem = std::optional<std::string>;

/// The list file being written.
class OutputFile {
 public:
  /// An output dropped before Finish leaves no trace, and any earlier list
  /// stands as it was.
  virtual ~OutputFile() = default;
  /// Throws IoFailure (101) when the bytes cannot be written.
  virtual void Write(std::span<const char> bytes) = 0;
  /// Completes the output and checks, without putting it in place, that it
  /// can be put there: that the target is not one of the files the run
  /// read and may still be replaced. Returns what stands in the way when it
  /// cannot; every output is made ready before any is put in place. Throws
  /// IoFailure for a failure of the host.
  virtual OutputProblem Ready() { return std::nullopt; }
  /// Puts the output in place, after Ready when it was not called. Returns
  /// what stands in the way when it cannot be put in place. Throws
  /// IoFailure for a failure of the host.
  virtual OutputProblem Finish() = 0;
};

/// A file that an option or a setting tells the run to read, whether or not
/// it is there: an output that took its name would be read by the next run.
struct NamedReadFile {
  enum class NameKind : std::uint8_t {
    Dos,   ///< a DOS name, found as reading finds it (the /H:, /I:, /X: files)
    Host,  ///< a host path, used as it is (the emulator configuration)
  };
  std::string Name;
  NameKind Kind = NameKind::Dos;
  /// What the file is, for the refusal: "the include file (/I:)".
  std::string What;
};

/// What the list must never be, gathered from the BBS data before the list
/// is created. All names but those of Read are DOS names as the data hold them.
struct ProtectedFiles {
  /// Every area's .DIR file, at both places an area record names it.
  std::vector<std::string> Files;
  /// Folders whose .DAT and .DIR files are the board's databases: the data
  /// folder and the folder of STATUS.DAT ("" for the current folder).
  std::vector<std::string> DatabaseFolders;
  /// The files the options and settings name for the run to read.
  std::vector<NamedReadFile> Read;

  /// What a file named `fileName` (a last part, without a folder) may be
  /// by its name alone, for one that cannot be another file by a link:
  /// the .DIR files that have that name, as given or as DOS stored it, in
  /// any letter case, and the files to read of that name; the folders stay
  /// as they are.
  ProtectedFiles Named(std::string_view fileName) const;
};

/// The outcome of creating the list: the output, or the host's error number
/// and, when the name was refused as a BBS file, the line that says which.
struct CreateResult {
  std::unique_ptr<OutputFile> File;
  int Error = 0;
  /// For standard error, after the program's prefix (Report); empty when
  /// there is none.
  std::string Refusal;
};

/// An output that only takes the bytes, for a run that writes nothing.
class DiscardingOutput : public OutputFile {
 public:
  void Write(std::span<const char>) override {}
  OutputProblem Finish() override { return std::nullopt; }
};

/// The outcome of an open: the file, or the host's error number.
struct OpenResult {
  std::unique_ptr<InputFile> File;
  int Error = 0;
  /// A FIFO or a device is in the file's place (Error is then EISDIR, as
  /// for a folder, which DOS could not open either).
  bool NotRegular = false;
  /// Why the file did not open, for a report: "not a regular file", or the
  /// host's text for Error.
  std::string Reason() const;
};

/// A drive letter and the host folder it stands for.
struct DriveMapping {
  char Letter = 0;     ///< upper case
  std::string Folder;  ///< the host folder, as the mapping gives it
  /// Where the mapping comes from: "QUORVANE_DRIVE_C", or the emulator
  /// configuration's file, line number and line ("/etc/dos.conf:41: mount c ~/dos").
  std::string Source;
  bool FolderExists = false;  ///< whether Folder is a folder on the host
  /// A drive kept in a disk image: a file where a folder would stand
  /// ("/srv/emu/hdd.img", or "/srv/emu/hdd.img:2" for its partition 2), or
  /// an imgmount line. The image file (empty for a folder) and its
  /// partition (0: the first FAT partition, as DOS gives C:).
  std::string ImageFile;
  int ImagePartition = 0;
  /// The image as the reports name it ("/srv/emu/hdd.img, partition 1"),
  /// once it is open; or why it cannot be read.
  std::string Image;
  std::string ImageProblem;
};

/// What a DOS name stands for: the file the run uses for it, as the one
/// resolver (Files::Resolve) found it, and how. Opening, the existence
/// test, the guard against BBS files, the comparison of outputs, the watch
/// and the reports all take this value; none of them looks a name up in
/// its own way.
struct ResolvedName {
  /// How the name was found.
  enum class Found : std::uint8_t {
    AsGiven,      ///< there, by the name as given
    OtherCase,    ///< there, with some of its parts in another letter case
    AsDosStored,  ///< there only by the name DOS stored (UTILITIE.DIR for UTILITIES.DIR)
    Missing,      ///< not there
  };
  /// What is there, as far as the lookup saw.
  enum class Kind : std::uint8_t { Unknown, RegularFile, Folder, Other };
  /// The file system that holds the name: the host's own folders, through
  /// the drive map. A drive kept elsewhere (a disk image) names its own.
  enum class FileSystem : std::uint8_t { HostFolders, DiskImage };

  std::string DosName;  ///< the name as the run gave it
  Found How = Found::Missing;
  Kind Is = Kind::Unknown;
  FileSystem On = FileSystem::HostFolders;
  /// The file on that file system: the one found, or where the name as
  /// given would be. In a disk image, the path from its root
  /// ("\BBS\DATA\UTILS.DIR"), each part by its long name.
  std::string Path;
  /// On a disk image: the image as reports name it ("/srv/emu/hdd.img,
  /// partition 1"), and its host file, which the watch follows.
  std::string Image;
  std::string ImageFile;
  /// The name as given, its parts found in any letter case, but never as
  /// DOS stored them: where an output of this name is written. The same as
  /// Path unless How is AsDosStored.
  std::string NamedPath;
  /// The name as DOS stored its last part, in the folder of Path
  /// (UTILITIE.DIR for UTILITIES.DIR): with NamedPath's last part, the two
  /// names a file of this DOS name may have there. The same as NamedPath
  /// when DOS stores the name as it is.
  std::string StoredPath;
  /// The name's drive letter, upper case; 0 for a name without one.
  char Drive = 0;
  bool DriveMapped = false;
  std::string DriveFolder;  ///< the drive's host folder, when it is mapped
  bool DriveFolderExists = false;
  /// Found through a folder's listing, not yet tested by name: opening it
  /// is the test (the host layer's own).
  bool Listed = false;

  /// A host path taken as it is, not looked up: the emulator's
  /// configuration, which is read before any drive is mapped. Its lookup is
  /// left to the open.
  static ResolvedName AsHostPath(std::string path);

  bool Exists() const { return How != Found::Missing; }
  /// Where the name is, for a line on standard error: the host path (the
  /// one found, else the name as given), or the image and the path in it.
  std::string Where() const {
    const std::string& path = How == Found::Missing ? NamedPath : Path;
    return Image.empty() ? path : Image + ": " + path;
  }
  /// Why the drive cannot hold the file, for a failure report: "drive C:
  /// folder /x does not exist", "drive C: is not mapped", or empty when the
  /// name has no drive or its folder exists.
  std::string DriveProblem() const;
};

/// The host's files, by DOS name: the one resolver, and opening, the
/// regular-file test and the entries of a folder of what it resolved.
class Files {
 public:
  virtual ~Files() = default;

  /// The one resolver: turns a DOS name into the file the run uses. The
  /// drive is replaced through the run's one drive map, "\" read as "/",
  /// each part found as given, else without regard to letter case, else
  /// (for the parts of the DOS name itself, after its drive's folder) as
  /// DOS stored it; the folders' indexes serve the lookups. It reports
  /// nothing: the places that report say what is wrong with a name.
  virtual ResolvedName Resolve(std::string_view dosName) = 0;
  /// Opens a resolved file for reading. A folder fails to open (EISDIR).
  virtual OpenResult OpenInput(const ResolvedName& name) = 0;
  /// True when the name is a regular file: not a folder, a device or a
  /// FIFO. No wildcards; FileExists below adds the DOS rules.
  virtual bool IsRegularFile(const ResolvedName& name) = 0;
  /// The names in a resolved folder (a DOS name ending with its separator,
  /// C:\FILES\, or empty for the current folder); empty when the folder
  /// cannot be read.
  virtual std::vector<std::string> FolderEntries(const ResolvedName& folder) = 0;
  /// Whether a host path (not a DOS name) is a folder, for telling which
  /// folder of a path is missing. The host layer answers; others claim
  /// every folder is there.
  virtual bool IsHostFolder(const std::string& hostPath) {
    (void)hostPath;
    return true;
  }
  /// Every mapped drive, by letter, with the source of its mapping.
  virtual std::vector<DriveMapping> MappedDrives() = 0;
  /// What is wrong with the run's drive map, once (a second call gives
  /// nothing): each source or mount line that cannot be used, and each
  /// mapped drive whose folder does not exist, whether or not a name of
  /// the run uses it. Looking names up gives no warning; the run gives
  /// these where it starts (WarnOfDriveMap).
  virtual std::vector<std::string> TakeDriveWarnings() = 0;
};


/// The console: the program's own text and the text of the data, in the
/// DOS program's colours where a terminal shows them.
class Console {
 public:
  virtual ~Console() = default;

  /// Writes the program's own CP437 text to the console. Throws IoFailure
  /// (101) on failure.
  virtual void ConsoleWrite(std::string_view cp437) = 0;
  /// Writes CP437 text that comes from data or files (area names, file
  /// names, paths). On a terminal a control byte (0 to 31, 127) is shown
  /// as its DOS glyph (☺ … ← for ESC … ⌂), or as "?" when the locale is not
  /// UTF-8, so that such text cannot drive the terminal; to a pipe or a
  /// file the bytes go as ConsoleWrite writes them. Throws IoFailure (101).
  virtual void ConsoleWriteData(std::string_view cp437) = 0;
  /// Whether the console is a terminal (a person is watching), as opposed
  /// to a pipe or a file.
  virtual bool ConsoleIsTerminal() = 0;
  /// Sets the console text colour (shown only on a colour terminal).
  virtual void ConsoleColour(Colour colour) = 0;
  /// Clears from the cursor to the end of the console line.
  virtual void ConsoleClearEol() = 0;
};

/// What the host adds on standard error: error lines, warnings and their
/// count, and data text shown so that it cannot drive a terminal.
class Diagnostics {
 public:
  /// What every line of the host on standard error starts with.
  static constexpr std::string_view kPrefix = "quorvane: ";

  virtual ~Diagnostics() = default;

  /// Writes "quorvane: <text>" as one line to standard error, for reports
  /// that the console cannot carry: the one way a line of the host is
  /// written. Never fails.
  void Report(std::string_view text) noexcept;
  /// CP437 text from data or files (an area name, a DOS path) as it may
  /// stand in a line on standard error: in the host's character set, with
  /// control bytes shown so that they cannot drive a terminal.
  virtual std::string ShowData(std::string_view cp437) = 0;

  /// Writes "quorvane: warning: <text>" to standard error, unless warnings
  /// are turned off, and counts it either way. Never fails.
  void Warning(std::string_view text) noexcept;
  /// The hint, once per drive letter, for a name that is not there because
  /// its drive is not mapped: which variable maps it. For the places that
  /// report a file the run cannot use, before their own line.
  void HintAtUnmappedDrive(const ResolvedName& name) noexcept;
  /// Turns the writing of warnings off (-q, --quiet) or on.
  void SetQuiet(bool quiet) noexcept { quiet_ = quiet; }
  /// How many warnings the run has given, written or not.
  int WarningCount() const noexcept { return warnings_; }

 protected:
  /// Writes one whole line, its prefix included, to standard error.
  virtual void ErrorLine(std::string_view line) noexcept = 0;

 private:
  bool quiet_ = false;
  int warnings_ = 0;
  std::string hintedDrives_;
};

/// The date of the host.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Today's local date.
  virtual support::CalendarDate Today() = 0;
};

/// The host services the program uses, the stand-ins for the DOS services:
/// each role above, the environment, and the outputs. The listing layer is
/// given only the roles it uses.
class Platform : public Files, public Console, public Diagnostics, public Clock {
 public:
  /// The value of an environment variable, when it is defined.
  virtual std::optional<std::string> GetEnv(const char* name) = 0;
  /// The folder a name without a folder is found in, as a host path.
  virtual std::string CurrentFolder() = 0;

  /// Creates (or replaces) the list file. A name that is one of the files
  /// the run has read, or one of `protect`, is refused.
  virtual CreateResult CreateOutput(std::string_view name, const ProtectedFiles& protect) = 0;
  /// Tells whether CreateOutput would succeed, and why not, without
  /// creating or changing anything: on success the output discards what
  /// is written to it and its Finish puts nothing in place.
  virtual CreateResult CheckOutput(std::string_view name, const ProtectedFiles& protect) = 0;
  /// Whether two names of files to write stand for the same host file: the
  /// same file by device and inode when both exist, else the same path.
  virtual bool SameFile(const ResolvedName& a, const ResolvedName& b) = 0;
  /// The folder that a name of a file to write lies in, as a host path with
  /// every symbolic link on the way followed, so that "../www/new.atom"
  /// and "/srv/www/files.html" may give one folder; empty for standard
  /// output and for a folder that does not exist.
  virtual std::string OutputFolder(const ResolvedName& name) = 0;
  /// Whether a name to write could be another file by a link: it is a
  /// symbolic link, a file with more than one name, or something other
  /// than a regular file. False for a name that nothing has yet, and for a
  /// plain file of one name, which is another file only by its name.
  virtual bool MayBeALink(const ResolvedName& name) = 0;
  /// The first `bytes` bytes (fewer in a shorter file) of the regular file
  /// at `name`, a name as CreateOutput takes it, without following a
  /// symbolic link at its end: for telling a file that an earlier run made.
  /// nullopt when there is no such file or it cannot be read.
  virtual std::optional<std::string> OutputStart(std::string_view name, std::size_t bytes) = 0;
  /// Removes the file at `name`, an output of an earlier run that this run
  /// does not write again; 0, or the host's error number.
  virtual int RemoveOutput(std::string_view name) = 0;
};

/// Gives the warnings of Files::TakeDriveWarnings, at the start of a run.
void WarnOfDriveMap(Files& files, Diagnostics& diagnostics);

/// The DOS existence test: false for an empty name; only the first 79
/// characters count; a name whose last component holds "*" or "?" exists
/// when a regular file of its folder matches it (WildMatch); folders,
/// devices and FIFOs never count.
bool FileExists(Files& files, std::string_view dosName);

/// A host path as it may stand in a line on standard error: the host's own
/// text, with its control bytes (which a DOS path in the data may bring)
/// shown as "?" so that they cannot drive a terminal.
std::string ShowHostPath(std::string_view path);

/// Where a DOS name is on the host, for a line on standard error: its host
/// path, or, when its drive is not mapped, the name as the board gives it.
std::string ShownPath(const ResolvedName& name);

/// The standard-error line about a file the run cannot use, after the
/// console's own line about it: "<what>: <host path>: <reason>", to be
/// written with Report, the host path (ShownPath) left out when `what`
/// ends with it already.
/// When the name's drive is not mapped or its folder does not exist, that
/// is the reason given.
std::string FileReport(std::string_view what, const ResolvedName& name, std::string_view reason);

/// The refusal of a list or companion named on a drive kept in a disk
/// image, which is only ever read: "C:\FILES.TXT: lists are written to host
/// folders, and drive C: is the disk image /srv/emu/hdd.img, partition 1".
std::string ImageOutputRefusal(const ResolvedName& output);

/// Why a name that the DOS existence test did not find is not there, from
/// the host: its error for opening the name ("No such file or directory",
/// "Is a directory"), or, for a wildcard name, that no file matches.
std::string MissingReason(Files& files, const ResolvedName& name);

/// How many processors this process may run on (at least 1).
int UsableCores();

/// Starts a thread that the signals which end a run never go to: they come
/// to the thread that handles them, as in a run of one thread. Faults of its
/// own (SIGBUS, SIGSEGV, ...) still reach it. Throws std::system_error
/// when no thread can be made.
std::thread StartWorkerThread(std::function<void()> body);

/// Opens a file that must open: a failure is a fatal I/O failure.
std::unique_ptr<InputFile> OpenInputOrFail(Files& files, const ResolvedName& name);

}  // namespace platform
