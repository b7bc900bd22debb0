// What the program did to the machine: one event per BIOS or DOS call, DAC
// data run, text write, key read, delay, bell and exit. Kept in memory for
// tests, and handed to an observer (the launcher writes them as JSON Lines
// for people and tools).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace pc {

enum class EventKind { Int10, Int21, Dac, Text, Key, Delay, Bell, Exit };

struct TraceEvent {
    EventKind kind = EventKind::Int10;
    int64_t time = 0;  // ticks
    uint32_t frame = 0;
    // Int10 / Int21: the input registers that the call uses.
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool hasBx = false, hasCx = false, hasDx = false;
    // Dac: first entry, entries touched, the data bytes.
    int first = 0;
    int count = 0;
    std::vector<uint8_t> rgb;
    // On a bus that takes time: when each data byte was written, in ticks.
    std::vector<int64_t> writeTimes;
    // Text: the string and whether a line end followed.
    std::string text;
    bool line = false;
    // Key: the byte returned; Delay: milliseconds; Exit: the code.
    int value = 0;
};

std::string FormatEvent(const TraceEvent& event);

// A JSON string literal; bytes outside printable ASCII as \u00XX.
std::string JsonString(const std::string& s);

class Trace {
public:
    // Keep every event in memory (tests). What sees the events as they
    // happen, without keeping them, is a Machine's observer.
    void Record(bool on) { recording_ = on; }
    bool Recording() const { return recording_; }
    void Add(const TraceEvent& event);
    const std::vector<TraceEvent>& Events() const { return events_; }

private:
    bool recording_ = false;
    std::vector<TraceEvent> events_;
};

}  // namespace pc
