#include "DefaultsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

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

} // namespace

QString DefaultsStore::standardFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("defaults.json"));
}

DefaultsStore::DefaultsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

void DefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (file.size() > kMaximumFileSizeBytes || !file.open(QIODevice::ReadOnly)) {
        setAside();
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        setAside();
        return;
    }
    m_entries = document.object();
}

// A file that cannot be read is kept for the user to inspect, and the store starts empty.
void DefaultsStore::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::rename(m_filePath, m_filePath + QStringLiteral(".corrupt-") + stamp);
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
    QSaveFile file(m_filePath);
    m_lastSaveSucceeded = file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(m_entries).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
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
        return integerFromDouble(value.toDouble());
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

void DefaultsStore::setString(const QString &value, const QString &key)
{
    m_entries.insert(key, value);
    save();
}

void DefaultsStore::removeObjectForKey(const QString &key)
{
    m_entries.remove(key);
    save();
}
