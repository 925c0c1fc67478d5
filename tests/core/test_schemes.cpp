#include "core/schemes.h"

#include <gtest/gtest.h>

using Schemes::Use;

TEST(Schemes, WhatEachSchemeMayDo)
{
    const struct
    {
        const char *scheme;
        bool play, fetch, open;
    } cases[] = {
        {"http", true, true, true},     {"HTTPS", true, true, true},
        {"mms", true, false, true},     {"rtsp", true, false, true},
        {"Ftp", true, false, true},     {"mmsh", true, false, false},
        {"mmst", true, false, false},   {"file", true, false, false},
        {"edl", false, false, false},   {"av", false, false, false},
        {"javascript", false, false, false}, {"data", false, false, false},
        {"httpx", false, false, false}, {"htt", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        const QString scheme = QString::fromUtf8(c.scheme);
        EXPECT_EQ(Schemes::allows(scheme, Use::Play), c.play) << c.scheme;
        EXPECT_EQ(Schemes::allows(scheme, Use::Fetch), c.fetch) << c.scheme;
        EXPECT_EQ(Schemes::allows(scheme, Use::Open), c.open) << c.scheme;
    }
    // Every row can at least be played, so the table is the whole set of
    // schemes a broken address is recognised by.
    for (const Schemes::Scheme &row : Schemes::table()) {
        EXPECT_TRUE(row.uses.testFlag(Use::Play)) << row.name.data();
        EXPECT_EQ(row.name, QString(row.name).toLower());
    }
}

// Schemes are judged in any letter case and handed on in lower case; the
// rest of the address, and an address naming no scheme, stay as they are.
TEST(Schemes, WithLowerScheme)
{
    const struct
    {
        const char *address;
        const char *handedOn;
    } cases[] = {
        {"HTTP://Host/A.mp3", "http://Host/A.mp3"},
        {"Https://h:8443/x", "https://h:8443/x"},
        {"mMs://h/a.wma", "mms://h/a.wma"},
        {"FILE:///Music/a.mp3", "file:///Music/a.mp3"},
        {"http://h/HTTP://x", "http://h/HTTP://x"},
        {"/Music/HTTP://a.mp3", "/Music/HTTP://a.mp3"},
        {"HTTP:/h/a.mp3", "HTTP:/h/a.mp3"},
        {"C:/Music/a.mp3", "C:/Music/a.mp3"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Schemes::withLowerScheme(QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.handedOn)) << c.address;
    EXPECT_TRUE(Schemes::mayPlay(QStringLiteral("HTTP://h/a.mp3")));
    EXPECT_TRUE(Schemes::allows(QStringLiteral("MMS"), Use::Open));
}

// What the player may open; a known scheme without "//" is a broken address,
// never a file beside the working folder.
TEST(Schemes, AddressesThePlayerMayOpen)
{
    const struct
    {
        const char *address;
        const char *scheme;
        bool broken;
        bool mayPlay;
    } cases[] = {
        {"http://h/a.mp3", "http", false, true},
        {"MMS://h/a.wma", "mms", false, true},
        {"file:///m/a.mp3", "file", false, true},
        {"/m/a.mp3", "", false, true},
        {"/m/odd://name.mp3", "", false, true},
        {"a.mp3", "", false, true},
        {"c:/m/a.mp3", "", false, true},
        {"httpx:/a.mp3", "", false, true},
        {"edl://a.mp3,0,10", "edl", false, false},
        {"http:/h/a.mp3", "", true, false},
        {"https:/h/a.mp3", "", true, false},
        {"mms:/h/a.wma", "", true, false},
        {"mmsh:x", "", true, false},
        {"HTTP:\\\\h\\a.mp3", "", true, false},
        {"http\\h\\a.mp3", "", true, false},
        {"ftp:h/a.mp3", "", true, false},
        {"file:/m/a.mp3", "", true, false},
        {"", "", false, false},
    };
    for (const auto &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(Schemes::schemeOf(address), QString::fromUtf8(c.scheme)) << c.address;
        EXPECT_EQ(Schemes::namesSchemeWithoutSlashes(address), c.broken) << c.address;
        EXPECT_EQ(Schemes::mayPlay(address), c.mayPlay) << c.address;
    }
}
