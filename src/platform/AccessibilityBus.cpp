// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
constexpr const char* kHoldVariable = "NO_AT_BRIDGE";
// The bus daemon answers at once; a hung one does not hold the start longer.
constexpr int kAnswerWaitMs = 250;
const QString kProbeConnection = QStringLiteral("accessibility-bus-probe");

bool accessibilityBusRuns() {
    bool runs = false;
    {
        // A private connection: the shared one belongs to the application object still to come.
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kProbeConnection);
        if (bus.isConnected()) {
            QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("NameHasOwner"));
            ask << QStringLiteral("org.a11y.Bus");
            const QDBusMessage answer = bus.call(ask, QDBus::Block, kAnswerWaitMs);
            runs = answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
        }
    }
    QDBusConnection::disconnectFromBus(kProbeConnection);
    return runs;
}
}  // namespace

bool holdBackGtkAccessibilityBridge() {
    // Left as the user set it; an address given outright is not asked for on the bus.
    if (qEnvironmentVariableIsSet(kHoldVariable) || qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) return false;
    if (accessibilityBusRuns()) return false;
    qputenv(kHoldVariable, "1");
    return true;
}

void releaseGtkAccessibilityBridge() { qunsetenv(kHoldVariable); }
