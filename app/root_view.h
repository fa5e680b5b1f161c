#pragma once

// The root view: the theme of the settings (with the night window), the text table of the
// language setting, the lock gate over everything, and the sign-in gate inside, which shows
// the sign-in screen while nobody is signed in, the home once the chat service reports a
// session, and a blank page with a progress ring while that is not known yet.

#include "platform/providers/container.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class LanguageHost;
class PasscodeGate;
class ThemeHost;

class AuthGate final : public QWidget {
    Q_OBJECT

public:
    enum class Page { loading, signIn, home };

    explicit AuthGate(prov::Container& container, QWidget* parent = nullptr);
    Page page() const { return page_; }
    QWidget* current() const { return current_; }
    // Builds the page shown anew (every view takes its sizes again).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void show(Page page);

    prov::Container& container_;
    Page page_ = Page::loading;
    QPointer<QWidget> current_;
    prov::Listening listening_;
};

class RavlenChatApp final : public QWidget {
    Q_OBJECT

public:
    explicit RavlenChatApp(prov::Container& container, QWidget* parent = nullptr);
    ~RavlenChatApp() override;

    AuthGate& authGate() const { return *authGate_; }
    PasscodeGate& gate() const { return *gate_; }
    // Called once, after the first frame is painted.
    std::function<void()> onFirstFrame;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyScale();

    prov::Container& container_;
    std::unique_ptr<ThemeHost> theme_;
    std::unique_ptr<LanguageHost> language_;
    AuthGate* authGate_;
    PasscodeGate* gate_;
    prov::Listening scaleListening_;
};
