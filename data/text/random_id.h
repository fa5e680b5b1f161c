#pragma once

// Random identifiers: device ids, the local proxy's per-start secret.

#include <QString>

namespace random_id {

// 32 lowercase hexadecimal digits from 16 secure random bytes.
QString newHexId();

}  // namespace random_id
