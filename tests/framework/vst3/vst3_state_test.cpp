#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "framework/vst3/vst3_fixture.h"
#include "params/param_map.h"

namespace vst3_fake {
namespace {

using framework::params::vst3_param_id;

class Vst3State : public Vst3Instance {
  protected:
    std::string save(std::size_t chunk = SIZE_MAX) {
        MemoryStream stream(std::string(), chunk);
        EXPECT_EQ(component->getState(&stream), sb::kResultOk);
        return stream.bytes();
    }
    sb::tresult load(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
        MemoryStream stream(bytes, chunk);
        return component->setState(&stream);
    }
    void change_everything() {
        params().gain.set_plain(1.5);
        params().octave.set_plain(-1);
        params().hold.set_plain(0);
        params().model.set_plain(0);
        params().secret.set_plain(0.75);
    }
};

TEST_F(Vst3State, SaveLoadSaveIsByteIdenticalWhateverTheTransferSize) {
    change_everything();
    const std::string saved = save();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.front(), '{') << "the JSON text alone, with no framing";
    EXPECT_EQ(saved.find("midi"), std::string::npos)
        << "controller parameters stay out of the state";

    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(save(chunk), saved);
        for (auto& entry : params().param_map()) entry.param->reset_to_default();
        ASSERT_EQ(load(saved, chunk), sb::kResultOk);
        EXPECT_FLOAT_EQ(params().gain.value(), 1.5f);
        EXPECT_EQ(params().octave.value(), -1);
        EXPECT_EQ(params().model.index(), 0);
        EXPECT_EQ(save(), saved);
    }
    // The editor hears that every value may have changed; the host, which made the load,
    // reads them back itself and is not called from inside its own call.
    EXPECT_GT(fake().editor_changes->load(), 0);
    EXPECT_TRUE(handler.restarts.empty());
}

TEST_F(Vst3State, StateStartsAndEndsAtTheStreamPosition) {
    change_everything();
    const std::string saved = save();
    // Hosts write other chunks before ours and read ours from where it starts to the end.
    MemoryStream out(std::string("HOSTDATA"));
    out.set_position(8);
    ASSERT_EQ(component->getState(&out), sb::kResultOk);
    EXPECT_EQ(out.bytes(), "HOSTDATA" + saved);

    for (auto& entry : params().param_map()) entry.param->reset_to_default();
    MemoryStream in(out.bytes(), 5);
    in.set_position(8);
    ASSERT_EQ(component->setState(&in), sb::kResultOk);
    EXPECT_EQ(save(), saved);
}

TEST_F(Vst3State, MalformedStateIsRefusedAndChangesNothing) {
    change_everything();
    const std::string before = save();
    const std::string truncated = before.substr(0, before.size() / 2);
    const std::string cases[] = {
        "",
        "garbage",
        truncated,
        before + "trailing",
        "[1,2,3]",
        "{\"version\":\"1.2.3\",\"params\":7,\"fields\":{}}",
        std::string("\0\0\0\0\0\0\0\x02{}", 10),  // a CLAP-framed record is not ours
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(load(bytes), sb::kResultFalse);
        MemoryStream again(bytes);
        EXPECT_EQ(controller->setComponentState(&again), sb::kResultFalse);
        EXPECT_EQ(save(), before);
    }
    EXPECT_TRUE(handler.restarts.empty());

    // A stream that fails halfway delivers a torn record: refused as well.
    MemoryStream failing(before, 16);
    failing.fail_reads_after(before.size() / 2);
    EXPECT_EQ(component->setState(&failing), sb::kResultFalse);
    EXPECT_EQ(save(), before);
    EXPECT_EQ(component->setState(nullptr), sb::kResultFalse);
    EXPECT_EQ(component->getState(nullptr), sb::kResultFalse);

    // A stream that stops taking bytes is a failed save, not a short one.
    MemoryStream full(std::string(), 4);
    full.refuse_writes_after(10);
    EXPECT_EQ(component->getState(&full), sb::kResultFalse);
}

TEST_F(Vst3State, ComponentStateKeepsTheControllerInStepAndControllerStateIsEmpty) {
    change_everything();
    const std::string saved = save();
    for (auto& entry : params().param_map()) entry.param->reset_to_default();
    MemoryStream stream(saved, 2);
    ASSERT_EQ(controller->setComponentState(&stream), sb::kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(vst3_param_id("octave")), 0.25);
    EXPECT_EQ(save(), saved);

    // The controller's own state holds nothing and reads nothing.
    MemoryStream controller_out;
    ASSERT_EQ(controller->getState(&controller_out), sb::kResultOk);
    EXPECT_TRUE(controller_out.bytes().empty());
    MemoryStream controller_in(std::string("anything"));
    EXPECT_EQ(controller->setState(&controller_in), sb::kResultOk);
    EXPECT_EQ(save(), saved);

    // Controller parameters never reach the state.
    auto* mapping = query<sv::IMidiMapping>(component, sv::IMidiMapping_iid);
    sv::ParamID sustain = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, sv::kCtrlSustainOnOff, sustain),
              sb::kResultTrue);
    mapping->release();
    ASSERT_EQ(controller->setParamNormalized(sustain, 1.0), sb::kResultOk);
    EXPECT_EQ(save(), saved);
}

TEST_F(Vst3State, ARestoreDuringProcessingLandsAfterTheRunningBlock) {
    change_everything();
    const std::string saved = save();
    for (auto& entry : params().param_map()) entry.param->reset_to_default();
    start();
    std::future<sb::tresult> restore;
    float gain_at_block_end = -1.0f;
    fake().inside_process = [&] {
        restore = std::async(std::launch::async, [&] { return load(saved); });
        // Give the restore every chance to land inside the block.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gain_at_block_end = params().gain.value();
    };
    ASSERT_EQ(process(16), sb::kResultOk);
    fake().inside_process = nullptr;
    ASSERT_EQ(restore.get(), sb::kResultOk);
    EXPECT_FLOAT_EQ(gain_at_block_end, 0.5f) << "the block saw the old value to its end";
    EXPECT_FLOAT_EQ(params().gain.value(), 1.5f);
}

TEST_F(Vst3State, ARestoreWaitsOnlyForTheBlockItArrivedInWhenTheHostProcessesBackToBack) {
    change_everything();
    const std::string saved = save();
    for (auto& entry : params().param_map()) entry.param->reset_to_default();
    start();
    // Each block runs until the test lets it end; the audio thread starts the next one at
    // once, as an offline bounce does.
    std::atomic<int> entered{0};
    std::atomic<int> may_end{0};
    fake().inside_process = [&] {
        const int call = ++entered;
        while (may_end < call) std::this_thread::yield();
    };
    std::thread audio([&] {
        for (int i = 0; i < 2; ++i) process(16);
    });
    while (entered < 1) std::this_thread::yield();

    std::atomic<bool> loaded{false};
    std::thread main([&] { loaded = load(saved) == sb::kResultOk; });
    // The first block ends only once the load has read its record and parked in the gate,
    // however slowly this machine runs the load.
    const auto parked_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (wrapper().process_gate().waiting_loads() == 0 &&
           std::chrono::steady_clock::now() < parked_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(wrapper().process_gate().waiting_loads(), 1);
    EXPECT_FALSE(loaded);  // parked while its block runs
    may_end = 1;
    while (entered < 2) std::this_thread::yield();
    // The next block is running, and the load does not wait for it too: waiting for it
    // would hold the load until the gate's own limit, longer than this deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (!loaded && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(loaded) << "the load waited for a block that started after it arrived";
    may_end = 2;
    audio.join();
    main.join();
    fake().inside_process = nullptr;
    EXPECT_TRUE(loaded);
    EXPECT_FLOAT_EQ(params().gain.value(), 1.5f);
}

}  // namespace
}  // namespace vst3_fake
