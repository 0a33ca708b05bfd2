#include "main_window.h"

#include "event_pump.h"
#include "frame_extents.h"
#include "memory_status.h"
#include "run_summary.h"
#include "search_run.h"
#include "text_field.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace talvenor {

namespace {

constexpr int twipsPerPixel = 15;
constexpr int clientWidth = 3990; // twips
constexpr int clientHeight = 2775;

struct Placement {
    const char* name;
    int left, top, width, height; // twips, relative to the parent's client area
};

constexpr Placement placements[] = {
    {"lblInfo1", 120, 120, 1095, 255},   {"currentN", 120, 360, 1815, 285},
    {"lblInfo2", 2040, 120, 1095, 255},  {"totPrime", 2040, 360, 1815, 285},
    {"frmMemory", 120, 840, 3735, 1095}, {"lblTotPhys", 240, 360, 1095, 255},
    {"totPhys", 240, 600, 1575, 285},    {"lblAvPhys", 2040, 360, 1455, 255},
    {"avPhys", 2040, 600, 1455, 285},    {"copyright", 120, 2160, 1095, 495},
    {"soptBtn", 1200, 2160, 1455, 495},  {"internet", 2760, 2160, 1095, 495},
};

constexpr Qt::Alignment labelAlignment = Qt::AlignLeft | Qt::AlignTop;

int scaled(int twips, double scale) {
    return qRound(twips * scale / twipsPerPixel);
}

QRect scaledRect(const Placement& p, double scale) {
    return {scaled(p.left, scale), scaled(p.top, scale), scaled(p.width, scale),
            scaled(p.height, scale)};
}

// Whether the label's text, wrapped at words as the label wraps it, fits its box.
bool textFits(const QLabel* label, QSize box) {
    const QFontMetrics metrics(label->font());
    const QRect needed = metrics.boundingRect(QRect(QPoint(0, 0), box),
                                              labelAlignment | Qt::TextWordWrap, label->text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

TextField* makeField(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* field = new TextField(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(accessibleName);
    // Digits need no shaping; skipping it makes laying out a count, once a frame, cheaper.
    QFont font = field->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    field->setFont(font);
    return field;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(labelAlignment);
    label->setWordWrap(true);
    return label;
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Where the window system places windows itself (Wayland), a position asked for is ignored.
bool platformPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Words too wide for a box (a long path has no space to wrap at) lose their middle there.
QString elideLongWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (metrics.horizontalAdvance(word) > width) {
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
        }
    }
    return words.join(QLatin1Char(' '));
}

// A top-level window is a frame to assistive technology, named by its caption.
QAccessibleInterface* accessibleWindow(const QString& key, QObject* object) {
    if (key == QLatin1String("talvenor::MainWindow") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

// The counters change on every pass; their text events go out once a frame instead (see
// presentFrame). Everything else passes straight through.
MainWindow* pacedWindow = nullptr;
QAccessible::UpdateHandler platformHandler = nullptr; // whoever handled updates before us

void forwardAccessibleEvent(QAccessibleEvent* event);

void pacedUpdateHandler(QAccessibleEvent* event) {
    if (pacedWindow == nullptr || !pacedWindow->holdAccessibleEvent(event)) {
        forwardAccessibleEvent(event);
    }
}

void forwardAccessibleEvent(QAccessibleEvent* event) {
    if (platformHandler != nullptr) {
        platformHandler(event);
        return;
    }
    // Without a handler of ours, Qt hands the event to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(pacedUpdateHandler);
}

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Prime"));
    setWindowTitle(QStringLiteral("Prime Numbers"));
    setWindowIcon(QIcon(QStringLiteral(":/talvenor/icon.png")));
    buildControls();
    placeControls();
    [[maybe_unused]] static const bool factoryInstalled =
        (QAccessible::installFactory(accessibleWindow), true);
    if (pacedWindow == nullptr) {
        pacedWindow = this;
        platformHandler = QAccessible::installUpdateHandler(pacedUpdateHandler);
    }
}

MainWindow::~MainWindow() {
    pollDescriptorsEveryPass();
    if (pacedWindow == this) {
        pacedWindow = nullptr;
        QAccessible::installUpdateHandler(platformHandler);
        platformHandler = nullptr;
    }
}

bool MainWindow::holdAccessibleEvent(QAccessibleEvent* event) {
    if (!throttling_) {
        return false;
    }
    switch (event->type()) {
    case QAccessible::TextUpdated:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextCaretMoved:
        break;
    default:
        return false;
    }
    for (PacedField& paced : pacedFields_) {
        if (event->object() == paced.field) {
            paced.dirty = true;
            return true;
        }
    }
    return false;
}

// One text event per changed counter, from what was last announced to what it holds now.
void MainWindow::announceCounters() {
    for (PacedField& paced : pacedFields_) {
        if (!paced.dirty) {
            continue;
        }
        paced.dirty = false;
        const QString now = paced.field->text();
        if (QAccessible::isActive()) {
            QAccessibleTextUpdateEvent event(paced.field, 0, paced.announced, now);
            forwardAccessibleEvent(&event);
        }
        paced.announced = now;
    }
}

void MainWindow::buildControls() {
    // Created in tab order, so that Tab visits the fields and the button as listed.
    lblInfo1_ = makeLabel(this, "lblInfo1", QStringLiteral("Reals tested:"));
    currentN_ = makeField(this, "currentN", lblInfo1_->text());
    soptBtn_ = new QPushButton(QStringLiteral("Stop !"), this);
    soptBtn_->setObjectName(QStringLiteral("soptBtn"));
    soptBtn_->setAutoDefault(false);
    soptBtn_->setDefault(false);
    soptBtn_->setAccessibleName(soptBtn_->text());
    connect(soptBtn_, &QPushButton::clicked, this, &MainWindow::requestStop);
    lblInfo2_ = makeLabel(this, "lblInfo2", QStringLiteral("Primes found:"));
    totPrime_ = makeField(this, "totPrime", lblInfo2_->text());

    frmMemory_ = new QGroupBox(QStringLiteral("Memory Status"), this);
    frmMemory_->setObjectName(QStringLiteral("frmMemory"));
    frmMemory_->setAccessibleName(frmMemory_->title());
    lblTotPhys_ = makeLabel(frmMemory_, "lblTotPhys", QStringLiteral("Total Physical:"));
    totPhys_ = makeField(frmMemory_, "totPhys", lblTotPhys_->text());
    lblAvPhys_ = makeLabel(frmMemory_, "lblAvPhys", QStringLiteral("Available Physical:"));
    avPhys_ = makeField(frmMemory_, "avPhys", lblAvPhys_->text());

    // Each field is labelled by its label for assistive technology; the texts have no '&',
    // so no access key comes with it.
    lblInfo1_->setBuddy(currentN_);
    lblInfo2_->setBuddy(totPrime_);
    lblTotPhys_->setBuddy(totPhys_);
    lblAvPhys_->setBuddy(avPhys_);
    pacedFields_[0].field = currentN_;
    pacedFields_[1].field = totPrime_;

    copyright_ = makeLabel(this, "copyright", QString::fromLatin1(copyrightNotice));
    internet_ = makeLabel(this, "internet", QStringLiteral("talvenor.org"));

    setTabOrder(currentN_, soptBtn_);
    setTabOrder(soptBtn_, totPrime_);
    setTabOrder(totPrime_, totPhys_);
    setTabOrder(totPhys_, avPhys_);
}

// The layout is drawn for a small font; a larger one enlarges all of it by one factor, as
// dialog units follow the font, so that no label is cut off and proportions stay.
void MainWindow::placeControls() {
    double scale = 1;
    for (const QLabel* label : {lblInfo1_, lblInfo2_, lblTotPhys_, lblAvPhys_}) {
        const Placement& p =
            *std::find_if(std::begin(placements), std::end(placements), [&](const Placement& q) {
                return label->objectName() == QLatin1String(q.name);
            });
        const QFontMetrics metrics(label->font());
        scale = std::max(
            {scale, double(metrics.boundingRect(label->text()).width()) * twipsPerPixel / p.width,
             double(metrics.height()) * twipsPerPixel / p.height});
    }
    // Rounding to whole pixels may still cut a pixel off; grow until every label fits.
    for (;; scale += 1.0 / 64) {
        bool fits = true;
        for (const Placement& p : placements) {
            if (const auto* label = findChild<QLabel*>(QLatin1String(p.name))) {
                fits = fits && textFits(label, scaledRect(p, scale).size());
            }
        }
        if (fits) {
            break;
        }
    }
    scale_ = scale;
    for (const Placement& p : placements) {
        findChild<QWidget*>(QLatin1String(p.name))->setGeometry(scaledRect(p, scale));
    }
    setFixedSize(scaled(clientWidth, scale), scaled(clientHeight, scale));
}

int MainWindow::load() {
    if (loaded_) {
        return 0;
    }
    loaded_ = true;
    return runSearch(*this);
}

void MainWindow::centreOnScreen() {
    if (platformPlacesWindows()) {
        return;
    }
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect whole = target->geometry();
    winId(); // the native window, unmapped, so that Qt tells what it knows of the frame
    // Under X11 Qt learns the frame only once the window is mapped; ask the window manager.
    const QMargins known(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    QMargins frame = requestFrameExtents(this);
    const double ratio = devicePixelRatioF();
    frame = frame.isNull()
                ? known
                : QMargins(qRound(frame.left() / ratio), qRound(frame.top() / ratio),
                           qRound(frame.right() / ratio), qRound(frame.bottom() / ratio));
    const int outerWidth = width() + frame.left() + frame.right();
    const int outerHeight = height() + frame.top() + frame.bottom();
    const float left =
        (float(whole.width()) * twipsPerPixel - float(outerWidth) * twipsPerPixel) / 2;
    const float top =
        (float(whole.height()) * twipsPerPixel - float(outerHeight) * twipsPerPixel) / 2;
    const QPoint frameTopLeft(whole.left() + qRound(left / twipsPerPixel),
                              whole.top() + qRound(top / twipsPerPixel));
    // move() takes the frame's corner and subtracts the frame Qt knows of; make up for the
    // part it does not know yet.
    move(frameTopLeft + QPoint(frame.left() - known.left(), frame.top() - known.top()));
}

void MainWindow::show() {
    QWidget::show();
    raise();
    if (!platformPlacesWindows()) { // Wayland lets the compositor decide, and says so
        activateWindow();
    }
}

// Here rather than in show(), so that however the window comes up it is set up alike.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || searchShown_) {
        return;
    }
    searchShown_ = true;
    currentN_->setFocus(Qt::OtherFocusReason);
    const qreal rate = screen() ? screen()->refreshRate() : 60;
    frameInterval_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp<qreal>(rate, 30, 240)));
    throttling_ = true;
    pollDescriptorsAtFrames();
}

void MainWindow::showMemoryStatus() {
    const PhysicalMemory memory = queryPhysicalMemory();
    totPhys_->setText(QString::number(memory.total));
    avPhys_->setText(QString::number(memory.available));
}

void MainWindow::clearStop() {
    stopFlag_ = false;
}

bool MainWindow::stopRequested() const {
    return stopFlag_;
}

void MainWindow::requestStop() {
    stopFlag_ = true;
}

void MainWindow::showTestedCount(std::int32_t count) {
    currentN_->setText(QString::number(count));
}

void MainWindow::showFoundCount(std::int32_t count) {
    totPrime_->setText(QString::number(count));
}

void MainWindow::setCaption(std::string_view text) {
    captionSize_ = std::min(text.size(), sizeof caption_);
    std::memcpy(caption_, text.data(), captionSize_);
    captionDirty_ = true;
}

QString MainWindow::caption() const {
    return captionDirty_ ? QString::fromLatin1(caption_, qsizetype(captionSize_)) : windowTitle();
}

void MainWindow::pumpEvents() {
    QCoreApplication::processEvents();
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextFrame_) {
        nextFrame_ = now + frameInterval_;
        presentFrame();
    }
}

// Hands the held caption and paint to the window system.
void MainWindow::presentFrame() {
    if (captionDirty_) {
        captionDirty_ = false;
        setWindowTitle(QString::fromLatin1(caption_, qsizetype(captionSize_)));
    }
    announceCounters();
    pollDescriptorsOnce();
    paintAllowed_ = true;
    if (paintHeld_) {
        paintHeld_ = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}

bool MainWindow::event(QEvent* event) {
    // Widgets ask for a repaint on every pass; hold those asks until the next frame.
    if (event->type() == QEvent::UpdateRequest && throttling_) {
        if (!paintAllowed_) {
            paintHeld_ = true;
            return true;
        }
        paintAllowed_ = false;
    }
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    requestStop();
    event->accept();
    emit closed();
}

void MainWindow::showMessage(std::string_view title, std::string_view text) {
    // The search is over: the final values go on screen before the box.
    throttling_ = false;
    pollDescriptorsEveryPass();
    presentFrame();
    if (isVisible()) {
        repaint();
    }
    // A lone carriage return separates the lines; Qt's labels break lines at a line feed.
    showBox(QMessageBox::NoIcon, title,
            toQString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void MainWindow::showError(std::string_view title, std::string_view text) {
    throttling_ = false;
    pollDescriptorsEveryPass();
    // The whole text for a terminal or a log, where nothing is cut.
    std::fprintf(stderr, "talvenor: %.*s\n", int(text.size()), text.data());
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const int width = where ? where->availableGeometry().width() / 2 : 640;
    showBox(QMessageBox::Critical, title, elideLongWords(toQString(text), fontMetrics(), width));
}

// Modal, OK only; over the window while it is shown, on its own once it has been closed.
void MainWindow::showBox(QMessageBox::Icon icon, std::string_view title, const QString& text) {
    QMessageBox box(icon, toQString(title), text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace talvenor
