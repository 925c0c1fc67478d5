/*
 * Feeds hand-written XML to the UPnP message functions and checks what comes back, without opening
 * a connection. Incoming messages go from bytes to a result that carries either values or an error
 * text: a device description gives a name and a control address, a SOAP answer gives named values.
 * Outgoing ones are checked by exact text or by reading the call back with an XML reader. Small
 * helpers supply the surrounding markup, so a case spells out little more than the part it is
 * about.
 */
#include "hosted/safexml.h"
#include "hosted/upnpmessages.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

// The address the description is taken to come from. A relative control address resolves against
// it when no usable URLBase is given: "/ctl/ContentDir" replaces the path "/rootDesc.xml" and
// keeps host and port.
const QUrl kAddress(QStringLiteral("http://127.0.0.1:8200/rootDesc.xml"));

// Both arguments are raw markup, inserted unescaped. urlBase is the whole element, tags included,
// or empty for none; with both empty the root holds only specVersion.
QByteArray description(const QByteArray &urlBase, const QByteArray &devices)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion>"
         + urlBase + devices + "</root>";
}

QByteArray service(const QByteArray &type, const QByteArray &control)
{
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control
         + "</controlURL></service>";
}

const QByteArray kDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
// A service to be passed over. One case lists it ahead of the directory, so taking the first
// controlURL found would fail there.
const QByteArray kConnection = "urn:schemas-upnp-org:service:ConnectionManager:1";

struct DescriptionCase
{
    const char *name;
    QByteArray xml;
    // Empty means the description must be accepted; only then are the two fields below compared.
    QString error;
    QString friendlyName;
    QString control;
};

TEST(UpnpMessages, Descriptions)
{
    // Left open inside serviceList: each case adds its services and must close serviceList and
    // device itself. The stray spaces in the name check that it is trimmed and inner runs shrink
    // to one, giving "My NAS".
    const QByteArray device = "<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1"
                              "</deviceType><friendlyName>  My   NAS </friendlyName><serviceList>";
    const DescriptionCase cases[] = {
        {"relative control address, as minidlna sends it",
         description({}, device + service(kConnection, "/ctl/ConnectionMgr")
                             + service(kDirectory, "/ctl/ContentDir") + "</serviceList></device>"),
         {},
         QStringLiteral("My NAS"),
         QStringLiteral("http://127.0.0.1:8200/ctl/ContentDir")},
        {"URLBase",
         description("<URLBase>http://10.0.0.9:49152/base/</URLBase>",
                     device + service(kDirectory, "cd/control") + "</serviceList></device>"),
         {},
         QStringLiteral("My NAS"),
         QStringLiteral("http://10.0.0.9:49152/base/cd/control")},
        {"a URLBase of another scheme is not used",
         description("<URLBase>file:///etc/</URLBase>",
                     device + service(kDirectory, "/cd") + "</serviceList></device>"),
         {},
         QStringLiteral("My NAS"),
         QStringLiteral("http://127.0.0.1:8200/cd")},
        {"the service of an embedded device; the root device's name",
         description({}, device
                             + "</serviceList><deviceList><device><friendlyName>Inner"
                               "</friendlyName><serviceList>"
                             + service("urn:schemas-upnp-org:service:ContentDirectory:2", "/in")
                             + "</serviceList></device></deviceList></device>"),
         {},
         QStringLiteral("My NAS"),
         QStringLiteral("http://127.0.0.1:8200/in")},
        {"no ContentDirectory",
         description({}, device + service(kConnection, "/cm") + "</serviceList></device>"),
         QStringLiteral("没有 ContentDirectory 服务"),
         {},
         {}},
        {"a control address of another scheme",
         description({}, device + service(kDirectory, "file:///tmp/x") + "</serviceList></device>"),
         QStringLiteral("没有 ContentDirectory 服务"),
         {},
         {}},
        {"an HTML page",
         "<html><body>Welcome</body></html>",
         QStringLiteral("不是 DLNA 服务器"),
         {},
         {}},
        {"a root without a device",
         description({}, {}),
         QStringLiteral("不是 DLNA 服务器"),
         {},
         {}},
        {"not XML", "Server: nginx", QStringLiteral("不是 DLNA 服务器"), {}, {}},
        {"a DOCTYPE",
         "<!DOCTYPE root [<!ENTITY a \"aaaa\">]>"
             + description({}, device + service(kDirectory, "/cd") + "</serviceList></device>"),
         SafeXml::declarationRefused(),
         {},
         {}},
    };
    for (const DescriptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Upnp::Description read = Upnp::parseDescription(c.xml, kAddress);
        EXPECT_EQ(read.error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(read.friendlyName, c.friendlyName);
            EXPECT_EQ(read.controlUrl.toString(), c.control);
        }
    }
    // One byte over the limit. Blanks are not XML either, so getting the size error shows that it
    // takes precedence over the "not a DLNA server" one.
    EXPECT_EQ(
        Upnp::parseDescription(QByteArray(Upnp::MaxDescriptionBytes + 1, ' '), kAddress).error,
        SafeXml::tooLarge());
}

// Declares only the s prefix; the body goes in as it is.
QByteArray envelope(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         + body + "</s:Body></s:Envelope>";
}

TEST(UpnpMessages, SoapAnswers)
{
    // Result carries a whole XML document as escaped text, and exactly one level of escaping must
    // come off: "&amp;amp;" becomes "&amp;", which is still valid inside the inner document. A
    // second pass would leave a bare "&" and break it.
    const Upnp::SoapAnswer search = Upnp::parseSoapAnswer(
        envelope("<u:SearchResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
                 "<Result>&lt;DIDL-Lite&gt;&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;"
                 "&lt;/DIDL-Lite&gt;</Result><NumberReturned>1</NumberReturned>"
                 "<TotalMatches>1</TotalMatches></u:SearchResponse>"),
        QStringLiteral("Search"));
    ASSERT_TRUE(search.ok()) << search.error.toStdString();
    EXPECT_EQ(search.values.value(QStringLiteral("Result")),
              QStringLiteral("<DIDL-Lite><dc:title>A &amp; B</dc:title></DIDL-Lite>"));
    EXPECT_EQ(search.values.value(QStringLiteral("TotalMatches")), QStringLiteral("1"));

    // The u prefix is not declared here, so a reader that insists on declared namespaces would
    // lose the value. CDATA must give the same plain text as escaping does.
    const Upnp::SoapAnswer cdata = Upnp::parseSoapAnswer(
        envelope("<u:BrowseResponse><Result><![CDATA[<DIDL-Lite/>]]></Result></u:BrowseResponse>"),
        QStringLiteral("Browse"));
    EXPECT_EQ(cdata.values.value(QStringLiteral("Result")), QStringLiteral("<DIDL-Lite/>"));

    // The number comes from errorCode inside detail, not from the SOAP faultcode, which is the
    // text "s:Client".
    const Upnp::SoapAnswer fault = Upnp::parseSoapAnswer(
        envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                 "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>708"
                 "</errorCode><errorDescription>Unsupported</errorDescription></UPnPError>"
                 "</detail></s:Fault>"),
        QStringLiteral("Search"));
    EXPECT_EQ(fault.faultCode, 708);
    EXPECT_EQ(fault.error, QStringLiteral("服务器拒绝了请求（错误 708）"));
    EXPECT_TRUE(fault.values.isEmpty());

    const struct
    {
        const char *name;
        QByteArray xml;
        QString error;
    } refused[] = {
        {"the answer to another action", envelope("<u:BrowseResponse/>"), SafeXml::unreadable()},
        {"an HTML page", "<html><body>Hi</body></html>", SafeXml::unreadable()},
        {"a DOCTYPE", "<!DOCTYPE s:Envelope [<!ENTITY x \"y\">]>" + envelope("<u:SearchResponse/>"),
         SafeXml::declarationRefused()},
        {"cut short", envelope("<u:SearchResponse><Result>abc</Result>").chopped(5),
         SafeXml::unreadable()},
        {"too large", QByteArray(Upnp::MaxAnswerBytes + 1, ' '), SafeXml::tooLarge()},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const Upnp::SoapAnswer answer = Upnp::parseSoapAnswer(c.xml, QStringLiteral("Search"));
        EXPECT_EQ(answer.error, c.error);
        // Matters most for the answer cut short: its Result, "abc", is complete before the XML
        // goes wrong, yet must not be handed out beside an error.
        EXPECT_TRUE(answer.values.isEmpty());
    }
}

// The request text reaches the server as one string literal of the criteria,
// whatever quotes, backslashes and markup it holds.
TEST(UpnpMessages, SearchCriteriaEscaping)
{
    EXPECT_EQ(Upnp::searchCriteria(QStringLiteral("晴天")),
              QStringLiteral("upnp:class derivedfrom \"object.item.audioItem\" and "
                             "(dc:title contains \"晴天\" or upnp:artist contains \"晴天\")"));
    // With both flags false only the title clause remains. The quote and the backslash each gain
    // one backslash: a"b\c becomes a\"b\\c.
    EXPECT_EQ(Upnp::searchCriteria(QStringLiteral("a\"b\\c"), false, false),
              QStringLiteral("dc:title contains \"a\\\"b\\\\c\""));

    // "]]>" may not stand unescaped in XML text, and the quotes need the criteria's own escaping
    // before the XML one.
    const QString text = QStringLiteral("<x> & \"y\" ]]>");
    const QByteArray call = Upnp::soapCall(
        QStringLiteral("Search"), {{QStringLiteral("SearchCriteria"), Upnp::searchCriteria(text)},
                                   {QStringLiteral("SortCriteria"), QString()}});
    QXmlStreamReader reader(call);
    QString criteria;
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            path.append(reader.qualifiedName().toString());
        // This must follow the path entry above: readElementText moves the reader on to the end
        // tag, after which isStartElement is false. It also raises an error on a child element, so
        // an unescaped "<x>" would show up below.
        if (reader.isStartElement() && reader.name() == QLatin1StringView("SearchCriteria"))
            criteria = reader.readElementText();
    }
    // The loop ends on an error as well as at the end of the document, so this check tells the two
    // apart.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // An argument with an empty value still gets its element, and arguments keep the order in
    // which they were given.
    EXPECT_EQ(path,
              QStringList({"s:Envelope", "s:Body", "u:Search", "SearchCriteria", "SortCriteria"}));
    EXPECT_EQ(criteria, Upnp::searchCriteria(text));
    // The double quotes are part of the expected value itself.
    EXPECT_EQ(Upnp::soapAction(QStringLiteral("Search")),
              QByteArray("\"urn:schemas-upnp-org:service:ContentDirectory:1#Search\""));
}

} // namespace
