#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The key of a string write. Both the value and the key of a string are text; a key of its own
// type keeps the two from being passed in each other's place.
class DefaultsKey
{
public:
    explicit DefaultsKey(QString name)
        : m_name(std::move(name))
    { }
    [[nodiscard]] const QString &name() const { return m_name; }

private:
    QString m_name;
};

// The per-user defaults store: typed values under string keys, kept in one JSON file.
// Reads come from memory; every write replaces the file atomically before returning.
class DefaultsStore
{
public:
    // The store for the real program: defaults.json in the user's configuration directory.
    [[nodiscard]] static QString standardFilePath();

    // Writes bytes to an open file descriptor as POSIX write() does: the count written, or -1
    // with errno set. Tests pass one that fails part-way, as a full disk does.
    using WriteFunction = std::function<qint64(int fileDescriptor, const char *data, qint64 size)>;

    explicit DefaultsStore(QString filePath, WriteFunction writeBytes = {});

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    [[nodiscard]] bool hasObjectForKey(const QString &key) const;
    [[nodiscard]] qint64 integerForKey(const QString &key) const;
    [[nodiscard]] double doubleForKey(const QString &key) const;
    [[nodiscard]] bool boolForKey(const QString &key) const;
    [[nodiscard]] std::optional<QString> stringForKey(const QString &key) const;

    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setBool(bool value, const QString &key);
    void setString(const QString &value, const DefaultsKey &key);
    void removeObjectForKey(const QString &key);

    // Runs several writes and saves the file once at the end, still before returning.
    void performBatch(const std::function<void()> &writes);

    // Whether the last write reached the disk; a failed one is kept in memory and saved with
    // the next write that succeeds.
    [[nodiscard]] bool lastSaveSucceeded() const { return m_lastSaveSucceeded; }

private:
    void load();
    void setAside();
    void save();

    QString m_filePath;
    WriteFunction m_writeBytes;
    QJsonObject m_entries;
    int m_batchDepth = 0;
    bool m_lastSaveSucceeded = true;
};
