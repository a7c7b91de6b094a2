#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>

#include "app/view/ReopenChannel.h"
#include "tests/app/view/Eventually.h"

namespace pennik {
namespace {

QString testName(const char* what) {
    return QStringLiteral("pennik-test-%1-%2").arg(getpid()).arg(QString::fromLatin1(what));
}

TEST(ReopenChannelTest, ASecondLaunchAsksTheRunningCopyOnce) {
    const QString name = testName("ask");
    EXPECT_FALSE(ReopenChannel::askRunning(name, 100));  // nobody runs yet
    int reopens = 0;
    ReopenChannel channel(name, [&] { ++reopens; });
    ASSERT_TRUE(channel.listening());
    EXPECT_TRUE(ReopenChannel::askRunning(name));
    EXPECT_TRUE(eventually([&] { return reopens == 1; }));
    EXPECT_TRUE(ReopenChannel::askRunning(name));
    EXPECT_TRUE(eventually([&] { return reopens == 2; }));
}

TEST(ReopenChannelTest, ASocketLeftByACrashedCopyIsTakenOver) {
    const QString name = testName("stale");
    {
        // A server that goes away without cleaning up behaves like a crash
        // only on some systems; a plain file in its place is the same to listen().
        QLocalServer crashed;
        crashed.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(crashed.listen(name));
        const QString path = crashed.fullServerName();
        crashed.close();
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    int reopens = 0;
    ReopenChannel channel(name, [&] { ++reopens; });
    ASSERT_TRUE(channel.listening());
    EXPECT_TRUE(ReopenChannel::askRunning(name));
    EXPECT_TRUE(eventually([&] { return reopens == 1; }));
}

}  // namespace
}  // namespace pennik
