// The three uploads on the emulated PC: which entries, in which retrace,
// with interrupts held off.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "machine/machine.h"
#include "platform/dac_upload.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

class DacUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = testing_support::InstallFreshMachine();
        // A pattern that tells every byte apart, on the DAC's 6-bit scale.
        for (int i = 0; i < 321; ++i) palette_[i] = static_cast<uint8_t>((i * 7 + 3) % 64);
    }

    std::vector<pc::TraceEvent> DacWrites() const {
        std::vector<pc::TraceEvent> out;
        for (const pc::TraceEvent& e : machine_->GetTrace().Events())
            if (e.kind == pc::EventKind::Dac) out.push_back(e);
        return out;
    }

    // Closes the DAC run still open after the last data byte.
    void Flush() { machine_->FlushDacWrite(); }

    testing_support::FreshMachine machine_;
    uint8_t palette_[321];
};

// Records the interrupt flag when the clock passes a given time.
class FlagProbe : public pc::Listener {
public:
    explicit FlagProbe(int64_t at) : at_(at) {}
    int64_t NextTime() const override { return at_; }
    void Fire(pc::Machine& machine, int64_t) override {
        enabled = machine.InterruptsEnabled();
        fired = true;
        at_ = pc::kNever;
    }
    bool enabled = true;
    bool fired = false;

private:
    int64_t at_;
};

TEST_F(DacUploadTest, UploadAllWritesEveryEntryAtTheStartOfOneRetrace) {
    uint8_t before[768];
    memcpy(before, machine_->Dac(), 768);
    UploadAll(palette_);
    Flush();

    std::vector<pc::TraceEvent> writes = DacWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0);
    EXPECT_EQ(writes[0].count, 107);
    ASSERT_EQ(writes[0].rgb.size(), 321u);
    EXPECT_EQ(0, memcmp(writes[0].rgb.data(), palette_, 321));
    EXPECT_EQ(writes[0].frame, 1u);
    EXPECT_EQ(writes[0].time, pc::RetraceStartTime(1));

    EXPECT_EQ(0, memcmp(machine_->Dac(), palette_, 321));
    EXPECT_EQ(0, memcmp(machine_->Dac() + 321, before + 321, 768 - 321)) << "entries 107 to 255 touched";
    EXPECT_TRUE(machine_->InterruptsEnabled());
}

TEST_F(DacUploadTest, ARetraceAlreadyUnderWayIsLetPass) {
    // Bring the clock to the first moment of a retrace, as a program that
    // has just waited for one would.
    while (!(PortIn(0x3DA) & 0x08)) {}
    ASSERT_EQ(machine_->Now(), pc::RetraceStartTime(1));

    UploadRowRamp(palette_);
    Flush();
    std::vector<pc::TraceEvent> writes = DacWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].frame, 2u);
    EXPECT_EQ(writes[0].time, pc::RetraceStartTime(2));
}

TEST_F(DacUploadTest, SplitWritesTwoHalvesInConsecutiveRetracesAndEndsLikeUploadAll) {
    UploadAll(palette_);
    uint8_t afterAll[768];
    memcpy(afterAll, machine_->Dac(), 768);

    // Start from a different DAC so that the split has to write everything.
    uint8_t other[321];
    for (int i = 0; i < 321; ++i) other[i] = static_cast<uint8_t>(63 - palette_[i]);
    UploadAll(other);
    UploadSplit(palette_);
    Flush();

    std::vector<pc::TraceEvent> writes = DacWrites();
    ASSERT_EQ(writes.size(), 4u);
    const pc::TraceEvent& low = writes[2];
    const pc::TraceEvent& high = writes[3];
    EXPECT_EQ(low.first, 0);
    EXPECT_EQ(low.rgb.size(), 171u);
    EXPECT_EQ(high.first, 57);
    EXPECT_EQ(high.rgb.size(), 150u);
    // The second half continues with the byte after the first half's last.
    EXPECT_EQ(0, memcmp(low.rgb.data(), palette_, 171));
    EXPECT_EQ(0, memcmp(high.rgb.data(), palette_ + 171, 150));
    EXPECT_EQ(high.frame, low.frame + 1);
    EXPECT_EQ(low.time, pc::RetraceStartTime(low.frame));
    EXPECT_EQ(high.time, pc::RetraceStartTime(high.frame));

    EXPECT_EQ(0, memcmp(machine_->Dac(), afterAll, 768));
}

TEST_F(DacUploadTest, RowRampUploadLeavesTheRestOfTheDacAlone) {
    UploadAll(palette_);
    uint8_t before[768];
    memcpy(before, machine_->Dac(), 768);
    uint8_t other[321];
    for (int i = 0; i < 321; ++i) other[i] = static_cast<uint8_t>(63 - palette_[i]);

    UploadRowRamp(other);
    Flush();
    std::vector<pc::TraceEvent> writes = DacWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].first, 0);
    EXPECT_EQ(writes[1].count, 57);
    EXPECT_EQ(0, memcmp(machine_->Dac(), other, 171));
    EXPECT_EQ(0, memcmp(machine_->Dac() + 171, before + 171, 768 - 171));
}

TEST_F(DacUploadTest, InterruptsAreHeldOffWhileWaitingForTheRetrace) {
    // Half a frame into the wait for the first retrace.
    FlagProbe probe(pc::RetraceStartTime(1) / 2);
    machine_->AddListener(&probe);
    UploadAll(palette_);
    machine_->RemoveListener(&probe);

    ASSERT_TRUE(probe.fired);
    EXPECT_FALSE(probe.enabled);
    EXPECT_TRUE(machine_->InterruptsEnabled());
}

TEST_F(DacUploadTest, WriteDacReturnsThePositionAfterItsLastByte) {
    const uint8_t entry200Red = machine_->Dac()[600];
    ASSERT_NE(entry200Red, palette_[0]);
    EXPECT_EQ(WriteDac(0, palette_, 171), palette_ + 171);
    EXPECT_EQ(WriteDac(57, palette_ + 171, 150), palette_ + 321);
    EXPECT_EQ(WriteDac(200, palette_, 1), palette_ + 1);
    Flush();
    std::vector<pc::TraceEvent> writes = DacWrites();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].first, 200);
    EXPECT_EQ(writes[2].rgb, std::vector<uint8_t>{palette_[0]});
    // A red alone waits in the DAC's holding register for its blue.
    EXPECT_EQ(machine_->Dac()[600], entry200Red);
}

}  // namespace
