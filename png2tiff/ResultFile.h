// The result file, written so that an unfinished result has no name: it is
// made unnamed in the result's folder (O_TMPFILE) and named only once it is
// complete, so even SIGKILL leaves nothing behind. Where the file system
// cannot do that, it is written under a short hidden name instead, which is
// removed on failure and on a stopping signal.
#pragma once

#include <string>
#include <sys/types.h>

namespace png2tiff {

// The two calls some file systems lack; tests replace them to exercise the
// hidden-name way.
struct UnnamedFileCalls {
    // An unnamed file open for reading and writing in the folder dir, or -1
    // with errno set.
    int (*open)(int dir, mode_t mode);
    // Gives the unnamed file fd the name `name` in the folder dir: 0, or -1
    // with errno set (EEXIST when the name is taken).
    int (*link)(int fd, int dir, const char* name);
};
const UnnamedFileCalls& systemUnnamedFileCalls();

class ResultFile {
  public:
    // Starts an empty result that is to become `name` in the folder dir (a
    // descriptor that stays open while this object lives; folder is its path,
    // for messages). Throws ConvertError with the system's reason.
    ResultFile(int dir, std::string folder, std::string name,
               const UnnamedFileCalls& calls = systemUnnamedFileCalls());
    ~ResultFile(); // drops a result that was not committed
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    int fd() const { return m_fd; }
    // Whether the file is being written without a name (else under a hidden one).
    bool unnamed() const { return m_hidden.empty(); }
    // Empties the file, to write it again from the start.
    void rewind();
    // Puts the finished file in place under its name. A file of that name is
    // replaced, and its mode (and, where allowed, its owner) carried over.
    // Throws ConvertError with the system's reason.
    void commit();

  private:
    void createHidden();
    // Names the unnamed file; false when it had to become a hidden one instead.
    bool nameUnnamed();
    void replaceWith(const std::string& temporary);
    [[noreturn]] void failWriting(int error) const;

    int m_dir;
    std::string m_folder, m_name;
    const UnnamedFileCalls& m_calls;
    int m_fd = -1;
    std::string m_hidden; // the hidden name while written that way
    int m_slot = -1;      // where a stopping signal finds a named temporary
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every named temporary a
// ResultFile holds before the process ends with that signal.
void removeTemporariesOnSignals();

} // namespace png2tiff
