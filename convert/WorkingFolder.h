// The folder private to one run (owner-only, named pictavia-XXXXXX) in the
// temporary location: $TEMP when set, else the system's; under the user's
// cache folder when that file system does not allow running programs.
//
// The first thing put into a new folder is its mark: a file that names this
// very folder (by its inode), written before the folder gets its final name.
// Only a folder that carries its mark is ever removed, so a user's folder
// that happens to be called pictavia-... is never touched.
//
// It is removed with everything in it when the run ends, however the program
// ends: the object's end, an exit that skips it (losing the display ends the
// program through exit()), or, for what even that leaves (SIGKILL, a power
// cut), the next start of the program, which removes every marked folder of
// this user that no live run holds. A live run holds its folder by a lock on
// it, which ends with the process, so age never decides. Removal works from
// the open folder, never follows a link and never enters another mount: a
// file system mounted inside a working folder is left alone, with the folder
// around it and its mark, so that it is still known for ours later.
#pragma once

#include <QString>

namespace pictavia {

// The name of the mark inside every working folder.
inline constexpr char kWorkingFolderMark[] = ".pictavia-working-folder";

class WorkingFolder {
  public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    // Where the folder was to be made, and why it could not be.
    QString base() const { return m_base; }
    QString errorString() const { return m_error; }

  private:
    QString m_base, m_path, m_error;
    int m_parentFd = -1; // the folder it lies in
    int m_fd = -1;       // the open folder, locked while the run lives
};

// Removes the working folders of this user that no live run holds, in every
// place a working folder may be made. Returns how many it removed.
int RemoveAbandonedWorkingFolders();

} // namespace pictavia
