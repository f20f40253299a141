/*
 * Queues questions about torn saves and puts them to the user one box at a time. A question goes
 * from Ask into waiting_, from there through ShowNext into asked_, and its answer comes back to
 * Answered, which settles it, opens its files and calls ShowNext again. A filled asked_ holds back
 * the rest of the queue. Two kinds of question share this path: one owns its torn save, the other
 * works through a load action.
 */
#include "app/TornQuestions.h"

#include "app/AppFrame.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Paths.h"
#include "hssdk/TornSaveText.h"
#include "helioscribe/system/ScratchFile.h"
#include "hssdk/ImageActions.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {

// A torn save that the start found from its note: held here until settled.
class StartQuestion : public TornQuestion {
public:
    // The target is read from torn_, as the parameter has already been moved from.
    explicit StartQuestion(helioscribe::system::TornSave&& torn) : torn_(std::move(torn)) { target = torn_.target(); }

    void Examine() override { torn_.examine(); }
    std::string Text() override { return hssdk::tornSaveWarning(torn_.facts()); }
    hssdk::TornFileState State() override { return torn_.fileState(); }
    std::string Settle(hssdk::TornSaveAnswer answer) override {
        return hssdk::tornSaveSettled(torn_.facts(), torn_.settle(answer));
    }

private:
    helioscribe::system::TornSave torn_;
};

// A torn save that a load of its file found, which stopped before reading
// it: the load action holds the save until settled, as it found it.
class LoadQuestion : public TornQuestion {
public:
    LoadQuestion(void* action, int loadContext) : action_(hssdk::imageLoadActionServices->addRef(action)) {
        const char* path = hssdk::imageLoadActionServices->getFileName(action_);
        target = path ? path : "";
        // Of the load's context only the LoadNew bit is kept; LoadTorn is added by Answered if the
        // answer calls for it.
        opens = {{target, loadContext & AppFrame::LoadNew}};
    }
    ~LoadQuestion() override { hssdk::imageLoadActionServices->release(action_); }
    LoadQuestion(const LoadQuestion&) = delete;
    LoadQuestion& operator=(const LoadQuestion&) = delete;

    void Examine() override { hssdk::imageLoadActionServices->examineTorn(action_); }
    std::string Text() override {
        const char* text = hssdk::imageLoadActionServices->getText(action_);
        return text ? text : "";
    }
    hssdk::TornFileState State() override { return hssdk::imageLoadActionServices->tornFileState(action_); }
    std::string Settle(hssdk::TornSaveAnswer answer) override {
        const char* failure = hssdk::imageLoadActionServices->settle(action_, answer);
        // Null turns into the empty string, which Answered takes as carried out.
        return failure ? failure : "";
    }

private:
    void* action_;
};

std::string caption() { return programText(IDR_MAINFRAME); }

} // namespace

TornQuestions::~TornQuestions() = default;

std::unique_ptr<TornQuestion> TornQuestions::FromStart(helioscribe::system::TornSave&& torn) {
    return std::make_unique<StartQuestion>(std::move(torn));
}

std::unique_ptr<TornQuestion> TornQuestions::FromLoad(void* loadAction, int context) {
    return std::make_unique<LoadQuestion>(loadAction, context);
}

void TornQuestions::Ask(std::unique_ptr<TornQuestion> question) {
    if (!question) return;
    waiting_.push_back(std::move(question));
    if (!asked_) ShowNext();
}

bool TornQuestions::Defer(const std::string& path, int context) {
    const auto about = [&path](const std::unique_ptr<TornQuestion>& question) {
        return question && helioscribe::system::isSameFile(path, question->target);
    };
    TornQuestion* question = about(asked_) ? asked_.get() : nullptr;
    if (!question) {
        const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), about);
        if (waiting == waiting_.end()) return false;
        question = waiting->get();
    }
    question->opens.push_back({path, context});
    return true;
}

void TornQuestions::Warn(const char* text, void (*answered)(void* data, hssdk::TornSaveAnswer answer), void* data) {
    AppFrame::PostError(caption().c_str(), text, answered, data, MB_OK | MB_ICONWARNING);
}

// The box of the question next in turn, as its file is now: Yes and No
// where the old copy can be put back, else OK alone.
void TornQuestions::ShowNext() {
    while (!asked_ && !waiting_.empty()) {
        // In place before PostError, since the answer can arrive inside that call and Answered
        // takes the question from here.
        asked_ = std::move(waiting_.front());
        waiting_.pop_front();
        asked_->Examine();
        // Kept for Answered, which needs the state the user was told of, not the one after
        // settling.
        askedState_ = asked_->State();
        std::string text = asked_->Text();
        const bool offersPutBack = askedState_ == hssdk::TornFileState::torn;
        if (offersPutBack) text += "\n\n" + programText(IDS_TORN_SAVE_PUT_BACK);
        // Answered at once where no box can come up (no main window): the
        // save stays to be told, and the next question is asked.
        AppFrame::PostError(
            caption().c_str(), text.c_str(),
            [](void* data, hssdk::TornSaveAnswer answer) { static_cast<TornQuestions*>(data)->Answered(answer); },
            this, (offersPutBack ? MB_YESNO : MB_OK) | MB_ICONWARNING);
    }
}

void TornQuestions::Answered(hssdk::TornSaveAnswer answer) {
    // Taken out first: asked_ is then empty, so ShowNext can go on, and Defer cannot add to opens
    // while the loop below walks it.
    const std::unique_ptr<TornQuestion> question = std::move(asked_);
    // An unanswered box settles nothing and drops its question together with the files waiting on
    // it.
    if (question && answer != hssdk::TornSaveAnswer::unanswered) {
        const std::string failure = question->Settle(answer);
        bool open = failure.empty();
        bool torn = false;
        if (open) {
            // Keeping a file found torn or uncertain opens it with LoadTorn; one found
            // writtenSince, or an old copy put back, opens without it.
            torn = answer == hssdk::TornSaveAnswer::keep && askedState_ != hssdk::TornFileState::writtenSince;
        } else {
            AppFrame::PostError(caption().c_str(), failure.c_str(), nullptr, nullptr, MB_ICONWARNING);
            // After a failed settling the files open only if the file turns out to be written
            // whole since; otherwise they stay closed.
            open = question->State() == hssdk::TornFileState::writtenSince;
        }
        if (open)
            for (const TornQuestion::Open& file : question->opens)
                frame_.OpenAfterAnswer(file.path, file.context | (torn ? AppFrame::LoadTorn : 0));
    }
    ShowNext();
}
