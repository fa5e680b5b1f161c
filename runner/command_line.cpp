/*
 * Turns the raw process arguments into the forms the runner uses, and holds the crash probe that
 * faults on purpose to exercise the crash records.
 */
#include "runner/command_line.h"

#include <QStringDecoder>
#include <chrono>
#include <thread>

std::vector<std::string> rawArguments(int argc, char** argv) {
    std::vector<std::string> all;
    // A null argv entry is kept as an empty string, so every position is preserved.
    for (int i = 0; i < argc; ++i) all.emplace_back(argv[i] ? argv[i] : "");
    return all;
}

QStringList appArguments(const std::vector<std::string>& argv) {
    QStringList arguments;
    for (size_t i = 1; i < argv.size(); ++i) {
        // A new decoder for each argument, so an error in one argument does not mark the next.
        QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString text = decode(QByteArrayView(argv[i].data(), qsizetype(argv[i].size())));
        if (decode.hasError()) text.clear();
        // Caps each argument at 32,767 UTF-16 units.
        arguments.append(text.left(32767));
    }
    return arguments;
}

bool wantsCrashProbe(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i)
        if (argv[i] == "--ravlen-crash-probe") return true;
    return false;
}

void startCrashProbe() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        // Writing through a null volatile pointer forces a real fault that the compiler cannot
        // remove.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).detach();
}
