// Feeds mutated disk images to the drive of an image: the first byte picks
// the partition, the rest is the image file. Whatever the bytes, opening
// the image gives the image or a reason with its exit code, and every name
// found in its folders, in its own letter case and in another, opens and
// reads no more than the file's size, never crashes, never hangs and never
// trips a sanitizer. The board's names go through the host's one resolver
// as well, with drive C: mapped to the image. The seeds are small images made by mkfs.fat, mtools
// (a FAT12 superfloppy, and one in an MBR partition) and qemu-img (fixed
// VHD, sparse VMDK).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/DiskImage.h"
#include "platform/posix/PosixPlatform.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string ImagePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quorvane-fuzz-image-" +
           std::to_string(::getpid()) + ".img";
  }();
  return path;
}

struct Budget {
  int Names = 96;
  std::uint64_t Bytes = 4 << 20;
};

void Read(platform::DiskImage& image, const std::string& name, Budget& budget) {
  platform::OpenResult opened = image.OpenInput(name, "FUZZ.DIR");
  if (opened.File == nullptr) {
    Require(opened.Error != 0);
    return;
  }
  const std::uint64_t size = opened.File->Size();
  const std::optional<platform::FileStamp> stamp = opened.File->StampAtOpen();
  Require(stamp && stamp->Size == size);
  std::vector<std::uint8_t> buffer(4096);
  std::uint64_t offset = 0;
  while (offset < size && budget.Bytes > 0) {
    const std::size_t got = opened.File->ReadAt(offset, buffer);
    Require(got <= buffer.size() && offset + got <= size);
    if (got == 0) break;
    offset += got;
    budget.Bytes -= std::min<std::uint64_t>(budget.Bytes, got);
  }
  Require(opened.File->StampNow() == stamp);
  opened.File->Close();
}

void Walk(platform::DiskImage& image, const std::string& folder, int depth, Budget& budget) {
  for (const std::string& name : image.FolderEntries(folder)) {
    if (--budget.Names < 0) return;
    const std::string path = folder + name;
    Require(image.Look(Lower(path)).Path.front() == '\\');
    if (image.IsRegularFile(path)) {
      Read(image, Lower(path), budget);
    } else if (depth < 3) {
      Walk(image, path + "\\", depth + 1, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int partition = data[0] % 8;
  {
    std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  platform::ImageProblem problem;
  const std::shared_ptr<platform::DiskImage> image =
      platform::DiskImage::Open(platform::ImageLocation{ImagePath(), partition}, problem);
  if (image == nullptr) {
    Require(!problem.Reason.empty() && problem.ExitCode == 2);
    return 0;
  }
  Budget budget;
  for (const char* name : {"\\BBS\\STATUS.DAT", "\\bbs\\longna~1.dir", "\\BBS\\Long Name.dir", "UTILS.DIR",
                           "\\BBS\\..\\..\\BBS\\STATUS.DAT"})
    Read(*image, name, budget);
  Walk(*image, "\\", 0, budget);

  // The same names through the host's resolver, the drive mapped to the
  // image by its variable.
  const std::string drive = partition == 0 ? ImagePath() : ImagePath() + ":" + std::to_string(partition);
  ::setenv("QUORVANE_DRIVE_C", drive.c_str(), 1);
  platform::PosixPlatform host(-1);
  host.SetQuiet(true);
  for (const char* name : {"C:\\BBS\\STATUS.DAT", "c:\\bbs\\longna~1.dir", "C:BBS\\UPLOADS.DAT", "C:\\UTILS.DIR"}) {
    const platform::ResolvedName resolved = host.Resolve(name);
    Require(resolved.On == platform::ResolvedName::FileSystem::DiskImage);
    platform::OpenResult opened = host.OpenInput(resolved);
    Require(opened.File != nullptr || opened.Error != 0);
    if (opened.File) {
      std::vector<std::uint8_t> head(512);
      Require(opened.File->ReadAt(0, head) <= head.size());
      opened.File->Close();
    }
  }
  platform::FileExists(host, "C:\\BBS\\*.DAT");
  ::unsetenv("QUORVANE_DRIVE_C");
  return 0;
}
