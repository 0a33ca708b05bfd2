/*
 * Turns the raw arguments into one answer for the caller: go on, with the platform the user asked
 * for, or stop, with a text and an exit status. Nothing is printed and the process is not ended
 * here; the caller acts on what comes back. A parse error is looked at first, then help, then
 * version, and last stray words, so "--help stray" still shows the help.
 */
#include "app/command_line.h"

#include "search/program_identity.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstring>
#include <initializer_list>

namespace talvenor {

namespace {

// Qt's own options (QGuiApplication's and QApplication's), which QApplication takes out of
// the arguments later: known here only so that they are not refused.
constexpr std::initializer_list<const char*> qtOptionsWithValue = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "style",         "stylesheet", "session",
    "display",      "geometry",           "name",          "title",      "visual",
    "qmljsdebugger"};
constexpr std::initializer_list<const char*> qtFlags = {"reverse", "widgetcount", "nograb",
                                                        "dograb", "sync"};

std::string command() {
    return std::string(programName);
}

// Status 2 marks a command line that was refused, while help and version keep the default 0.
CommandLineAnswer refusal(const std::string& why) {
    CommandLineAnswer answer;
    answer.run = false;
    answer.exitStatus = 2;
    answer.toStderr =
        command() + ": " + why + "\nTry '" + command() + " --help' for more information.\n";
    return answer;
}

CommandLineAnswer answered(std::string text) {
    CommandLineAnswer answer;
    answer.run = false;
    answer.toStdout = std::move(text);
    return answer;
}

// The argument as the user typed it, bytes and all, rather than its decoded form.
std::string asTyped(const QString& decoded, int argc, const char* const* argv) {
    // Decodes each argument the way readCommandLine did and compares, since the parser hands back
    // only decoded text. Bytes that are not valid in the locale would otherwise come out changed
    // in the message. Starts at 1 to pass over the program's name.
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == decoded) {
            return argv[i];
        }
    }
    return decoded.toStdString();
}

} // namespace

CommandLineAnswer readCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    // argv[0] goes in too: the parser takes the first entry for the program's name and skips it.
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches for prime numbers by trial division from the moment its window "
                       "opens,\nand records each one in Prime.txt in the current directory."));
    // Without this, "-platform" would be read as the cluster of short options p, l, a and so on,
    // and refused.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : qtOptionsWithValue) {
        // The value name makes the parser take the next argument as the option's value: in
        // "-platform xcb", xcb is then not a stray word.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // parse() only reports, where process() would print and exit by itself.
    if (!parser.parse(arguments)) {
        return refusal(parser.errorText().toStdString());
    }
    if (parser.isSet(help)) {
        // Without an application object, Qt does not know the program's name.
        return answered(
            parser.helpText()
                .replace(QLatin1String("<executable_name>"), QString::fromStdString(command()))
                .toStdString());
    }
    if (parser.isSet(version)) {
        return answered(command() + " " + std::string(programVersion) + "\n");
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refusal("unexpected argument '" +
                       asTyped(parser.positionalArguments().constFirst(), argc, argv) +
                       "': the program takes no file or number");
    }
    CommandLineAnswer answer;
    // Empty when the option was not given; when it is repeated, the last value counts.
    answer.platform = parser.value(QStringLiteral("platform")).toStdString();
    return answer;
}

} // namespace talvenor
