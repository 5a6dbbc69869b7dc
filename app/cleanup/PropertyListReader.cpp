/*
 * Decodes an XML property list by recursive descent over a single pull parser. readDocument finds
 * the root element, steps inside a plist wrapper if there is one, and hands the value to
 * readValue, which recurses through readDictionary and readArray. The methods share the cursor of
 * m_xml: a value is entered with its start element current and left on its matching end element,
 * where nextChild carries on. A failure at any level comes back as an empty optional and discards
 * the whole result.
 */
#include "app/cleanup/PropertyListReader.h"

namespace {

// Real listings nest five levels deep; the bound keeps hostile input from exhausting the stack.
constexpr int kMaximumPropertyListDepth = 64;

} // namespace

std::optional<QVariant> PropertyListReader::read(const QByteArray &data)
{
    return PropertyListReader(data).readDocument();
}

PropertyListReader::PropertyListReader(const QByteArray &data)
    : m_xml(data)
{ }

std::optional<QVariant> PropertyListReader::readDocument()
{
    if (!advanceToRootElement()) {
        return std::nullopt;
    }
    std::optional<QVariant> value;
    // A root other than plist is read as the value itself, so a bare dict decodes too.
    if (m_xml.name() == QLatin1String("plist")) {
        if (nextChild() != Next::child) {
            return std::nullopt;
        }
        value = readValue(0);
        // The wrapper holds exactly one value: an empty plist fails at the first nextChild, a
        // second value here.
        if (!value || nextChild() != Next::end) {
            return std::nullopt;
        }
    } else {
        value = readValue(0);
    }
    // The value is complete, but errors behind it, such as stray text after the root, only show
    // once the reader has gone on to the end. atEnd is also true after an error, so the loop
    // stops.
    while (value && !m_xml.atEnd()) {
        m_xml.readNext();
    }
    if (!value || m_xml.hasError()) {
        return std::nullopt;
    }
    return value;
}

bool PropertyListReader::advanceToRootElement()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace()) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return false;
}

// Relies on the previous child having been read through its end element; otherwise that child's
// own content would be taken for siblings.
PropertyListReader::Next PropertyListReader::nextChild()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
            return Next::child;
        case QXmlStreamReader::EndElement:
            return Next::end;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace()) {
                return Next::error;
            }
            break;
        // Parse errors and unresolved entity references end up here.
        default:
            return Next::error;
        }
    }
    return Next::error;
}

std::optional<QString> PropertyListReader::readText()
{
    // Leaves the reader on the element's end. A nested element raises an error in m_xml instead of
    // being skipped.
    QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QVariant> PropertyListReader::readValue(int depth)
{
    // The outermost value has depth 0, so depths 0 to 64 are read and a value at 65 fails the
    // document.
    if (depth > kMaximumPropertyListDepth) {
        return std::nullopt;
    }
    const QStringView name = m_xml.name();
    if (name == QLatin1String("dict")) {
        return readDictionary(depth);
    }
    if (name == QLatin1String("array")) {
        return readArray(depth);
    }
    if (name == QLatin1String("string")) {
        const std::optional<QString> text = readText();
        return text ? std::optional<QVariant>(*text) : std::nullopt;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // Decided before readText moves the reader, because name is a view into the reader's own
        // storage.
        const bool value = name == QLatin1String("true");
        const std::optional<QString> text = readText();
        return text && text->isEmpty() ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (name == QLatin1String("integer") || name == QLatin1String("real") || name == QLatin1String("date")
        || name == QLatin1String("data")) {
        const std::optional<QString> text = readText();
        // The text is not converted: an integer 42 becomes the two bytes "42", and data stays in
        // its encoded form.
        return text ? std::optional<QVariant>(text->toUtf8()) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QVariant> PropertyListReader::readDictionary(int depth)
{
    QVariantMap dictionary;
    while (true) {
        const Next next = nextChild();
        if (next == Next::end) {
            return dictionary;
        }
        if (next == Next::error || m_xml.name() != QLatin1String("key")) {
            return std::nullopt;
        }
        const std::optional<QString> key = readText();
        // A key directly followed by the end of the dict has no value and fails.
        if (!key || nextChild() != Next::child) {
            return std::nullopt;
        }
        std::optional<QVariant> value = readValue(depth + 1);
        if (!value) {
            return std::nullopt;
        }
        // insert replaces, so the last of several equal keys wins.
        dictionary.insert(*key, std::move(*value));
    }
}

std::optional<QVariant> PropertyListReader::readArray(int depth)
{
    QVariantList array;
    while (true) {
        const Next next = nextChild();
        if (next == Next::end) {
            return array;
        }
        if (next == Next::error) {
            return std::nullopt;
        }
        std::optional<QVariant> value = readValue(depth + 1);
        if (!value) {
            return std::nullopt;
        }
        array.append(std::move(*value));
    }
}
