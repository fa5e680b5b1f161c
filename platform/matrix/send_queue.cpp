#include "platform/matrix/send_queue.h"

#include "platform/matrix/client.h"
#include "platform/matrix/not_built.h"

#include <QUuid>

namespace matrix {

SendQueue::SendQueue(std::shared_ptr<Client> client, QString roomId) : client_(client), roomId_(std::move(roomId)) {}

QString SendQueue::newTransactionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QCoro::Task<std::optional<QString>> SendQueue::send(QString, bj::object, QString) { throw notBuilt("SendQueue::send"); }
QCoro::Task<std::optional<QString>> SendQueue::sendState(QString, QString, bj::object, QString) {
    throw notBuilt("SendQueue::sendState");
}
QStringList SendQueue::transactionIds() const {
    QStringList ids;
    for (const auto& e : entries_) ids.append(e->transactionId);
    return ids;
}
void SendQueue::letGo(const EntryPtr& entry) {
    if (!entry->completed()) entry->complete();
    entries_.removeOne(entry);
}
QList<EventPtr> SendQueue::localEchoes() const { return echoes_; }
QCoro::Task<void> SendQueue::cancel(QString) { throw notBuilt("SendQueue::cancel"); }
QCoro::Task<std::optional<QString>> SendQueue::resend(QString) { throw notBuilt("SendQueue::resend"); }
void SendQueue::resumeStored(const QList<UnsentEvent>&) {}
void SendQueue::applySync(const QList<EventPtr>&) {}

}  // namespace matrix
