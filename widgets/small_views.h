#pragma once

// Three small views of the drawn family: the reaction glyph (an emoji, or a picture loaded
// like an avatar and shown contained in its square), the square action button of profile
// cards, and the row of the system's bottom sheets.

#include "widgets/avatar_picture.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace reaction_glyph {
// Exactly the keys that begin with "mxc://".
bool isPictureReaction(const QString& key);
// Whether the text is one user-perceived character (one grapheme cluster).
bool isSingleGrapheme(const QString& text);
}  // namespace reaction_glyph

class ReactionGlyph final : public QWidget {
public:
    ReactionGlyph(QString reaction, double size, std::optional<double> fontSize = std::nullopt,
                  QWidget* parent = nullptr, std::optional<PictureSource> source = std::nullopt);
    void setReaction(QString reaction);
    const AvatarPicture& picture() const { return picture_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

private:
    void load();
    QString reaction_;
    double size_;
    std::optional<double> fontSize_;
    std::optional<PictureSource> source_;
    AvatarPicture picture_;
};

class ProfileActionButton final : public QWidget {
public:
    ProfileActionButton(QString icon, QString label, std::function<void()> onTap, int maxLines = 1,
                        QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString icon_, label_;
    std::function<void()> onTap_;
    int maxLines_;
    bool hover_ = false;
};

class SheetRow final : public QWidget {
public:
    struct Options {
        QString icon;
        QString label;
        std::function<void()> onTap;
        bool destructive = false;
        bool selected = false;
        QWidget* trailing = nullptr;
    };
    explicit SheetRow(Options options, QWidget* parent = nullptr);
    QColor iconColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Options options_;
};
