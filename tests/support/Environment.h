// The environment a test runs in: variables set or cleared for the length of
// a test and put back as they were, and TEMP naming a folder of the test's own.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace pictavia::testing {

// Every variable set or cleared through it gets its first value back at the end.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const QString& value) {
        save(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }

  private:
    void save(const char* name) {
        if (!m_saved.count(name))
            m_saved[name] =
                qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }

    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// TEMP names a fresh folder while it lives, so that what a run makes there
// (its working folder) can be seen, and seen to go. Other variables the test
// changes through `environment` are put back at the end as well.
class TempFolder {
  public:
    TempFolder() {
        if (m_dir.isValid())
            environment.set("TEMP", m_dir.path());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Nothing at all is left in it, hidden names included.
    bool isEmpty() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty();
    }

    ScopedEnvironment environment;

  private:
    QTemporaryDir m_dir;
};

} // namespace pictavia::testing
