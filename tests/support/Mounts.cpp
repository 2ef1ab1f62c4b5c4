/*
 * Makes file systems for tests by running shell commands through std::system, passing every path
 * single-quoted. Each constructor either leaves m_why empty or sets a reason and stops, and
 * mounted() reports whether m_why is empty. Destructors unmount what was mounted and remove what
 * was made. SmallTmpfs also tracks in m_mounted whether an unmount is still owed.
 */
#include "support/Mounts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace testsupport {

namespace {

// Wraps text in single quotes for the shell and turns each quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool run(const std::string& command) {
    // True only when the shell reports exit status 0; the command's output and errors are
    // discarded.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string scratchFolder(const char* pattern) {
    std::string name = std::string("/tmp/") + pattern + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; the result is "" when no folder could be made.
    return ::mkdtemp(name.data()) ? name : std::string();
}

} // namespace

std::optional<FileBytes> readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return FileBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

LoopDisk::LoopDisk(const std::string& mkfsOptions) : m_scratch(scratchFolder("loopdisk")) {
    m_mount = m_scratch + "/mnt";
    const std::string image = shellQuoted(m_scratch + "/disk.img");
    if (::geteuid() != 0) {
        m_why = "mounting a loop device needs root";
        return;
    }
    std::filesystem::create_directory(m_mount);
    // truncate makes a sparse 64 MiB file, and -F lets mkfs.ext4 work on a regular file rather
    // than a block device.
    if (!run("truncate -s 64M " + image) || !run("mkfs.ext4 -q -F " + mkfsOptions + " " + image)) {
        m_why = "mkfs.ext4 could not make an image";
        return;
    }
    // commit=1 commits the journal every second, so written data reaches the image file within
    // about a second.
    if (!run("mount -o loop,commit=1 " + image + " " + shellQuoted(m_mount)))
        m_why = "no loop device could be mounted here";
}

LoopDisk::~LoopDisk() {
    if (mounted())
        run("umount " + shellQuoted(m_mount));
    std::error_code ignored;
    std::filesystem::remove_all(m_scratch, ignored);
}

std::optional<FileBytes> LoopDisk::afterPowerCut(const std::string& path) const {
    // The image file holds what the loop device has written so far: what
    // the file system has not written yet is lost, as in a power cut.
    const std::string cut = shellQuoted(m_scratch + "/cut.img"), out = m_scratch + "/found";
    // Removes an earlier dump, so a dump that fails below yields nothing rather than stale bytes.
    std::filesystem::remove(out);
    if (!run("cp --sparse=always " + shellQuoted(m_scratch + "/disk.img") + " " + cut))
        return std::nullopt;
    // Repairs, as a start would; what it finds to repair is no failure here.
    [[maybe_unused]] const int repaired =
        std::system(("e2fsck -fy " + cut + " >/dev/null 2>&1").c_str());
    // When the file is missing, debugfs writes no output file and readWholeFile returns nothing.
    run("debugfs -R " + shellQuoted("dump -p /" + path + " " + out) + " " + cut);
    std::filesystem::remove(m_scratch + "/cut.img");
    return readWholeFile(out);
}

FuseView::FuseView(const std::string& folder) : m_scratch(scratchFolder("fuseview")) {
    m_mount = m_scratch + "/view";
    std::filesystem::create_directory(m_mount);
    if (!run("command -v bindfs"))
        m_why = "bindfs is not installed";
    else if (!run("bindfs " + shellQuoted(folder) + " " + shellQuoted(m_mount)))
        m_why = "bindfs could not mount (no /dev/fuse here?)";
}

FuseView::~FuseView() {
    // Falls back to umount when fusermount fails.
    if (mounted())
        run("fusermount -u " + shellQuoted(m_mount) + " || umount " + shellQuoted(m_mount));
    std::error_code ignored;
    std::filesystem::remove(m_mount, ignored);
    std::filesystem::remove(m_scratch, ignored);
}

SmallTmpfs::SmallTmpfs(const std::string& folder, const std::string& size) : m_folder(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (::geteuid() != 0)
        m_why = "mounting a file system needs root";
    else if (!run("mount -t tmpfs -o size=" + size + " tmpfs " + shellQuoted(folder)))
        m_why = "cannot mount a small file system here";
    // m_mounted records whether an unmount is still owed; unmount() and makeReadOnly() check it.
    m_mounted = m_why.empty();
}

SmallTmpfs::~SmallTmpfs() {
    unmount();
}

bool SmallTmpfs::makeReadOnly() {
    return m_mounted && run("mount -o remount,ro " + shellQuoted(m_folder));
}

bool SmallTmpfs::unmount() {
    if (!m_mounted)
        return false;
    // Stays true when umount fails, so the destructor tries again.
    m_mounted = !run("umount " + shellQuoted(m_folder));
    return !m_mounted;
}

} // namespace testsupport
