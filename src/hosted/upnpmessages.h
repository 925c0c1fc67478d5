#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The UPnP messages a DLNA source reads and writes: the device description,
// the SOAP calls of the ContentDirectory service and their answers. Pure.
// Every answer is outside input, read with SafeXml (no document type
// declaration, no entity beyond XML's own).
namespace Upnp {

inline constexpr qsizetype MaxDescriptionBytes = 1024 * 1024;
inline constexpr qsizetype MaxAnswerBytes = 4 * 1024 * 1024;

inline constexpr QLatin1StringView
    ContentDirectory("urn:schemas-upnp-org:service:ContentDirectory:1");

struct Description
{
    // Empty when read; else "不是 DLNA 服务器", "没有 ContentDirectory 服务", or
    // why the answer was refused.
    QString error;
    // The root device's friendlyName, blanks simplified; may be empty.
    QString friendlyName;
    // The root device's deviceType.
    QString deviceType;
    // The first ContentDirectory service's control address (of any device of
    // the description), resolved against URLBase or else the description's
    // own address; an http or https address.
    QUrl controlUrl;
    // What relative addresses of the server's answers are resolved against:
    // URLBase, or else the description's own address.
    QUrl base;

    bool ok() const { return error.isEmpty(); }
};

// address: where the description was read from (after redirects).
Description parseDescription(const QByteArray &xml, const QUrl &address);

// The text of a SOAP call of a ContentDirectory action, the arguments in the
// order given, each escaped for XML.
QByteArray soapCall(const QString &action, const QList<QPair<QString, QString>> &arguments);
// The SOAPACTION header's value for action, quotes included.
QByteArray soapAction(const QString &action);

struct SoapAnswer
{
    // Empty when the answer was read; else why not, one Chinese line.
    QString error;
    // The UPnP error code of a SOAP fault; 0 for an answer or an unreadable one.
    int faultCode = 0;
    // The output arguments of the action's response, by name, unescaped.
    QHash<QString, QString> values;

    bool ok() const { return error.isEmpty(); }
};

// Reads the answer to action: its response element's arguments, or the
// fault's error code ("服务器拒绝了请求（错误 708）").
SoapAnswer parseSoapAnswer(const QByteArray &xml, const QString &action);

// The Search criteria for audio items whose title or artist holds text, each
// string literal escaped as the criteria syntax asks (\" and \\). withArtist
// false leaves the artist out, withClass false the class, for a server that
// cannot search by them.
QString searchCriteria(const QString &text, bool withClass = true, bool withArtist = true);

} // namespace Upnp
