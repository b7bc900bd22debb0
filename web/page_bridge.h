// What the C++ side asks of the page (web/bridge.js). The page only queues
// keys and stop requests; the machine takes them inside its own waits, so no
// event handler ever calls into the program while it sleeps.
#pragma once

#include <stdint.h>

#include <string>

namespace web {

struct PageKey {
    std::string key;   // KeyboardEvent.key
    std::string code;  // KeyboardEvent.code
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A press of one of the page's controls of the clock and the colour table:
// "pause", "frame", "step", "slower", "faster", "table", "keys", or "seek"
// with the frame to go to.
struct PageControl {
    std::string name;
    double value = 0;
};

// Gives the browser back control until `ms` milliseconds have passed, or
// sooner when `wakeOnKey` and a key arrives, or when a stop is requested.
void PageSleep(double ms, bool wakeOnKey);
// Takes the oldest queued key; false when there is none.
bool PageTakeKey(PageKey& key);
// Takes the oldest queued control; false when there is none.
bool PageTakeControl(PageControl& control);
// The status line, the DAC (768 bytes) and the entries of the last upload
// (256 bytes, 0 or 1) of the frame shown, with what the pointer needs: the
// frame buffer's colour numbers in mode 13h (null in text modes). They are
// copied to where the page reads them when it paints (the status line cut
// at 511 bytes).
void PageShowWatch(const std::string& status, const uint8_t* dac, const uint8_t* marks, const uint8_t* frameBuffer,
                   uint32_t frame, bool paused, int speedLog2);
// True once when the page has asked the running program to stop.
bool PageTakeStopRequest();
// Shows an RGBA picture in the canvas (one putImageData), at the browser's
// next animation frame; `rgba` must stay as it is until the next
// PagePresent or PageShowNow.
void PagePresent(const uint8_t* rgba, int width, int height);
// Puts the picture still waiting for an animation frame on the canvas now.
void PageShowNow();
// The text screen's rows for the page's text copy; empty outside text modes.
void PageShowText(const std::string& rows);
// Milliseconds of the browser's monotonic clock.
double PageNowMs();

}  // namespace web
