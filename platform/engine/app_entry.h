#pragma once

#include "platform/engine/messenger.h"

// What the program and the application library agree on. The program loads the
// library from its data folder and finds these by name; a library of another
// interface version is refused rather than called.

#define RAVLEN_APP_INTERFACE_VERSION 2

class QWidget;

extern "C" {

struct RavlenAppStart {
    int interfaceVersion;                // RAVLEN_APP_INTERFACE_VERSION of the program
    int argc;                            // arguments after the program itself
    const char* const* argv;             // UTF-8
    engine::BinaryMessenger* messenger;  // the library's side of the messenger
    QWidget* window;                     // the program's main window, hidden: the library fills and shows it
};

// Returns the interface version the library was built with.
typedef int (*RavlenAppInterfaceFn)();
// Starts the application inside the running event loop. 0 on success; otherwise the
// program exits with that code.
typedef int (*RavlenAppStartFn)(const RavlenAppStart* start);
// Called once the event loop has ended, before the program tears Qt down.
typedef void (*RavlenAppStopFn)();
}

namespace engine {
inline constexpr const char* appInterfaceSymbol = "ravlen_app_interface";
inline constexpr const char* appStartSymbol = "ravlen_app_start";
inline constexpr const char* appStopSymbol = "ravlen_app_stop";
}  // namespace engine
