#include "ui/main_window.h"

#include "search/memory_status.h"
#include "search/search_run.h"
#include "search/stderr_line.h"
#include "ui/announce.h"
#include "ui/event_pump.h"
#include "ui/frame_extents.h"
#include "ui/layout.h"
#include "ui/message_box.h"
#include "ui/text_field.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace talvenor {

namespace {

TextField* makeField(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* field = new TextField(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(accessibleName);
    // Digits need no shaping; skipping it makes laying out a count, once a beat, cheaper.
    QFont font = field->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    field->setFont(font);
    return field;
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// What the layout says the control of that name shows.
QString shownText(std::string_view name) {
    return toQString(layout::placementOf(name)->text);
}

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(shownText(name), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(layout::labelAlignment);
    label->setWordWrap(true);
    return label;
}

} // namespace

MainWindow::MainWindow(SystemClose closes)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      deferredClose_(closes) {
    setObjectName(QStringLiteral("Prime"));
    caption_.show(*this, QStringLiteral("Prime Numbers"));
    setWindowIcon(programIcon());
    buildControls();
    placeControls();
    // What the focus reaches is read out: the window's name waits rather than talk over it.
    connect(qApp, &QApplication::focusChanged, this,
            [this] { pacing_.focusMoved(std::chrono::steady_clock::now()); });
}

MainWindow::~MainWindow() {
    stopWatchingMainLoop();
}

QIcon MainWindow::programIcon() {
    return QIcon(QStringLiteral(":/talvenor/icon.png")); // ui/CMakeLists.txt puts it there
}

void MainWindow::buildControls() {
    // Created in tab order, so that Tab visits the fields and the button as listed.
    lblInfo1_ = makeLabel(this, "lblInfo1");
    currentN_ = makeField(this, "currentN", lblInfo1_->text());
    soptBtn_ = new QPushButton(shownText("soptBtn"), this);
    soptBtn_->setObjectName(QStringLiteral("soptBtn"));
    soptBtn_->setAutoDefault(false);
    soptBtn_->setDefault(false);
    soptBtn_->setAccessibleName(soptBtn_->text());
    connect(soptBtn_, &QPushButton::clicked, this, &MainWindow::requestStop);
    lblInfo2_ = makeLabel(this, "lblInfo2");
    totPrime_ = makeField(this, "totPrime", lblInfo2_->text());

    frmMemory_ = new QGroupBox(shownText("frmMemory"), this);
    frmMemory_->setObjectName(QStringLiteral("frmMemory"));
    frmMemory_->setAccessibleName(frmMemory_->title());
    lblTotPhys_ = makeLabel(frmMemory_, "lblTotPhys");
    totPhys_ = makeField(frmMemory_, "totPhys", lblTotPhys_->text());
    lblAvPhys_ = makeLabel(frmMemory_, "lblAvPhys");
    avPhys_ = makeField(frmMemory_, "avPhys", lblAvPhys_->text());

    // Each field is labelled by its label for assistive technology; the texts have no '&',
    // so no access key comes with it.
    lblInfo1_->setBuddy(currentN_);
    lblInfo2_->setBuddy(totPrime_);
    lblTotPhys_->setBuddy(totPhys_);
    lblAvPhys_->setBuddy(avPhys_);
    counters_[0].field = currentN_;
    counters_[1].field = totPrime_;

    copyright_ = makeLabel(this, "copyright");
    internet_ = makeLabel(this, "internet");

    setTabOrder(currentN_, soptBtn_);
    setTabOrder(soptBtn_, totPrime_);
    setTabOrder(totPrime_, totPhys_);
    setTabOrder(totPhys_, avPhys_);
}

void MainWindow::placeControls() {
    scale_ = layout::fitScale(font());
    for (const layout::Placement& p : layout::placements) {
        findChild<QWidget*>(toQString(p.name))->setGeometry(layout::scaledRect(p, scale_));
    }
    setFixedSize(layout::clientSize(scale_));
}

int MainWindow::load(RunEnd* end) {
    if (loaded_) {
        return 0;
    }
    loaded_ = true;
    startPacing();
    const int status = runSearch(*this, end);
    endPacing(); // a run ends with a box, which ends the pacing; this is for one that did not
    return status;
}

void MainWindow::centreOnScreen() {
    placement_.centreOnScreen();
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    placement_.nativeEvent(eventType, message);
    return QWidget::nativeEvent(eventType, message, result);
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
    if (event->spontaneous() || focusSet_) {
        return;
    }
    focusSet_ = true;
    currentN_->setFocus(Qt::OtherFocusReason);
    fixedState_.watch(*this);
    askForFixedFrame(this); // before the window is mapped, which follows this event
}

// The search starts with the load and ends with its box; in between, what only shows on screen
// or leaves the process goes at the display's pace.
void MainWindow::startPacing() {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    pacing_.start(where ? where->refreshRate() : 60, std::chrono::steady_clock::now());
    watchMainLoop();
}

void MainWindow::endPacing() {
    if (!pacing_.running()) {
        return;
    }
    stopWatchingMainLoop();
    present(pacing_.stop());
    if (isVisible() && paintable()) {
        repaint(); // the final values go on screen before the box
    }
}

// Once a close has begun nothing more is painted; a hidden window Qt itself does not paint.
bool MainWindow::paintable() const {
    return !deferredClose_.pending() && windowHandle() != nullptr &&
           windowHandle()->handle() != nullptr;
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
    setCounterText(0, count);
}

void MainWindow::showFoundCount(std::int32_t count) {
    setCounterText(1, count);
}

// The text is set on every call. While searching, the new digits go into the field's own text,
// which is painted once a beat and told at a screen reader's pace.
void MainWindow::setCounterText(std::size_t counter, std::int32_t count) {
    TextField* field = counters_[counter].field;
    if (!pacing_.running()) {
        field->setText(QString::number(count));
        return;
    }
    field->setCountQuietly(count);
    pacing_.counterSet(counter);
    pacing_.counterChanged(counter); // told only where assistive technology listens
}

void MainWindow::setCaption(std::string_view text) {
    if (!pacing_.running()) {
        caption_.show(*this, toQString(text));
        announceName(this);
        return;
    }
    caption_.hold(text);
    pacing_.captionChanged();
}

// Every pending event is processed: the main loop iterates whenever, blocked in its poll, it
// would have woken, and the beat's wake is part of that wait, so a pass on which nothing came
// reads no clock either.
void MainWindow::pumpEvents() {
    if (!mainLoopHasWork()) {
        return;
    }
    QCoreApplication::processEvents();
    const auto now = DisplayPacing::Clock::now();
    if (pacing_.beatDue(now)) {
        present(pacing_.tick(now));
    }
    mainLoopIterated(pacing_.nextBeat() - now);
}

// Hands what a beat lets through to the window system and assistive technology.
void MainWindow::present(const DisplayPacing::Beat& beat) {
    if (beat.caption) {
        caption_.showHeld(*this);
    }
    if (beat.announceName) {
        announceName(this);
    }
    for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
        if (beat.repaint[i]) {
            counters_[i].field->update();
        }
        if (beat.announce[i]) {
            Counter& c = counters_[i];
            const QString now = c.field->text();
            announceText(c.field, c.announced, now);
            c.announced = now;
        }
    }
    if (beat.paint && paintable()) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}

bool MainWindow::event(QEvent* event) {
    if (fixedState_.event(*this, event)) {
        return true;
    }
    if (deferredClose_.event(*this, event) || placement_.event(event)) {
        return true;
    }
    // Widgets ask for a repaint on every pass; hold those asks until the next beat.
    if (event->type() == QEvent::UpdateRequest && (!paintable() || pacing_.holdPaint())) {
        return true;
    }
    return QWidget::event(event);
}

// The unload: however the close was asked for, the search is asked to stop at once.
void MainWindow::closeEvent(QCloseEvent* event) {
    requestStop();
    if (deferredClose_.holdBack(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

void MainWindow::showMessage(std::string_view title, std::string_view text) {
    beforeTheBox();
    // A lone carriage return separates the lines; Qt's labels break lines at a line feed.
    showMessageBox(isVisible() ? this : nullptr, QMessageBox::NoIcon, toQString(title),
                   toQString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void MainWindow::showError(std::string_view title, std::string_view text) {
    printStderrLine(text); // the whole text, for a terminal or a log, where nothing is cut
    beforeTheBox();
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const int width = where ? where->availableGeometry().width() / 2 : 640;
    showMessageBox(isVisible() ? this : nullptr, QMessageBox::Critical, toQString(title),
                   elideLongWords(toQString(text), fontMetrics(), width));
    hide(); // the program ends with it: no search to look at
}

// A box ends the search, and with it the pacing; a close that waits is carried out first, so
// that the box comes on its own.
void MainWindow::beforeTheBox() {
    deferredClose_.carryOut(*this);
    endPacing();
}

} // namespace talvenor
