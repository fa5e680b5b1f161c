#pragma once

#include "platform/matrix/room.h"

#include <QString>
#include <QStringList>

namespace matrix {

// Whether a room version gives its creators unlimited power (12 and later): they are then the
// m.room.create sender and its content's additional_creators, whatever the power levels say.
bool creatorsArePrivileged(const QString& roomVersion);

// The room's creators, the create event's sender first, without repeats; empty without an
// m.room.create event. Before version 12 the one creator is "creator" of the content (older
// versions) or the sender.
QStringList roomCreators(const RoomSnapshot& room);
QStringList roomCreators(const Event& createEvent);

}  // namespace matrix
