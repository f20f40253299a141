#pragma once
// The warnings of torn saves (saves that ended while they wrote into their
// files) as the editor asks them, and what opens once each is answered.
//
// The questions come from the start (the saves found from their notes,
// the latest first) and from loads that found a torn save of their file
// instead of reading it. They are asked one at a time, each looked at anew
// when its box comes up: an earlier answer may have put back or kept what a
// later one tells of. Only the box's own buttons answer (Yes puts the old
// copy back, No or OK keep the file as it is); any other end of a box
// leaves its save to be told by the next start or open. Once answered, the
// files waiting on a question open as they then are: after Yes with the
// old picture, after No with the torn one counted as unsaved, after a Yes
// that found the file written whole since, as it is.
//
// A file whose question is being asked is not read meanwhile: an open of it
// waits for the answer (Defer) and then opens as above.
//
// Ownership: the main frame owns the one object; GUI thread only.

#include "hssdk/TornSave.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class AppFrame;
namespace helioscribe::system {
class TornSave;
}

// A torn save's warning as the editor asks it: its text and what its file
// is, how an answer settles it, and what opens once it is answered.
struct TornQuestion {
    virtual ~TornQuestion() = default;
    // Looks at the file anew; then the warning and the file's state as found.
    virtual void Examine() = 0;
    virtual std::string Text() = 0;
    virtual hssdk::TornFileState State() = 0;
    // Settles the save with the answer: empty when that was carried out,
    // else what happened instead, for the user.
    virtual std::string Settle(hssdk::TornSaveAnswer answer) = 0;

    // A file to open once answered (a name of target), with its load
    // context (AppFrame::LoadNew).
    struct Open {
        std::string path;
        int context = 0;
    };

    std::string target;       // the torn file
    std::vector<Open> opens;  // what opens once answered
};

class TornQuestions {
public:
    explicit TornQuestions(AppFrame& frame) : frame_(frame) {}
    ~TornQuestions();
    TornQuestions(const TornQuestions&) = delete;
    TornQuestions& operator=(const TornQuestions&) = delete;

    // A torn save that the start found from its note, held until settled.
    static std::unique_ptr<TornQuestion> FromStart(helioscribe::system::TornSave&& torn);
    // The torn save a load of its file found (the load action, referenced
    // until settled); the file opens after the answer with the load's context.
    static std::unique_ptr<TornQuestion> FromLoad(void* loadAction, int context);

    // Asks the question once those before it are answered.
    void Ask(std::unique_ptr<TornQuestion> question);
    // The file (any of its names) is asked about now or soon: it opens with
    // the context once that question is answered. False where none is.
    bool Defer(const std::string& path, int context);

    // A warning of torn saves that asks nothing (those a save found, as the
    // save left their files): OK alone, answered(data, keep) for it.
    static void Warn(const char* text, void (*answered)(void* data, hssdk::TornSaveAnswer answer), void* data);

private:
    void ShowNext();
    void Answered(hssdk::TornSaveAnswer answer);

    AppFrame& frame_;
    std::deque<std::unique_ptr<TornQuestion>> waiting_;
    std::unique_ptr<TornQuestion> asked_;  // the question whose box is up
    hssdk::TornFileState askedState_ = hssdk::TornFileState::uncertain;
};
