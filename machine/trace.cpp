#include "machine/trace.h"

#include <stdio.h>

#include "machine/machine.h"

namespace pc {

namespace {

std::string Hex4(uint16_t v) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

}  // namespace

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

const char* KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Int10: return "int10";
        case EventKind::Int21: return "int21";
        case EventKind::Dac: return "dac";
        case EventKind::Text: return "text";
        case EventKind::Key: return "key";
        case EventKind::Delay: return "delay";
        case EventKind::Bell: return "bell";
        case EventKind::Exit: return "exit";
    }
    return "?";
}

}  // namespace

std::string FormatEvent(const TraceEvent& e) {
    std::string out = "{\"t\":" + std::to_string(TicksToMicroseconds(e.time)) +
                      ",\"frame\":" + std::to_string(e.frame) + ",\"ev\":\"" + KindName(e.kind) + "\"";
    switch (e.kind) {
        case EventKind::Int10:
        case EventKind::Int21:
            out += ",\"ax\":\"" + Hex4(e.ax) + "\"";
            if (e.hasBx) out += ",\"bx\":\"" + Hex4(e.bx) + "\"";
            if (e.hasCx) out += ",\"cx\":\"" + Hex4(e.cx) + "\"";
            if (e.hasDx) out += ",\"dx\":\"" + Hex4(e.dx) + "\"";
            break;
        case EventKind::Dac: {
            out += ",\"first\":" + std::to_string(e.first) + ",\"count\":" + std::to_string(e.count) + ",\"rgb\":\"";
            static const char digits[] = "0123456789ABCDEF";
            for (uint8_t b : e.rgb) {
                out += digits[b >> 4];
                out += digits[b & 15];
            }
            out += "\"";
            if (!e.writeTimes.empty()) {
                // Microseconds to the nanosecond: a byte takes about one on
                // a fast machine.
                out += ",\"times\":[";
                for (size_t i = 0; i < e.writeTimes.size(); ++i) {
                    int64_t ns = e.writeTimes[i] * 1000000 / kTicksPerMs;
                    char buf[32];
                    snprintf(buf, sizeof buf, "%s%lld.%03lld", i ? "," : "", static_cast<long long>(ns / 1000),
                             static_cast<long long>(ns % 1000));
                    out += buf;
                }
                out += "]";
            }
            break;
        }
        case EventKind::Text: out += ",\"s\":" + JsonString(e.text) + ",\"line\":" + (e.line ? "true" : "false"); break;
        case EventKind::Key: out += ",\"char\":" + std::to_string(e.value); break;
        case EventKind::Delay: out += ",\"ms\":" + std::to_string(e.value); break;
        case EventKind::Bell: break;
        case EventKind::Exit: out += ",\"code\":" + std::to_string(e.value); break;
    }
    return out + "}";
}

void Trace::Add(const TraceEvent& event) {
    if (recording_) events_.push_back(event);
}

}  // namespace pc
