#pragma once
// What the bar tests share: a parent window that records the messages it
// handles (with or without a sizing frame), a log of the messages a
// control handles, pictures made in memory and a window that answers
// command-enable requests.

#include "ControlsFixture.h"

#include "tyx/CountedRef.h"
#include "tyx/Dib.h"

#include <map>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace tyx::testing {

// Every message the window handled, in order, with its parameters.
struct LoggedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int iBitmap;  // of the first TBBUTTON of TB_ADDBUTTONSW and TB_INSERTBUTTONW, else -1
};

class MessageLog : public MessageListener {
public:
    explicit MessageLog(std::vector<LoggedMessage>& log) : log_(log) {}
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        int image = -1;
        if ((message == TB_ADDBUTTONSW || message == TB_INSERTBUTTONW) && lParam)
            image = reinterpret_cast<const TBBUTTON*>(lParam)->iBitmap;
        log_.push_back({message, wParam, lParam, image});
    }

private:
    std::vector<LoggedMessage>& log_;
};

// The logged messages of one kind.
inline std::vector<LoggedMessage> only(const std::vector<LoggedMessage>& log, UINT message) {
    std::vector<LoggedMessage> kept;
    for (const LoggedMessage& logged : log)
        if (logged.message == message)
            kept.push_back(logged);
    return kept;
}

// A child of the host that logs what it handles; sizable with WS_THICKFRAME.
class LoggingParent : public Window {
public:
    LoggingParent(Window* host, DWORD extraStyle, int width = 400, int height = 120)
        : Window(host, "parent", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | extraStyle, 0, 0, 0, width, height) {
        EXPECT_TRUE(Create());
        SetListener(new MessageLog(log));
    }
    std::vector<LoggedMessage> log;
};

// A width x height picture of one colour (0x00RRGGBB pixels) at the depth:
// 8 bits with a colour table whose entry 0 is the colour, 24 or 32 bits
// (alpha from the top byte).
inline CountedRef<Dib> picture(int width, int height, int bitsPerPixel, uint32_t colour) {
    CountedRef<Dib> dib = Dib::Create(width, height, bitsPerPixel, true);
    if (bitsPerPixel == 8) {
        RGBQUAD* table = dib->GetColorTable();
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        table[0] = RGBQUAD{BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16), 0};
        auto* bits = static_cast<BYTE*>(dib->GetBits());
        std::fill(bits, bits + dib->GetBytesPerRow() * uint64_t(height), BYTE(0));
    } else {
        dib->Fill(RGB((colour >> 16) & 255, (colour >> 8) & 255, colour & 255) | (colour & 0xFF000000));
    }
    return dib;
}

// Answers every command-enable request through one binding: enabled or
// not as its entry for the id says; an id without an entry stays undecided.
// Counts the requests per id.
class CommandStates : public Window {
    TYX_DISPATCH_CLASS(CommandStates)
public:
    explicit CommandStates(Window* parent);
    void Decide(CommandEnabler* enabler);

    std::map<UINT, bool> enabled;
    std::map<UINT, int> asked;
};

} // namespace tyx::testing
