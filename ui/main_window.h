#pragma once

#include "search/window_ops.h"
#include "ui/caption.h"
#include "ui/deferred_close.h"
#include "ui/display_pacing.h"
#include "ui/title_bar.h"
#include "ui/window_placement.h"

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
    // The timing of closes asked for by the window system is this platform's unless given.
    explicit MainWindow(SystemClose closes = systemCloseHere());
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

    // The caption as last set, and as the window shows it.
    const Caption& caption() const { return caption_; }
    // How much the layout was enlarged so that the labels' texts fit the font.
    double layoutScale() const { return scale_; }

    // Whether paint, caption and the counters' announcements go at the display's pace.
    bool paced() const { return pacing_.running(); }

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void startPacing();
    void endPacing();
    bool paintable() const;
    void present(const DisplayPacing::Beat& beat);
    void setCounterText(std::size_t counter, std::int32_t count);
    void beforeTheBox();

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
    bool focusSet_ = false;
    bool loaded_ = false;
    double scale_ = 1;
    WindowPlacement placement_{*this};
    FixedWindowState fixedState_;
    DeferredClose deferredClose_;

    DisplayPacing pacing_;
    Caption caption_;
};

} // namespace talvenor
