// Creates a fake plug-in instance through the factory, as a host would, and tears it down.
#pragma once

#include <gtest/gtest.h>

#include "clap/wrapper.h"
#include "framework/clap/clap_driver.h"
#include "framework/clap/fake_plugin.h"

namespace fake {

using FakeEntry = framework::clap::Entry<FakePlugin>;

// Drives one plug-in per test through the CLAP function table, so tests see what a host sees,
// while fake() and params() reach behind it to the wrapped object. SetUp stops after init, which
// lets tests use parameters and state without activation. Tests that expect blocks to run call
// start() first, which activates and then starts processing.
class ClapInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin =
            FakeEntry::FACTORY.create_plugin(&FakeEntry::FACTORY, host.host(), "org.example.fake");
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp fails, so plugin can still be null here.
        if (plugin != nullptr) plugin->destroy(plugin);
    }
    void start(double rate = 48000.0) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, 4096));
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    FakePlugin& fake() {
        return static_cast<framework::clap::Wrapper<FakePlugin>*>(
                   framework::clap::Instance::from(plugin))
            ->plugin();
    }
    FakeParams& params() { return *fake().params_; }
    template <class T>
    const T* ext(const char* id) {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    TestHost host;
    const clap_plugin_t* plugin = nullptr;
};

}  // namespace fake
