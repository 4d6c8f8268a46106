#include "platform/Localized.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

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
    if (done || !QCoreApplication::instance()) return;
    done = true;
    // English texts for every key; a translation for the user's language goes on top.
    auto* english = new QTranslator(QCoreApplication::instance());
    if (english->load(":/i18n/overhead_en.qm")) QCoreApplication::installTranslator(english);
    QString lang = QLocale().name().section('_', 0, 0);
    if (lang != "en") {
        auto* local = new QTranslator(QCoreApplication::instance());
        if (local->load(QString(":/i18n/overhead_%1.qm").arg(lang)))
            QCoreApplication::installTranslator(local);
        else
            delete local;
    }
}
