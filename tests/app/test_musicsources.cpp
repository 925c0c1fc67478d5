#include "app/musicsources.h"
#include "fakes/fakesecretstore.h"
#include "hosted/subsonicsource.h"
#include "search/candidatelist.h"
#include "search/sourcerequest.h"
#include "support/loopbackserver.h"

#include <gtest/gtest.h>

namespace {

SourceEntry subsonic(const QString &name, const QString &user, bool on = true)
{
    return {SourceEntry::Kind::Subsonic, name, QStringLiteral("http://127.0.0.1:1"), user, on,
            QString()};
}

struct Rig
{
    CandidateList list;
    SourceRequest request{list};
    FakeSecretStore secrets;
    MusicSources sources{request, secrets};
    QStringList asked;
    QStringList notices;

    Rig()
    {
        sources.setPasswordAsker([this](const SourceEntry &entry, const QString &) {
            asked << entry.name;
            return QStringLiteral("typed-") + entry.name;
        });
        QObject::connect(&sources, &MusicSources::notice,
                         [this](const QString &text) { notices << text; });
    }
};

} // namespace

// At start a password the secret store holds is used without a question; one
// it lacks is asked for and stored; without a store the user is told once
// and asked for each source, and nothing is stored. Sources switched off, or
// without a user, ask nothing.
TEST(MusicSources, PasswordsFromTheStoreOrAskedAtStart)
{
    const QList<SourceEntry> entries{subsonic("a", "u1"), subsonic("b", "u2"),
                                     subsonic("off", "u3", false), subsonic("anon", "")};
    {
        Rig rig;
        rig.secrets.stored.insert(entries[0].secretKey(), QStringLiteral("kept"));
        rig.sources.setEntries(entries);
        rig.sources.readPasswords();
        ASSERT_TRUE(waitUntil([&] { return rig.asked.size() == 1; }));
        EXPECT_EQ(rig.asked, QStringList{"b"});
        EXPECT_EQ(rig.sources.password(entries[0]), QStringLiteral("kept"));
        EXPECT_EQ(rig.sources.password(entries[1]), QStringLiteral("typed-b"));
        EXPECT_EQ(rig.secrets.stored.value(entries[1].secretKey()), QStringLiteral("typed-b"));
        EXPECT_TRUE(rig.notices.isEmpty());
        EXPECT_EQ(rig.request.sourceCount(), 3);
    }
    {
        Rig rig;
        rig.secrets.available = false;
        rig.sources.setEntries(entries);
        rig.sources.readPasswords();
        ASSERT_TRUE(waitUntil([&] { return rig.asked.size() == 2; }));
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(rig.notices.size(), 1);
        EXPECT_TRUE(rig.secrets.stored.isEmpty());
        EXPECT_EQ(rig.sources.password(entries[0]), QStringLiteral("typed-a"));
    }
}

// A remembered address plays through the source it names, with a fresh
// credential; one of no source plays as it is.
TEST(MusicSources, StreamAddressesComeFromTheSourceTheyName)
{
    Rig rig;
    const SourceEntry entry = subsonic("a", "u1");
    rig.sources.setEntries({entry});
    rig.sources.setPassword(entry, QStringLiteral("pw"));
    const QString remembered = entry.address + QStringLiteral("/rest/stream.view?id=5");
    const QString address = rig.sources.streamAddress(remembered);
    EXPECT_TRUE(address.startsWith(remembered + "&u=u1&p=enc:7077")) << address.toStdString();
    EXPECT_TRUE(rig.sources.streamAddress(QStringLiteral("http://other/x.mp3")).isEmpty());
}
