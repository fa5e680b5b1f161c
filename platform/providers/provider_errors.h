#pragma once

#include <stdexcept>
#include <string>

namespace prov {

// A provider without a working default was used without an override.
class Unimplemented : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A provider depends on itself, directly or through others.
class CycleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A container or a provider's computation was used after it ended.
class Disposed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace prov
