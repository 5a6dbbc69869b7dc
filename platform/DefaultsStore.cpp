#include "platform/DefaultsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QVariant>

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaximumFileSizeBytes = 16 * 1024 * 1024;

// A double outside the 64-bit range (or NaN) has no integer value; saturate instead of
// invoking undefined behaviour.
qint64 integerFromDouble(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

std::optional<double> numberFromString(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Integers are kept exactly (the JSON reader and writer keep 64-bit integers whole); only a
// number with a fraction or beyond the 64-bit range goes through double.
std::optional<qint64> exactInteger(const QJsonValue &value)
{
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    return std::nullopt;
}

// Owns a POSIX file descriptor; closes it on every path out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    { }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }

    [[nodiscard]] int get() const { return m_descriptor; }
    [[nodiscard]] bool isValid() const { return m_descriptor >= 0; }

    // Some file systems report a failed write-back only here.
    [[nodiscard]] bool close() { return ::close(std::exchange(m_descriptor, -1)) == 0; }

private:
    int m_descriptor;
};

// Reads at most `limit` bytes of a regular file; nothing for anything else or anything longer.
// Opening never blocks, even when a FIFO has taken the file's place since it was looked at.
std::optional<QByteArray> readRegularFile(const QByteArray &path, qint64 limit)
{
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status = {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    QByteArray data;
    std::array<char, 64 * 1024> chunk {};
    while (data.size() <= limit) {
        const auto wanted = static_cast<size_t>(std::min<qint64>(qint64(chunk.size()), limit + 1 - data.size()));
        const ssize_t count = ::read(file.get(), chunk.data(), wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return data;
        }
        data.append(chunk.data(), count);
    }
    return std::nullopt;
}

bool writeAll(int descriptor, const QByteArray &content, const DefaultsStore::WriteFunction &writeBytes)
{
    const char *data = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const qint64 count = writeBytes(descriptor, data, left);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A write that makes no progress would never finish.
        if (count <= 0) {
            return false;
        }
        data += count;
        left -= count;
    }
    return true;
}

// Makes the rename itself survive a crash. File systems that cannot sync a directory say so
// with EINVAL, and there the rename is as durable as it gets.
bool syncDirectory(const QByteArray &directory)
{
    const FileDescriptor handle(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return handle.isValid() && (::fsync(handle.get()) == 0 || errno == EINVAL);
}

// Writes `content` whole to a temporary file beside `path`, flushes it to the disk and only then
// renames it over `path`. On any failure the old file is left as it was and the temporary one
// is removed.
bool replaceFileDurably(const QString &path, const QByteArray &content, const DefaultsStore::WriteFunction &writeBytes)
{
    // A link to the real file (say, one kept with a person's other dotfiles) stays a link: the
    // file it names is replaced.
    const QFileInfo link(path);
    const QString resolved = link.isSymLink() ? link.canonicalFilePath() : QString();
    const QString targetPath = !resolved.isEmpty() && QFileInfo(resolved).isFile() ? resolved : path;
    const QByteArray target = QFile::encodeName(targetPath);
    QByteArray temporary = target + QByteArrayLiteral(".XXXXXX");
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isValid()) {
        return false;
    }
    // Keeps the permissions a person gave the file; the temporary file starts private.
    struct stat existing = {};
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(file.get(), existing.st_mode & 07777);
    }
    const bool replaced = writeAll(file.get(), content, writeBytes) && ::fsync(file.get()) == 0 && file.close()
        && ::rename(temporary.constData(), target.constData()) == 0;
    if (!replaced) {
        ::unlink(temporary.constData());
        return false;
    }
    return syncDirectory(QFile::encodeName(QFileInfo(targetPath).absolutePath()));
}

qint64 posixWrite(int descriptor, const char *data, qint64 size)
{
    return ::write(descriptor, data, static_cast<size_t>(size));
}

} // namespace

QString DefaultsStore::standardFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("defaults.json"));
}

DefaultsStore::DefaultsStore(QString filePath, WriteFunction writeBytes)
    : m_filePath(std::move(filePath))
    , m_writeBytes(writeBytes ? std::move(writeBytes) : WriteFunction(posixWrite))
{
    load();
}

void DefaultsStore::load()
{
    // Only a regular file is ever opened: a FIFO would block start-up and a device such as
    // /dev/zero would never end. The size is checked first, and the read is bounded as well
    // in case the file grows meanwhile.
    const QByteArray path = QFile::encodeName(m_filePath);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0) {
        if (errno != ENOENT) {
            setAside();
        }
        return;
    }
    if (!S_ISREG(status.st_mode) || status.st_size > kMaximumFileSizeBytes) {
        setAside();
        return;
    }
    const std::optional<QByteArray> data = readRegularFile(path, kMaximumFileSizeBytes);
    if (!data) {
        setAside();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        setAside();
        return;
    }
    m_entries = document.object();
}

// A file that cannot be read is kept for the user to inspect, and the store starts empty. A
// symbolic link is renamed itself, not its target; an earlier file set aside is never replaced.
// Plain rename(2), since QFile::rename falls back to copying, which would open a FIFO.
void DefaultsStore::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray aside = QFile::encodeName(m_filePath + QStringLiteral(".corrupt-") + stamp);
    struct stat existing = {};
    if (::lstat(aside.constData(), &existing) == 0) {
        return;
    }
    ::rename(QFile::encodeName(m_filePath).constData(), aside.constData());
}

void DefaultsStore::performBatch(const std::function<void()> &writes)
{
    ++m_batchDepth;
    writes();
    --m_batchDepth;
    save();
}

void DefaultsStore::save()
{
    if (m_batchDepth > 0) {
        return;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    m_lastSaveSucceeded
        = replaceFileDurably(m_filePath, QJsonDocument(m_entries).toJson(QJsonDocument::Indented), m_writeBytes);
}

bool DefaultsStore::hasObjectForKey(const QString &key) const
{
    return m_entries.contains(key);
}

qint64 DefaultsStore::integerForKey(const QString &key) const
{
    const QJsonValue value = m_entries.value(key);
    switch (value.type()) {
    case QJsonValue::Double:
        return exactInteger(value).value_or(integerFromDouble(value.toDouble()));
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        bool ok = false;
        const qint64 integer = value.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return integer;
        }
        return integerFromDouble(numberFromString(value.toString()).value_or(0.0));
    }
    default:
        return 0;
    }
}

double DefaultsStore::doubleForKey(const QString &key) const
{
    const QJsonValue value = m_entries.value(key);
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::String:
        return numberFromString(value.toString()).value_or(0.0);
    default:
        return 0.0;
    }
}

bool DefaultsStore::boolForKey(const QString &key) const
{
    const QJsonValue value = m_entries.value(key);
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        return numberFromString(text).value_or(0.0) != 0.0;
    }
    default:
        return false;
    }
}

std::optional<QString> DefaultsStore::stringForKey(const QString &key) const
{
    const QJsonValue value = m_entries.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        if (const std::optional<qint64> integer = exactInteger(value)) {
            return QString::number(*integer);
        }
        const double number = value.toDouble();
        if (number == std::trunc(number) && std::abs(number) < 9.0e15) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return std::nullopt;
    }
}

void DefaultsStore::setInteger(qint64 value, const QString &key)
{
    m_entries.insert(key, value);
    save();
}

void DefaultsStore::setDouble(double value, const QString &key)
{
    // JSON has no NaN or infinity; such a value is stored as 0 rather than breaking the file.
    m_entries.insert(key, std::isfinite(value) ? value : 0.0);
    save();
}

void DefaultsStore::setBool(bool value, const QString &key)
{
    m_entries.insert(key, value);
    save();
}

void DefaultsStore::setString(const QString &value, const DefaultsKey &key)
{
    m_entries.insert(key.name(), value);
    save();
}

void DefaultsStore::removeObjectForKey(const QString &key)
{
    m_entries.remove(key);
    save();
}
