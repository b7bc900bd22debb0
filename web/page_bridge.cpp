#include "web/page_bridge.h"

#include <emscripten.h>
#include <string.h>

#include <algorithm>

namespace {

// JavaScript, which the formatter does not know.
// clang-format off
EM_ASYNC_JS(void, JsSleep, (double ms, int wakeOnKey), { await Module.palwave.sleep(ms, wakeOnKey !== 0); });

// Copies the key into the two buffers; returns the modifier bits + 1, or 0.
EM_JS(int, JsTakeKey, (char* key, int keySize, char* code, int codeSize), {
    const k = Module.palwave.takeKey();
    if (!k) return 0;
    stringToUTF8(k.key, key, keySize);
    stringToUTF8(k.code, code, codeSize);
    return 1 + (k.shift ? 1 : 0) + (k.ctrl ? 2 : 0) + (k.alt ? 4 : 0);
});

// Copies the control's name into the buffer and its value into `value`;
// returns 1, or 0 when there is none.
EM_JS(int, JsTakeControl, (char* name, int nameSize, double* value), {
    const c = Module.palwave.takeControl();
    if (!c) return 0;
    stringToUTF8(c.name, name, nameSize);
    HEAPF64[value >> 3] = c.value || 0;
    return 1;
});

EM_JS(void, JsShowWatch, (const char* status, const uint8_t* dac, const uint8_t* marks, const uint8_t* frameBuffer,
                          int frame, int paused, int speedLog2), {
    Module.palwave.showWatch(status, dac, marks, frameBuffer, frame, paused !== 0, speedLog2);
});

EM_JS(int, JsTakeStopRequest, (), { return Module.palwave.takeStopRequest() ? 1 : 0; });

EM_JS(void, JsPresent, (const uint8_t* rgba, int width, int height), {
    Module.palwave.present(rgba, width, height);
});

EM_JS(void, JsShowNow, (), { Module.palwave.showNow(); });

EM_JS(void, JsShowText, (const char* rows), { Module.palwave.showText(UTF8ToString(rows)); });
// clang-format on

}  // namespace

namespace web {

void PageSleep(double ms, bool wakeOnKey) { JsSleep(ms, wakeOnKey ? 1 : 0); }

bool PageTakeKey(PageKey& key) {
    char name[32] = {};
    char code[32] = {};
    int result = JsTakeKey(name, sizeof name, code, sizeof code);
    if (result == 0) return false;
    int mods = result - 1;
    key.key = name;
    key.code = code;
    key.shift = (mods & 1) != 0;
    key.ctrl = (mods & 2) != 0;
    key.alt = (mods & 4) != 0;
    return true;
}

bool PageTakeControl(PageControl& control) {
    char name[32] = {};
    double value = 0;
    if (JsTakeControl(name, sizeof name, &value) == 0) return false;
    control.name = name;
    control.value = value;
    return true;
}

void PageShowWatch(const std::string& status, const uint8_t* dac, const uint8_t* marks, const uint8_t* frameBuffer,
                   uint32_t frame, bool paused, int speedLog2) {
    // The page reads the frame's status line, DAC and marks from here only
    // when it paints its panel, a few times a second, where the machine
    // names a frame at every retrace.
    static struct {
        uint8_t dac[768];
        uint8_t marks[256];
        char status[512];
    } shown;
    memcpy(shown.dac, dac, sizeof shown.dac);
    memcpy(shown.marks, marks, sizeof shown.marks);
    size_t length = std::min(status.size(), sizeof shown.status - 1);
    memcpy(shown.status, status.data(), length);
    shown.status[length] = '\0';
    JsShowWatch(shown.status, shown.dac, shown.marks, frameBuffer, static_cast<int>(frame), paused ? 1 : 0, speedLog2);
}

bool PageTakeStopRequest() { return JsTakeStopRequest() != 0; }

void PagePresent(const uint8_t* rgba, int width, int height) { JsPresent(rgba, width, height); }

void PageShowNow() { JsShowNow(); }

void PageShowText(const std::string& rows) { JsShowText(rows.c_str()); }

double PageNowMs() { return emscripten_get_now(); }

}  // namespace web
