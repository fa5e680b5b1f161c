/*
 * Turns SIGTERM, SIGINT and SIGHUP into an event-loop exit: the handler only writes one byte into
 * a socket pair, and a QSocketNotifier on the other end reads it in the main thread and calls
 * exit.
 */
#include "runner/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    // Only a write happens in the handler; everything else waits for the event loop.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

}  // namespace

void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char b;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &b, 1);
        // Not quit(): that first asks every window, and a window that closes to the tray says no.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume.
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}
