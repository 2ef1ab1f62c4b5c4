// A fresh folder of the test's own, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
  public:
    // Made below base; root() is "" when no folder could be made there.
    explicit ScratchFolder(const std::string& base = "/tmp");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& root() const { return m_path; }
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    std::vector<std::string> names() const; // sorted, hidden ones included

  private:
    std::string m_path;
};

// Where the symbolic link at path points; "" when path is no link.
std::string linkTarget(const std::string& path);
