/*
 * Stores a container pointer on a hidden child object of a view. Lookups walk up the parent chain
 * to the nearest such child.
 */
#include "widgets/container_scope.h"

ContainerScope::ContainerScope(QWidget* view, prov::Container* container) : QObject(view), container_(container) {
    setObjectName(QStringLiteral("container-scope"));
}

void ContainerScope::attach(QWidget* view, prov::Container* container) {
    if (auto* scope = view->findChild<ContainerScope*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Attaching again replaces the container, keeping one scope per view.
        scope->container_ = container;
        return;
    }
    new ContainerScope(view, container);
}

prov::Container* ContainerScope::of(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (const auto* scope = w->findChild<ContainerScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope->container_;
    return nullptr;
}
