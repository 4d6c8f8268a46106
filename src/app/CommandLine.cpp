// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include "app/AppIdentity.h"

namespace {

struct Options {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    explicit Options(const QStringList& arguments) : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(
            QStringLiteral("Live view, split screen and whiteboard for document cameras."));
        // "-platform", "-style": Qt's own single-dash words, not runs of letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        ok = parser.parse(arguments);
    }
    bool ok = false;
};

QString programName(const QStringList& arguments) {
    return arguments.isEmpty() ? applicationName().toLower() : QFileInfo(arguments.first()).fileName();
}

void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

}  // namespace

std::optional<int> answerHelpOrVersion(const QStringList& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    // Unknown options do not matter yet: only whether help or the version is asked.
    Options options(arguments);
    if (options.parser.isSet(options.version)) {
        print(stdout, applicationVersionText() + '\n');
        return 0;
    }
    if (options.parser.isSet(options.help) || options.parser.isSet(QStringLiteral("help-all"))) {
        // The usage line names the program as it was started.
        std::unique_ptr<QCoreApplication> core;
        int argc = 1;
        QByteArray name = arguments.first().toLocal8Bit();
        char* argv[] = {name.data(), nullptr};
        if (options.parser.isSet(QStringLiteral("help-all")) && !QCoreApplication::instance()) {
            // Qt lists its window-system options only for an application of
            // widgets, and only from its own handling, which prints and ends the
            // process. The off-screen platform needs no display for that.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication widgets(argc, argv);
            options.parser.process(arguments);
        }
        if (!QCoreApplication::instance()) core = std::make_unique<QCoreApplication>(argc, argv);
        print(stdout, options.parser.helpText());
        return 0;
    }
    return std::nullopt;
}

std::optional<int> refuseUnknownArguments(const QStringList& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    Options options(arguments);
    QString reason;
    if (!options.ok)
        reason = options.parser.errorText();
    else if (!options.parser.positionalArguments().isEmpty())
        reason = QStringLiteral("Unexpected argument '%1': %2 opens no files.")
                     .arg(options.parser.positionalArguments().first(), applicationName());
    else
        return std::nullopt;
    const QString name = programName(arguments);
    print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for the options it takes.\n").arg(name, reason));
    return 2;
}
