/*
 * Helpers shared by the provider tests: Cell, an int notifier that tests set directly;
 * cellProvider, which makes a Cell with a start value; and messageOf, which gets an exception's
 * message.
 */
#pragma once

#include "platform/providers/container.h"
#include "platform/providers/family.h"

#include <QString>

#include <stdexcept>
#include <string>

// A notifier a test sets by hand, to drive changes through the graph.
class Cell : public prov::Notifier<int> {
public:
    using Notifier::Notifier;
    void set(int value) { setState(value); }
};

inline prov::NotifierProvider<Cell> cellProvider(const char* name, int initial = 0) {
    return prov::NotifierProvider<Cell>(name, [initial](prov::Ref) { return std::make_shared<Cell>(initial); });
}

inline std::string messageOf(std::exception_ptr e) {
    try {
        // A null pointer is not rethrown and yields an empty string.
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
    return {};
}
