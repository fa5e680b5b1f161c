/*
 * Renders the sign-in, lock and home views in light and dark themes, plus the startup failure
 * view, and saves each as a PNG under the build folder's shots directory. Each grab is then
 * checked for being more than one flat colour. Every view is created on a Shell fixture's
 * container and deleted before the next one, so the shell outlives all of them.
 */
#include "app/home_placeholder.h"
#include "app/lock_view.h"
#include "app/login_screen.h"
#include "app/startup.h"
#include "shell_fixture.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Grabs a view at the phone-ish window size into the build folder's shots/, for looking at.
QImage grabInto(QWidget& view, const QString& name) {
    // The view is sized and shown before grabbing so that its layout has run and the image has
    // real content.
    view.resize(420, 620);
    view.show();
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

// A painted screen is not one flat colour.
bool painted(const QImage& image) {
    // Only every seventh pixel in each direction is compared with the top-left one; a 420×620 grab
    // checks 60 columns by 89 rows.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace

TEST(ShellLook, SignInLockAndHomeInBothThemes) {
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? u"-dark"_s : u"-light"_s;
        Shell shell(pinRecord(u"1234"_s), false, dark);
        shell.service->seed(u"connectionStatus"_s, QString(), ConnectionStatus::connected);
        auto* login = new LoginScreen(*shell.container, &shell.root);
        EXPECT_TRUE(painted(grabInto(*login, u"login"_s + suffix)));
        delete login;
        shell.passcode()->lockNow();
        auto* lock = new PasscodeLockView(*shell.container, &shell.root);
        // Three wrong codes against the record's 1234 put the lock into its wait, and the
        // lock-wait shot records that state.
        for (int i = 0; i < 3; ++i) lock->submit(u"0000"_s);
        EXPECT_TRUE(painted(grabInto(*lock, u"lock-wait"_s + suffix)));
        delete lock;
        auto* home = new HomePlaceholder(*shell.container, &shell.root);
        EXPECT_TRUE(painted(grabInto(*home, u"home"_s + suffix)));
        delete home;
    }
    // Built outside the loop with no Shell, so this shot carries no theme suffix.
    StartupFailed failed({}, {}, {}, u"store: cannot open matrix.sqlite: disk I/O error"_s);
    EXPECT_TRUE(painted(grabInto(failed, u"startup-failed"_s)));
}
