#pragma once
// Replaces tyx220's message-box function for one scope: every box is
// recorded and answered with a chosen button, so no test waits for a click.
// For test executables that link tyx220. One recorder at a time.

#include "tyx/MessageBox.h"

#include <mutex>
#include <string>
#include <vector>

namespace helioscribe::testing {

class TyxMessageBoxRecorder {
public:
    struct Box {
        HWND owner;
        std::wstring text;
        std::wstring caption;
        UINT type;
    };

    explicit TyxMessageBoxRecorder(int answer = IDOK) : answer_(answer) {
        current() = this;
        previous_ = tyx::setMessageBoxFunction(&record);
    }
    ~TyxMessageBoxRecorder() {
        tyx::setMessageBoxFunction(previous_);
        current() = nullptr;
    }
    TyxMessageBoxRecorder(const TyxMessageBoxRecorder&) = delete;
    TyxMessageBoxRecorder& operator=(const TyxMessageBoxRecorder&) = delete;

    std::vector<Box> Boxes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }

private:
    static TyxMessageBoxRecorder*& current() {
        static TyxMessageBoxRecorder* recorder = nullptr;
        return recorder;
    }
    static int record(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
        TyxMessageBoxRecorder* self = current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->boxes_.push_back({owner, text ? text : L"", caption ? caption : L"", type});
        return self->answer_;
    }

    int answer_;
    tyx::MessageBoxFunction previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};

} // namespace helioscribe::testing
