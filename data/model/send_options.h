#pragma once

// How the message input asks for a text to go out; shared by the input and the chat screen.

// The send options: no notification sound, no link preview.
struct SendOptions {
    bool silent = false;
    bool noPreview = false;  // the link preview was dismissed
    bool operator==(const SendOptions&) const = default;
};
