/*
 * Checks how parameters of nested parts become one flat map for the host: ids, group paths,
 * lookup, hashed host ids, collision detection and the hooks that walk a map. Entries hold
 * pointers to parameters that live in the test, so one parameter may appear under several ids.
 */
#include "params/param_map.h"

#include <gtest/gtest.h>

#include "params/bool_param.h"
#include "params/float_param.h"

namespace framework::params {
namespace {

TEST(ParamMap, ArrayAndGroupNestingRules) {
    BoolParam byp("Bypass", false);
    const ParamMapEntry src{"src", &byp, ""};

    // An element of the slot array, then the matrix that nests the array.
    const ParamMapEntry in_slot = nested_array_entry(src, "Mod slot", 2);
    // Array numbers go to the end of the id, while a group prefix goes to its front, giving
    // mod_src_2 below.
    EXPECT_EQ(in_slot.id, "src_2");
    EXPECT_EQ(in_slot.group, "Mod slot 2");
    const ParamMapEntry in_matrix = nested_group_entry(in_slot, "mod", "Mod matrix");
    EXPECT_EQ(in_matrix.id, "mod_src_2");
    EXPECT_EQ(in_matrix.group, "Mod matrix/Mod slot 2");
    EXPECT_EQ(in_matrix.param, &byp);

    // A top-level entry of a nested part takes the bare group name.
    const ParamMapEntry fx = nested_group_entry(
        nested_group_entry({"on", &byp, ""}, "filter", "Filter"), "fx", "Effects");
    // The inner call runs first, so the prefixes read from the outermost part inwards.
    EXPECT_EQ(fx.id, "fx_filter_on");
    EXPECT_EQ(fx.group, "Effects/Filter");
    // An array element with an inner group keeps it below the element's group.
    EXPECT_EQ(nested_array_entry({"x", &byp, "Axis"}, "FX pad", 8).group, "FX pad 8/Axis");
}

TEST(ParamMap, AppendKeepsElementOrder) {
    BoolParam a("A", false);
    BoolParam b("B", false);
    const ParamMap pad{{"x", &a, ""}, {"y", &b, ""}};
    ParamMap out;
    for (std::size_t n = 1; n <= 2; ++n) append_array_element(out, pad, "FX pad", n);
    ParamMap fx;
    append_nested(fx, out, "fx", "Effects");
    ASSERT_EQ(fx.size(), 4u);
    const char* ids[] = {"fx_x_1", "fx_y_1", "fx_x_2", "fx_y_2"};
    for (std::size_t i = 0; i < fx.size(); ++i) EXPECT_EQ(fx[i].id, ids[i]);
    EXPECT_EQ(fx[3].group, "Effects/FX pad 2");
    // fx_y_1 and fx_y_2 share the parameter b, as both elements were built from the same pad.
    EXPECT_EQ(find_param(fx, "fx_y_1"), &b);
    EXPECT_EQ(find_param(fx, "fx_z_1"), nullptr);
}

TEST(ParamMap, HostIdsAreStableHashes) {
    EXPECT_EQ(clap_param_id(""), 0x811c9dc5u);
    EXPECT_EQ(clap_param_id("a"), 0xe40c292cu);
    EXPECT_EQ(clap_param_id("foobar"), 0xbf9cf968u);
    for (const char* id : {"gain", "fx_filter_cutoff", "mod_src_1", "foobar", "a"}) {
        // VST3 leaves the upper half of the 32-bit id space to the host, so the top bit is
        // cleared: 0xe40c292c for "a" becomes 0x640c292c.
        EXPECT_EQ(vst3_param_id(id) & 0x8000'0000u, 0u) << id;
        EXPECT_EQ(vst3_param_id(id), clap_param_id(id) & 0x7fff'ffffu) << id;
    }
}

TEST(ParamMap, FindsCollisions) {
    BoolParam p("P", false);
    EXPECT_EQ(find_id_collision({{"gain", &p, ""}, {"click", &p, ""}}), std::nullopt);
    // Ids must be unique across groups, so a different group doesn't help.
    EXPECT_NE(find_id_collision({{"gain", &p, ""}, {"gain", &p, "Other"}}), std::nullopt);
    EXPECT_NE(find_id_collision({{"gain", nullptr, ""}}), std::nullopt);
    // Two different texts with one 32-bit hash.
    ASSERT_EQ(clap_param_id("costarring"), clap_param_id("liquid"));
    const auto message = find_id_collision({{"costarring", &p, ""}, {"liquid", &p, ""}});
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("liquid"), std::string::npos);
}

TEST(ParamMap, SmootherHooksReachEveryFloat) {
    FloatParam a = FloatParam("A", 0.0f, FloatRange::linear(0.0f, 1.0f))
                       .with_smoother(Smoothing::linear(10.0f));
    BoolParam b("B", false);
    // The bool and the null entry have no smoother to reach, and the hooks must pass over them.
    const ParamMap map{{"a", &a, ""}, {"b", &b, ""}, {"none", nullptr, ""}};
    set_sample_rate(map, 1000.0f);
    EXPECT_EQ(a.smoothed.glide_steps(), 10);
    a.set_value(1.0f);
    // One of ten steps, so the glide is still under way when the reset has to end it at the
    // target.
    a.smoothed.next();
    reset_smoothers(map);
    EXPECT_FALSE(a.smoothed.is_smoothing());
    EXPECT_EQ(a.smoothed.current(), 1.0f);
}

}  // namespace
}  // namespace framework::params
