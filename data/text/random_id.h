#pragma once

// Random identifiers: album marks, device ids.

#include <QString>

namespace random_id {

// 32 lowercase hexadecimal digits from 16 secure random bytes.
QString newHexId();

}  // namespace random_id
