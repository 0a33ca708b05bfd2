#pragma once

#include "window_ops.h"

#include <QMessageBox>
#include <QWidget>

#include <chrono>

class QAccessibleEvent;
class QGroupBox;
class QLabel;
class QPushButton;

namespace talvenor {

class TextField;

// The Prime window. Its load runs the whole search inside it; Stop and close only ask the
// search to stop.
class MainWindow : public QWidget, public WindowOps {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The load event: runs the search once and returns the program's exit status.
    int load();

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

    // The caption as last set, which the window system gets at most once a frame.
    QString caption() const;
    // How much the layout was enlarged so that the labels' texts fit the font.
    double layoutScale() const { return scale_; }

    // Holds back a counter's text event while searching; true when it was held.
    bool holdAccessibleEvent(QAccessibleEvent* event);

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void presentFrame();
    void announceCounters();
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

    struct PacedField {
        TextField* field = nullptr;
        QString announced; // the text assistive technology was last told of
        bool dirty = false;
    };
    PacedField pacedFields_[2];

    bool stopFlag_ = false;
    bool searchShown_ = false;
    bool loaded_ = false;
    double scale_ = 1;

    // Paint and caption at the display's pace while searching.
    bool throttling_ = false;
    bool paintHeld_ = false;   // a repaint was asked for and is waiting for the next frame
    bool paintAllowed_ = true; // one repaint may go through in this frame
    char caption_[64] = {};
    std::size_t captionSize_ = 0;
    bool captionDirty_ = false;
    std::chrono::steady_clock::duration frameInterval_{};
    std::chrono::steady_clock::time_point nextFrame_{};
};

} // namespace talvenor
