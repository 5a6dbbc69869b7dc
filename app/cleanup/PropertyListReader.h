#pragma once

#include <QByteArray>
#include <QVariant>
#include <QXmlStreamReader>

#include <optional>

// Decodes an XML property list into QVariantMap (dict), QVariantList (array), QString (string)
// and bool (true, false). The other leaves (integer, real, date, data) are kept as their text in
// a QByteArray, since nothing here reads them. Anything that is not a well-formed property list
// of these elements decodes to nothing.
class PropertyListReader
{
public:
    [[nodiscard]] static std::optional<QVariant> read(const QByteArray &data);

private:
    enum class Next
    {
        child,
        end,
        error,
    };

    explicit PropertyListReader(const QByteArray &data);

    [[nodiscard]] std::optional<QVariant> readDocument();
    [[nodiscard]] bool advanceToRootElement();
    // Moves to the next child element of the current element, or to its end.
    [[nodiscard]] Next nextChild();
    [[nodiscard]] std::optional<QString> readText();
    // Reads the value whose start element is current, up to and including its end element.
    [[nodiscard]] std::optional<QVariant> readValue(int depth);
    [[nodiscard]] std::optional<QVariant> readDictionary(int depth);
    [[nodiscard]] std::optional<QVariant> readArray(int depth);

    QXmlStreamReader m_xml;
};
