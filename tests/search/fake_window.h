/*
 * Stands in for the search's window in memory: each call overwrites the last shown text or bumps a
 * counter, and is also logged by name while recordCalls is on. Control returns to the test through
 * two hooks, onPump inside pumpEvents and onMessage inside showMessage, which may change any
 * public field, stopFlag above all.
 */
#pragma once

#include "search/window_ops.h"

#include <functional>
#include <string>
#include <vector>

namespace talvenor::testing {

// Records what the search asks of its window; onPump acts between passes.
class FakeWindow : public WindowOps {
public:
    std::function<void(FakeWindow&)> onPump;
    std::function<void(FakeWindow&)> onMessage;
    bool recordCalls = false;
    std::vector<std::string> calls;

    bool stopFlag = true; // the search must clear it itself
    int passes = 0;
    std::string tested, found, caption;
    int messages = 0, errors = 0;
    std::string messageTitle, messageText, errorText;

    void centreOnScreen() override { record("centreOnScreen"); }
    void show() override { record("show"); }
    void showMemoryStatus() override { record("showMemoryStatus"); }
    void clearStop() override {
        record("clearStop");
        stopFlag = false;
    }
    bool stopRequested() const override {
        // The override must be const, yet logging appends to calls; the cast is valid as long as
        // the object itself was not declared const.
        const_cast<FakeWindow*>(this)->record("stopRequested");
        return stopFlag;
    }
    void showTestedCount(std::int32_t count) override {
        tested = std::to_string(count);
        record("showTestedCount " + tested);
    }
    void showFoundCount(std::int32_t count) override {
        found = std::to_string(count);
        record("showFoundCount " + found);
    }
    void setCaption(std::string_view text) override {
        caption = text;
        record("setCaption " + caption);
    }
    void pumpEvents() override {
        record("pumpEvents");
        // Counted before the hook runs, so onPump sees 1 during the first pass.
        ++passes;
        if (onPump) {
            onPump(*this);
        }
    }
    void showMessage(std::string_view title, std::string_view text) override {
        record("showMessage");
        ++messages;
        messageTitle = title;
        messageText = text;
        if (onMessage) {
            onMessage(*this);
        }
    }
    void showError(std::string_view title, std::string_view text) override {
        record("showError");
        ++errors;
        // Shares messageTitle with showMessage, so the later of the two calls wins; onMessage does
        // not run for errors.
        messageTitle = title;
        errorText = text;
    }

    // Stop once this many passes have run.
    static std::function<void(FakeWindow&)> stopAfter(int passes) {
        // With passes = 3, the third pumpEvents sets stopFlag; 0 acts like 1, since the hook first
        // runs at pass 1.
        return [passes](FakeWindow& w) {
            if (w.passes >= passes) {
                w.stopFlag = true;
            }
        };
    }

private:
    void record(std::string call) {
        if (recordCalls) {
            calls.push_back(std::move(call));
        }
    }
};

} // namespace talvenor::testing
