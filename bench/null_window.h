#pragma once

#include "search/window_ops.h"

namespace talvenor::bench {

// A window that shows nothing and asks the search to stop after so many passes, so that
// what is timed is the search alone.
class NullWindow : public WindowOps {
public:
    explicit NullWindow(int passes) : passes_(passes) {}
    void centreOnScreen() override {}
    void show() override {}
    void showMemoryStatus() override {}
    void clearStop() override { stop_ = false; }
    bool stopRequested() const override { return stop_; }
    void showTestedCount(std::int32_t) override {}
    void showFoundCount(std::int32_t) override {}
    void setCaption(std::string_view) override {}
    void pumpEvents() override { stop_ = ++done_ >= passes_; }
    void showMessage(std::string_view, std::string_view) override {}
    void showError(std::string_view, std::string_view) override {}

private:
    int passes_;
    int done_ = 0;
    bool stop_ = false;
};

} // namespace talvenor::bench
