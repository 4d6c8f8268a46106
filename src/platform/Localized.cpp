// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Localized.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

// A null key gives an empty string. An empty translation falls back to the key, so a blank entry
// still shows something.
QString Localized(const char* key) {
    if (!key) return {};
    QString t = QCoreApplication::translate("Localizable", key);
    return t.isEmpty() ? QString::fromUtf8(key) : t;
}

QString Localized(const QString& key) {
    QByteArray k = key.toUtf8();
    return Localized(k.constData());
}

void installTranslations() {
    static bool done = false;
    // The flag is set only once an application object exists, so a call made too early does
    // nothing and a later one still loads the texts.
    if (done || !QCoreApplication::instance()) return;
    done = true;
    // English texts for every key (one file per area of the application); a
    // translation for the user's language goes on top.
    const auto install = [](const QString& suffix) {
        const QStringList files = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*_") + suffix + ".qm"});
        for (const QString& f : files) {
            auto* t = new QTranslator(QCoreApplication::instance());
            if (t->load(QStringLiteral(":/i18n/") + f))
                QCoreApplication::installTranslator(t);
            else
                delete t;
        }
    };
    // Qt asks the translator installed last first, so English must go in before the user's
    // language to serve as its fallback.
    install(QStringLiteral("en"));
    // Only the language part counts: "de_CH" gives "de", which matches files ending in "_de.qm".
    const QString lang = QLocale().name().section('_', 0, 0);
    if (lang != QLatin1String("en")) install(lang);
}
