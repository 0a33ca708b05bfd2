#include "app/display_warnings.h"

#include "app/qt_display_texts.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace talvenor {

namespace {

// Set once, before the application object, and so any other thread of Qt's, exists.
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Per category kept on, the message types that the user's rules had turned off. Categories are
// set up on any thread.
std::mutex quietMutex;
std::map<std::string, unsigned, std::less<>> quietTypes;

constexpr unsigned bitOf(QtMsgType type) {
    return 1U << static_cast<unsigned>(type);
}

void keepLossMessagesOn(QLoggingCategory* category) {
    if (previousFilter != nullptr) {
        previousFilter(category); // the user's rules first
    }
    if (!carriesDisplayLoss(category->categoryName())) {
        return;
    }
    unsigned quiet = 0;
    for (const QtMsgType type : {QtWarningMsg, QtCriticalMsg}) {
        if (!category->isEnabled(type)) {
            quiet |= bitOf(type);
            category->setEnabled(type, true);
        }
    }
    const std::lock_guard lock(quietMutex);
    quietTypes[category->categoryName()] = quiet;
}

bool userWants(const char* category, QtMsgType type) {
    if (category == nullptr) {
        return true;
    }
    const std::lock_guard lock(quietMutex);
    const auto found = quietTypes.find(std::string_view(category));
    return found == quietTypes.end() || (found->second & bitOf(type)) == 0;
}

void printWhereWanted(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && !userWants(context.category, type)) {
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

void keepDisplayWarnings() {
    previousHandler = qInstallMessageHandler(printWhereWanted);
    previousFilter = QLoggingCategory::installFilter(keepLossMessagesOn);
}

} // namespace talvenor
