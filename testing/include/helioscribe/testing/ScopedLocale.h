#pragma once
// The C run time's locale switched to a named one ("German", "French") for
// one scope and set back to the one before at every way out of it: the
// scope's end, an early return, a failed ASSERT, an exception. The run
// time's locale is the process's, so a test that forgot it would leave
// every test after it under the wrong decimal point.
//
// A program test switches the locale where the program reads it: on its
// GUI thread, through a runner that takes each step there, and tells the
// program the new decimal point through a publisher (the system property
// "locale.decimal_point"), the one before it at the end. A step the runner
// could not take (the program's window gone) is taken on the caller's
// thread, so the locale is set back all the same. Header only; one thread
// owns an object.

#include <clocale>
#include <functional>
#include <string>

namespace helioscribe::testing {

class ScopedLocale {
public:
    // Takes a step of the switch on the thread where the locale is read.
    using Runner = std::function<void(const std::function<void()>& step)>;
    // Tells the program a decimal point; whether it was taken.
    using Publisher = std::function<bool(char decimalPoint)>;

    explicit ScopedLocale(const char* name, Runner run = {}, Publisher publish = {})
        : run_(std::move(run)), publish_(std::move(publish)) {
        take([&] {
            previous_ = std::setlocale(LC_ALL, nullptr);
            previousPoint_ = *std::localeconv()->decimal_point;
            switched_ = std::setlocale(LC_ALL, name) != nullptr;
            point_ = *std::localeconv()->decimal_point;
            thousands_ = *std::localeconv()->thousands_sep;
            if (switched_ && publish_) switched_ = publish_(point_);
        });
    }
    ~ScopedLocale() { restore(); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // The locale before, and its decimal point published, now rather than
    // at the scope's end; once.
    void restore() {
        if (restored_) return;
        restored_ = true;
        take([&] {
            std::setlocale(LC_ALL, previous_.c_str());
            if (publish_) publish_(previousPoint_);
        });
    }

    // Whether the named locale is in force (and its point published).
    explicit operator bool() const { return switched_ && !restored_; }
    // The named locale's decimal point and the character it groups
    // thousands with (0 for none).
    char decimalPoint() const { return point_; }
    char thousandsSeparator() const { return thousands_; }

private:
    template <typename Step>
    void take(Step step) {
        bool taken = false;
        const std::function<void()> once = [&] {
            if (taken) return;
            taken = true;
            step();
        };
        if (run_) run_(once);
        once();
    }

    Runner run_;
    Publisher publish_;
    std::string previous_;
    char previousPoint_ = '.';
    char point_ = '.';
    char thousands_ = '\0';
    bool switched_ = false;
    bool restored_ = false;
};

} // namespace helioscribe::testing
