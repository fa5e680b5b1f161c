#pragma once

#include <QStringList>
#include <string>
#include <vector>

// The raw command line, entry 0 being the program.
std::vector<std::string> rawArguments(int argc, char** argv);

// The arguments after the program, as app receives them: each decoded as strict UTF-8
// (an argument that is not valid UTF-8 becomes empty and keeps its place), at most the
// first 32,767 UTF-16 units of each.
QStringList appArguments(const std::vector<std::string>& argv);

// `--ravlen-crash-probe` anywhere after the program.
bool wantsCrashProbe(const std::vector<std::string>& argv);

// A detached thread that faults 30 s after start, to try the crash records end to end.
void startCrashProbe();
