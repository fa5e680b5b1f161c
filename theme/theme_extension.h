#pragma once

// A typed record that a theme carries beside its own settings and that views look
// up by its type: the colour set, the text styles, the desktop-look marker.
struct ThemeExtension {
    virtual ~ThemeExtension() = default;

protected:
    ThemeExtension() = default;
    ThemeExtension(const ThemeExtension&) = default;
    ThemeExtension& operator=(const ThemeExtension&) = default;
};
