#pragma once

// The kind of network the device is on, as the network monitor reports it. Media
// rules compare a kind with wifi and treat every other kind as mobile data.
enum class NetworkKind { none, mobile, wifi };
