// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UiRegistry.h"

#include <QCoreApplication>
#include <QThread>

// Hands out the one registry, made on first use; a caller off the application object's thread ends
// the process through qFatal before it gets a reference.
UiRegistry& UiRegistry::shared() {
    requireMainThread();
    static UiRegistry* registry = new UiRegistry;  // never freed, like GlobalVar
    return *registry;
}

bool UiRegistry::onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void UiRegistry::requireMainThread() {
    if (!onMainThread()) qFatal("UiRegistry used off the main thread");
}
