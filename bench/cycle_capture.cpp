#include "bench/cycle_capture.h"

#include <map>
#include <memory>

#include "host/launcher/session.h"
#include "host/record/recorder.h"

namespace bench {

namespace {

class CycleCapture : public pc::Listener {
public:
    explicit CycleCapture(int perSecond) : perSecond_(perSecond) {}
    int64_t NextTime() const override { return next_; }
    void Fire(pc::Machine& m, int64_t time) override {
        if (start_ < 0) {
            next_ += pc::kTicksPerFrame;
            if (!m.InMode13() || !host::ShowsColour(m.FrameBuffer(), m.Dac())) return;
            start_ = time;
        }
        if (time - start_ >= kCycleTicks) throw pc::RunStopped{pc::RunStopped::Limit};
        samples.push_back(CycleSample{std::vector<uint8_t>(m.FrameBuffer(), m.FrameBuffer() + pc::kScreenPixels),
                                      std::vector<uint8_t>(m.Dac(), m.Dac() + pc::kDacBytes), time - start_});
        ++count_;
        next_ = start_ + (perSecond_ > 0 ? count_ * pc::kTicksPerSecond / perSecond_ : count_ * pc::kTicksPerFrame);
    }
    std::vector<CycleSample> samples;

private:
    int perSecond_;
    int64_t next_ = pc::kRetraceEnd;
    int64_t start_ = -1;
    int64_t count_ = 0;
};

}  // namespace

const std::vector<CycleSample>& CapturedCycle(int perSecond) {
    static std::map<int, std::unique_ptr<CycleCapture>> captures;
    std::unique_ptr<CycleCapture>& capture = captures[perSecond];
    if (!capture) {
        capture = std::make_unique<CycleCapture>(perSecond);
        pc::MachineConfig config;
        config.commandTail = " D30 L1";
        host::Session session(config);
        std::string error;
        session.Open(error);  // no outputs: it cannot fail
        session.AddListener(capture.get());
        session.Run(host::LeaveVideoAfterStop());
        session.Finish(0);
    }
    return capture->samples;
}

}  // namespace bench
