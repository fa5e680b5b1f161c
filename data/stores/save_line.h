#pragma once

// Saving a kept record without waiting, one write at a time in the order of the
// changes: while one write runs only the newest waiting record follows it, so an
// older record finishing late never lands over a newer one.

#include <qcoro/qcorotask.h>

#include <QDebug>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class SaveLine {
public:
    using Save = std::function<QCoro::Task<void>(T)>;

    // `what` names the record in the warning of a failed write (never its content).
    explicit SaveLine(QString what) : state_(std::make_shared<State>()) { state_->what = std::move(what); }

    void push(T record, Save save) {
        state_->waiting = std::move(record);
        if (state_->writing) return;
        state_->writing = true;
        drain(state_, std::move(save));  // not awaited: the published state is the truth
    }

private:
    struct State {
        QString what;
        std::optional<T> waiting;
        bool writing = false;
    };

    static QCoro::Task<void> drain(std::shared_ptr<State> state, Save save) {
        while (state->waiting) {
            T record = std::move(*state->waiting);
            state->waiting.reset();
            try {
                co_await save(std::move(record));
            } catch (const std::exception& e) {
                qWarning().noquote() << state->what << "save failed:" << e.what();
            } catch (...) {
                qWarning().noquote() << state->what << "save failed";
            }
        }
        state->writing = false;
    }

    std::shared_ptr<State> state_;
};
