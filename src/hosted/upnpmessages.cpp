/*
 * Translates between UPnP XML and plain values, without network access or shared state. One parser
 * reduces a device description to a name, a type and an absolute control address. The SOAP part
 * builds the body and the header value for an action, and reads the answer to that same action.
 * Both parsers pull tokens from a SafeXml reader and track nesting with a depth counter, which has
 * to be lowered by hand wherever a helper has already consumed an end tag.
 */
#include "hosted/upnpmessages.h"

#include "hosted/safexml.h"

#include <QXmlStreamWriter>

namespace Upnp {
namespace {

const QString kNotDlna = QStringLiteral("不是 DLNA 服务器");

// Holds texts as the walk finds them. An empty string means not found, and parseDescription() does
// the remaining trimming, checking and resolving.
struct DeviceReading
{
    QString urlBase;
    QString friendlyName;
    QString deviceType;
    QString controlUrl;
    bool rootSeen = false;
};

// Reads a <service>; the reader stands on its start tag.
bool readService(SafeXml::Reader &reader, DeviceReading *reading)
{
    // The two elements may come in either order, so both are collected and judged only after the
    // service has been read.
    QString type;
    QString control;
    while (reader.next()) {
        // elementText() consumes each child's end tag, so an end tag seen here belongs to the
        // service itself.
        if (reader.xml().isEndElement())
            break;
        if (!reader.xml().isStartElement())
            continue;
        const QStringView name = reader.localName();
        QString text;
        if (!reader.elementText(&text))
            return false;
        if (name == QLatin1StringView("serviceType"))
            type = text.trimmed();
        else if (name == QLatin1StringView("controlURL"))
            control = text.trimmed();
    }
    if (reader.xml().hasError())
        return false;
    // The first matching service with a control address wins. The prefix stops before the version
    // number, so ContentDirectory:1 and ContentDirectory:2 both match.
    if (reading->controlUrl.isEmpty()
        && type.startsWith(QLatin1StringView("urn:schemas-upnp-org:service:ContentDirectory:"))) {
        reading->controlUrl = control;
    }
    return true;
}

// Walks the description; depth counts the elements open around the reader.
bool readDescription(SafeXml::Reader &reader, DeviceReading *reading)
{
    int depth = 0;
    int deviceDepth = 0; // the depth of the root device's element, 0 before it
    while (reader.next()) {
        QXmlStreamReader &xml = reader.xml();
        if (xml.isEndElement()) {
            --depth;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        ++depth;
        const QStringView name = reader.localName();
        if (depth == 1) {
            if (name != QLatin1StringView("root"))
                return false;
            reading->rootSeen = true;
            continue;
        }
        // Taken at any depth below the root element, so a service of an embedded device counts as
        // well.
        if (name == QLatin1StringView("service")) {
            if (!readService(reader, reading))
                return false;
            // readService() has consumed the service's end tag, so the branch for end elements
            // will not see it.
            --depth;
            continue;
        }
        // Only a device directly under the root qualifies. With root at 1 and its device at 2, an
        // embedded device sits at 4, inside the device list at 3.
        if (name == QLatin1StringView("device") && deviceDepth == 0 && depth == 2) {
            deviceDepth = depth;
            continue;
        }
        // The root device's fields are at depth 3 and an embedded device's at 5, so an embedded
        // friendlyName does not overwrite the main one.
        const bool rootDeviceField = deviceDepth != 0 && depth == deviceDepth + 1;
        const bool urlBase = depth == 2 && name == QLatin1StringView("URLBase");
        QString *field = nullptr;
        if (urlBase)
            field = &reading->urlBase;
        else if (rootDeviceField && name == QLatin1StringView("friendlyName"))
            field = &reading->friendlyName;
        else if (rootDeviceField && name == QLatin1StringView("deviceType"))
            field = &reading->deviceType;
        if (field) {
            if (!reader.elementText(field))
                return false;
            --depth;
        }
    }
    // The loop also ends when the reader fails, so only the error text tells a complete walk from
    // a broken one.
    return reader.error().isEmpty();
}

} // namespace

Description parseDescription(const QByteArray &xml, const QUrl &address)
{
    Description description;
    if (xml.size() > MaxDescriptionBytes) {
        description.error = SafeXml::tooLarge();
        return description;
    }
    SafeXml::Reader reader(xml);
    DeviceReading reading;
    if (!readDescription(reader, &reading) || !reading.rootSeen) {
        // Only a refused declaration keeps its own message. Other failures, including broken XML
        // or a different root element, are reported as not being a DLNA server.
        const QString refusal = reader.error();
        description.error = refusal == SafeXml::declarationRefused() ? refusal : kNotDlna;
        return description;
    }
    // Set before the checks on the control address, so both texts are available even when the
    // missing service is reported.
    description.friendlyName = reading.friendlyName.simplified();
    description.deviceType = reading.deviceType.trimmed();
    if (reading.deviceType.isEmpty() && reading.friendlyName.isEmpty()) {
        description.error = kNotDlna;
        return description;
    }
    // URLBase is optional. It is used only as a full http or https address with a host, otherwise
    // the address given by the caller is the base.
    QUrl base(reading.urlBase.trimmed());
    const QString baseScheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty()
        || (baseScheme != QLatin1StringView("http") && baseScheme != QLatin1StringView("https"))) {
        base = address;
    }
    // A relative path is resolved against the base: with base path /dms/desc.xml, "ctl/cd" becomes
    // /dms/ctl/cd and "/ctl" stays /ctl.
    const QUrl control =
        reading.controlUrl.isEmpty() ? QUrl() : base.resolved(QUrl(reading.controlUrl));
    // Checked again because an absolute controlURL replaces the base's scheme and host. A missing
    // one gives an empty URL and fails the same test.
    const QString scheme = control.scheme().toLower();
    if (!control.isValid() || control.host().isEmpty()
        || (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))) {
        description.error = QStringLiteral("没有 ContentDirectory 服务");
        return description;
    }
    description.controlUrl = control;
    description.base = base;
    return description;
}

QByteArray soapCall(const QString &action, const QList<QPair<QString, QString>> &arguments)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.writeStartDocument();
    const QString envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    // Declaring the namespaces ahead of their use fixes the prefixes s and u, which the writer
    // would otherwise generate itself.
    writer.writeNamespace(envelope, QStringLiteral("s"));
    writer.writeStartElement(envelope, QStringLiteral("Envelope"));
    writer.writeAttribute(envelope, QStringLiteral("encodingStyle"),
                          QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
    writer.writeStartElement(envelope, QStringLiteral("Body"));
    writer.writeNamespace(ContentDirectory, QStringLiteral("u"));
    writer.writeStartElement(ContentDirectory, action);
    // Arguments are written in list order and without a namespace. The writer escapes the values,
    // so callers pass plain text.
    for (const auto &[name, value] : arguments)
        writer.writeTextElement(name, value);
    writer.writeEndDocument();
    return text;
}

QByteArray soapAction(const QString &action)
{
    // The quotes are part of the header value: for the action Browse it ends in #Browse followed
    // by the closing quote.
    return '"' + QByteArray(ContentDirectory.data(), ContentDirectory.size()) + '#'
         + action.toUtf8() + '"';
}

SoapAnswer parseSoapAnswer(const QByteArray &xml, const QString &action)
{
    SoapAnswer answer;
    if (xml.size() > MaxAnswerBytes) {
        answer.error = SafeXml::tooLarge();
        return answer;
    }
    SafeXml::Reader reader(xml);
    // The answer to Browse is expected in an element named BrowseResponse. Only local names are
    // compared, so the server's choice of prefix does not matter.
    const QString response = action + QStringLiteral("Response");
    bool envelope = false;
    bool responded = false;
    bool fault = false;
    int depth = 0;
    while (reader.next()) {
        QXmlStreamReader &stream = reader.xml();
        if (stream.isEndElement()) {
            --depth;
            continue;
        }
        if (!stream.isStartElement())
            continue;
        ++depth;
        const QStringView name = reader.localName();
        if (depth == 1) {
            envelope = name == QLatin1StringView("Envelope");
            if (!envelope)
                break;
        } else if (name == QLatin1StringView("Fault")) {
            // Once set, the flag stays for the rest of the document: later response elements are
            // ignored, and errorCode is read only from here on.
            fault = true;
        } else if (fault && name == QLatin1StringView("errorCode")) {
            QString code;
            if (!reader.elementText(&code))
                break;
            --depth;
            // A code that is not a number becomes 0, which selects the message without a number
            // below.
            answer.faultCode = code.trimmed().toInt();
        } else if (!fault && name == response) {
            responded = true;
            // The output arguments, each a child of the response element.
            while (reader.next()) {
                // Each argument's end tag is consumed with its text, so this one closes the
                // response element, and depth is lowered for it after the loop.
                if (stream.isEndElement())
                    break;
                if (!stream.isStartElement())
                    continue;
                const QString argument = reader.localName().toString();
                QString value;
                if (!reader.elementText(&value))
                    break;
                answer.values.insert(argument, value);
            }
            --depth;
        }
    }
    const QString error = reader.error();
    if (!error.isEmpty() || !envelope) {
        // Values may have been stored before the document broke off. Clearing them keeps a failed
        // answer from carrying partial results.
        answer.values.clear();
        answer.faultCode = 0;
        answer.error = error.isEmpty() ? SafeXml::unreadable() : error;
    } else if (fault) {
        answer.values.clear();
        answer.error = answer.faultCode
                         ? QStringLiteral("服务器拒绝了请求（错误 %1）").arg(answer.faultCode)
                         : QStringLiteral("服务器拒绝了请求");
    } else if (!responded) {
        // An envelope with neither a fault nor the expected response counts as unreadable, whereas
        // a response element without arguments is a success with no values.
        answer.error = SafeXml::unreadable();
    }
    return answer;
}

QString searchCriteria(const QString &text, bool withClass, bool withArtist)
{
    QString literal = text;
    // Backslashes must be doubled before quotes are escaped, or the backslashes added for the
    // quotes would be doubled too. The text a"b becomes a\"b.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    literal = QLatin1Char('"') + literal + QLatin1Char('"');
    QString match = QStringLiteral("dc:title contains ") + literal;
    // The parentheses are needed because "and" binds tighter than "or" in search criteria: without
    // them, an artist match would count even outside the audio class added below.
    if (withArtist)
        match = QLatin1Char('(') + match + QStringLiteral(" or upnp:artist contains ") + literal
              + QLatin1Char(')');
    if (!withClass)
        return match;
    return QStringLiteral("upnp:class derivedfrom \"object.item.audioItem\" and ") + match;
}

} // namespace Upnp
