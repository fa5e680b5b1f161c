/*
 * Checks that a home placeholder made after the connection status was already read shows that
 * status at once, and then follows a later pushed change.
 */
#include "app/home_placeholder.h"
#include "shell_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace shelltest;

TEST(HomePlaceholder, ShowsTheConnectionKnownAtItsStartAndEachChange) {
    Shell shell;
    shell.service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
    // The status is known before the home is made, as after a sign-in.
    shell.container->read(providers::connectionStatusProvider);
    QCoreApplication::processEvents();
    auto* home = new HomePlaceholder(*shell.container, &shell.root);
    EXPECT_EQ(home->statusLine(), u"Connected"_s);
    shell.service->push(u"connectionStatus"_s, ConnectionStatus::updating);
    // The pushed value arrives through queued events, so they are run before the line is read
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(home->statusLine(), u"Updating…"_s);
}
