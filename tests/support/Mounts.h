// File systems of the tests' own: an ext4 image on a loop device (to see
// what a power cut leaves), a FUSE view of a folder (a file system without
// unnamed files), and a small tmpfs (a disk that fills up). Each says why when it
// cannot be had here; the tests that need it then skip with that reason.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using FileBytes = std::vector<unsigned char>;

class LoopDisk {
  public:
    // A 64 MiB ext4 image, its journal committed every second; mkfsOptions
    // go to mkfs.ext4 ("-O ^filetype": listings that give no entry types).
    explicit LoopDisk(const std::string& mkfsOptions = "");
    ~LoopDisk(); // unmounted and removed
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool mounted() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    // Where the file system is mounted.
    const std::string& root() const { return m_mount; }
    // The file at `path` (below root()) as a power cut at this moment would
    // leave it: the image as it stands on its device is copied, repaired as
    // the next start would repair it, and the file read from the copy.
    // Nothing when the file is not there.
    std::optional<FileBytes> afterPowerCut(const std::string& path) const;

  private:
    std::string m_scratch, m_mount, m_why;
};

class FuseView {
  public:
    // The folder `folder` seen again through bindfs at a new mount point.
    explicit FuseView(const std::string& folder);
    ~FuseView();
    FuseView(const FuseView&) = delete;
    FuseView& operator=(const FuseView&) = delete;

    bool mounted() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& root() const { return m_mount; }

  private:
    std::string m_scratch, m_mount, m_why;
};

class SmallTmpfs {
  public:
    // A tmpfs of this size ("64k", "1m") mounted on folder, which is made
    // when missing.
    SmallTmpfs(const std::string& folder, const std::string& size);
    ~SmallTmpfs(); // unmounted, when still mounted
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    // Mounts it again read-only; whether that worked.
    bool makeReadOnly();
    // Unmounts it now; whether that worked.
    bool unmount();

  private:
    std::string m_folder, m_why;
    bool m_mounted = false;
};

// Reads a whole file; nothing when it cannot be read.
std::optional<FileBytes> readWholeFile(const std::string& path);

} // namespace testsupport
