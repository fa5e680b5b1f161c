#pragma once

// The provider container a view tree reads its services from: the root view attaches it,
// and views reach it through the nearest scope at or above them.

#include "platform/providers/container.h"

#include <QObject>
#include <QWidget>

class ContainerScope final : public QObject {
    Q_OBJECT

public:
    // The container must outlive the view.
    static void attach(QWidget* view, prov::Container* container);
    // The container of the nearest scope, or none.
    static prov::Container* of(const QWidget* view);

private:
    ContainerScope(QWidget* view, prov::Container* container);
    prov::Container* container_;
};
