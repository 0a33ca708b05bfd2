#pragma once

#include "display_pacing.h"
#include "title_bar.h"
#include "window_ops.h"
#include "window_placement.h"

#include <QMessageBox>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace talvenor {

class RunEnd;
class TextField;

// The Prime window. Its load runs the whole search inside it; Stop and close only ask the
// search to stop.
class MainWindow : public QWidget, public WindowOps {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The program's icon, the window's and the menu entry's.
    static QIcon programIcon();

    // The load event: runs the search once and returns the program's exit status; end, when
    // given, holds the run for the process around it (see RunEnd).
    int load(RunEnd* end = nullptr);

    void centreOnScreen() override;
    void show() override;
    void showMemoryStatus() override;
    void clearStop() override;
    bool stopRequested() const override;
    void showTestedCount(std::int32_t count) override;
    void showFoundCount(std::int32_t count) override;
    void setCaption(std::string_view text) override;
    void pumpEvents() override;
    void showMessage(std::string_view title, std::string_view text) override;
    void showError(std::string_view title, std::string_view text) override;

    void requestStop();

    // The caption as last set, which the window system gets at most once a beat.
    QString caption() const;
    // The caption the window shows, whole: what assistive technology reads as its name.
    const QString& shownCaption() const { return shownCaption_; }
    // How much the layout was enlarged so that the labels' texts fit the font.
    double layoutScale() const { return scale_; }

    // Whether paint, caption, polls and the counters' announcements go at the display's pace.
    bool paced() const { return pacing_.running(); }

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void startPacing();
    void endPacing();
    bool paintable() const;
    void present(const DisplayPacing::Beat& beat);
    void finishClose();
    void showCaption(const QString& caption);
    void setCounterText(std::size_t counter, std::int32_t count);
    void showBox(QMessageBox::Icon icon, std::string_view title, const QString& text);

    QLabel* lblInfo1_;
    TextField* currentN_;
    QLabel* lblInfo2_;
    TextField* totPrime_;
    QGroupBox* frmMemory_;
    QLabel* lblTotPhys_;
    TextField* totPhys_;
    QLabel* lblAvPhys_;
    TextField* avPhys_;
    QLabel* copyright_;
    QPushButton* soptBtn_;
    QLabel* internet_;

    struct Counter {
        TextField* field = nullptr;
        QString announced; // the text assistive technology was last told of
    };
    Counter counters_[DisplayPacing::counters];

    bool stopFlag_ = false;
    bool closing_ = false;  // the window system asked to close; the window goes from the queue
    bool ownClose_ = false; // the close that finishClose carries out
    bool focusSet_ = false;
    bool loaded_ = false;
    double scale_ = 1;
    WindowPlacement placement_{*this};
    FixedWindowState fixedState_;
    QMessageBox* box_ = nullptr; // the box shown now
    FixedWindowState boxState_;

    DisplayPacing pacing_;
    char caption_[64] = {}; // the caption held for the next beat
    std::size_t captionSize_ = 0;
    QString shownCaption_;
};

} // namespace talvenor
