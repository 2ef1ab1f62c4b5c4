// A result file written so that nothing half-done ever has its name, and so
// that a result the program reports written survives a power cut.
//
// The result is made without a name in its folder (O_TMPFILE); once complete
// its data is synced, it is named (linked, or renamed over the file it
// replaces through a short temporary name), and then the folder is synced.
// Where the file system has no unnamed files it is written under a hidden
// name of the program's own that it keeps locked while it writes; such files
// that a killed process left are removed by the next result made in that
// folder, and nothing else is.
//
// The result goes where the user sees it: a destination that is a symbolic
// link gets the result at the link's target, and the link stays. A
// destination that cannot be replaced by a new file, because it has other
// hard links or because its folder may not be written, is overwritten in
// place once the complete result exists elsewhere: every name of it sees the
// new result.
#pragma once

#include "FileIo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fileio {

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

// Whether results are synced to the disk before they are named (the
// default). A caller whose results are working files it copies elsewhere
// may turn it off for the whole process.
void setSyncing(bool on);
bool syncing();

class ResultFile {
  public:
    // Starts an empty result that is to become `name` in the folder dir (a
    // descriptor of the folder, used only here; folder is its path as the
    // user gave it, ending in "/", or "." for the current folder). Throws
    // Error with the system's reason.
    ResultFile(int dir, const std::string& folder, const std::string& name,
               const UnnamedFileCalls& calls = systemUnnamedFileCalls());
    ~ResultFile(); // drops a result that was not committed
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Where the result is written meanwhile.
    int fd() const { return m_fd.get(); }
    // Whether it is being written without a name (else under a hidden one).
    bool unnamed() const { return m_hidden.empty(); }
    // Whether the destination is to be overwritten in place.
    bool inPlace() const { return m_way == Way::InPlace; }
    // The path the result will have, for messages.
    const std::string& path() const { return m_path; }
    // Empties the file, to write it again from the start.
    void rewind();
    // Whether this result is synced to the disk (by default as syncing()
    // says): a working file that is only copied elsewhere need not be.
    void setSynced(bool on) { m_synced = on; }
    // Puts the finished result in place under its name, synced to the disk:
    // a replaced file's mode (and, where allowed, its owner) is carried over.
    // Throws Error with the system's reason.
    void commit();

  private:
    friend class CommitGroup;
    enum class Way { New, Replace, InPlace };

    void createHidden(int dir);
    // Carries the old mode over and, if asked, starts writing the data to
    // the disk.
    void prepare(bool startWriting);
    // Waits until the data is on the disk.
    void waitForData();
    // Names the result, or overwrites the destination in place.
    void putInPlace();
    // Makes the new name itself durable.
    void syncFolder();
    void nameUnnamed();
    void writeInPlace();
    void replaceWith(const std::string& temporary);
    [[noreturn]] void failWriting(int error) const;

    Fd m_dir; // the folder the result goes in (a link's target folder)
    std::string m_folder, m_name, m_path;
    const UnnamedFileCalls& m_calls;
    Way m_way = Way::New;
    Fd m_fd;
    std::string m_hidden; // the hidden name while written that way
    int m_slot = -1;      // where a stopping signal finds a named temporary
    bool m_prepared = false;
    bool m_synced = syncing();
};

// Results whose syncing is shared: each is named once its data is on the
// disk, but many results share one wait for the disk, and each folder is
// synced once for all of its new names. Safe to use from many threads.
class CommitGroup {
  public:
    // Told "" once the result is in place, else why it is not.
    using Done = std::function<void(const std::string& failure)>;
    ~CommitGroup(); // puts in place what is still pending, reporting it
    // Takes a finished result; it is put in place by a later flush.
    void add(std::unique_ptr<ResultFile> result, Done done);
    // Puts every pending result in place.
    void flush();
    // Flushes when enough results wait or the oldest has waited long enough.
    void flushIfDue();
    std::size_t pending() const;

  private:
    struct Entry {
        std::unique_ptr<ResultFile> result;
        Done done;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_pending;
    std::chrono::steady_clock::time_point m_oldest;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every named temporary a
// ResultFile holds before the process ends with that signal.
void removeTemporariesOnSignals();

// Whether `name` is a hidden name that a ResultFile gives its temporaries.
bool isTemporaryName(const std::string& name);

} // namespace fileio
