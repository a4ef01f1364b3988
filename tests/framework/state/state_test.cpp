#include "state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/state/state_fixture.h"

namespace framework {
namespace {

using params::FloatParam;
using params::FloatRange;
using state_test::TinyParams;

const char* const FRESH_STATE =
    R"({"version":"0.1.0","params":{"amt_1":{"f32":0.5},"gain":{"f32":1},"model":{"string":"continental"},)"
    R"("octave":{"i32":0},"vib_on":{"bool":false},"wide":{"f32":0}},"fields":{}})";

TEST(SaveState, WritesTheExactRecord) {
    TinyParams p;
    EXPECT_EQ(save_state(p, "0.1.0"), FRESH_STATE);

    p.set_away_from_defaults();
    EXPECT_EQ(
        save_state(p, "0.1.0"),
        R"({"version":"0.1.0","params":{"amt_1":{"f32":-0.25},"gain":{"f32":0.5},"model":{"string":"compact"},)"
        R"("octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":12.5}},"fields":{}})");
}

TEST(SaveState, NonFiniteFloatsAreNullAndTextsAreEscaped) {
    TinyParams p;
    p.wide.set_value(std::numeric_limits<float>::max());
    // A float range that reaches infinity is the only way to hold a non-finite value.
    FloatParam unbounded("Unbounded", 0.0f,
                         FloatRange::linear(0.0f, std::numeric_limits<float>::infinity()));
    unbounded.set_value(std::numeric_limits<float>::infinity());
    struct WithUnbounded : TinyParams {
        FloatParam* extra = nullptr;
        params::ParamMap param_map() override {
            auto map = TinyParams::param_map();
            map.push_back({"zz", extra, ""});
            return map;
        }
    } q;
    q.extra = &unbounded;
    q.fields_to_save = {{"b\"q", "line\nbreak\x01"}, {"a", "caf\xC3\xA9 \xFF"}};
    const std::string saved = save_state(q, "0.1.0");
    EXPECT_NE(saved.find(R"("zz":{"f32":null})"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("fields":{"a":"café �","b\"q":"line\nbreak\u0001"}})"),
              std::string::npos)
        << saved;
    EXPECT_NE(save_state(p, "0.1.0").find(R"("wide":{"f32":3.4028235e+38})"), std::string::npos);
}

TEST(LoadState, RoundTripIsByteIdentical) {
    TinyParams a;
    a.set_away_from_defaults();
    a.fields_to_save = {{"note", "kept"}};
    const std::string first = save_state(a, "0.1.0");
    EXPECT_EQ(save_state(a, "0.1.0"), first);

    TinyParams b;
    ASSERT_TRUE(load_state(b, first));
    EXPECT_EQ(b.restored_fields, a.fields_to_save);
    b.fields_to_save = b.restored_fields;
    EXPECT_EQ(save_state(b, "0.1.0"), first);
}

TEST(LoadState, FloatsComeBackBitForBit) {
    std::mt19937 random(1234);
    std::vector<float> values{0.1f,        1e-7f,        3.9810717f,   16777216.0f,
                              16777218.0f, 123456792.0f, 1e-38f,       1.17549435e-38f,
                              1.4e-45f,    -0.0f,        3.4028235e38f};
    for (int i = 0; i < 2000; ++i) {
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(v)) values.push_back(v);
    }
    for (const float v : values) {
        TinyParams a;
        a.wide.set_value(v);
        TinyParams b;
        ASSERT_TRUE(load_state(b, save_state(a, "0.1.0")));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(b.wide.value()), std::bit_cast<std::uint32_t>(v))
            << v;
    }
}

std::string with_params(const std::string& members) {
    return R"({"version":"0.1.0","params":{)" + members + R"(},"fields":{}})";
}

TEST(LoadState, RefusesMalformedRecordsWithoutChangingAnything) {
    const std::string deep_fields = R"({"version":"0.1.0","params":{},"extra":)" +
                                    std::string(100, '[') + std::string(100, ']') + "}";
    const std::string very_deep = std::string(100000, '[');
    const std::string fresh = FRESH_STATE;
    const std::string cases[] = {
        "",
        "garbage",
        "null",
        "[]",
        "42",
        fresh.substr(0, fresh.size() / 2),
        fresh.substr(0, fresh.size() - 1),
        fresh + "x",
        R"({"params":{}})",
        R"({"version":1,"params":{}})",
        R"({"version":"0.1.0"})",
        R"({"version":"0.1.0","params":[]})",
        R"({"version":"0.1.0","params":{},"fields":[]})",
        R"({"version":"0.1.0","params":{},"fields":{"a":1}})",
        with_params(R"("gain":1.5)"),
        with_params(R"("gain":{})"),
        with_params(R"("gain":{"f32":1,"i32":2})"),
        with_params(R"("gain":{"f64":1})"),
        with_params(R"("gain":{"f32":"1"})"),
        with_params(R"("octave":{"i32":1.5})"),
        with_params(R"("octave":{"i32":4294967296})"),
        with_params(R"("octave":{"i32":-2147483649})"),
        with_params(R"("vib_on":{"bool":1})"),
        with_params(R"("model":{"string":0})"),
        // A good member before a bad one must not be applied either.
        with_params(R"("gain":{"f32":2},"octave":{"i32":99999999999})"),
        with_params(R"("gain":{"f32":2},"unknown":{"i32":"x"})"),
        with_params("\"vib_on\":{\"bool\":true},\"\xFF\":{\"bool\":true}"),
        with_params(R"("gain":{"f32":1e400x})"),
        // Numbers no float can hold.
        with_params(R"("gain":{"f32":1e39})"),
        with_params(R"("gain":{"f32":-1e400})"),
        deep_fields,
        very_deep,
    };
    for (const std::string& text : cases) {
        TinyParams p;
        p.set_away_from_defaults();
        const std::string before = save_state(p, "0.1.0");
        EXPECT_FALSE(load_state(p, text)) << text.substr(0, 200);
        EXPECT_EQ(save_state(p, "0.1.0"), before) << text.substr(0, 200);
        EXPECT_EQ(p.restore_calls, 0) << text.substr(0, 200);
    }
}

TEST(LoadState, SkipsOnlyTheMembersItCannotApply) {
    struct Case {
        std::string members;
        std::string expected;  // the "params" object after the load
    };
    const std::string away =
        R"("amt_1":{"f32":-0.25},"gain":{"f32":0.5},"model":{"string":"compact"},"octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":12.5})";
    const Case cases[] = {
        // Unknown ids, wrong kinds, nulls and unknown variant ids leave their parameter alone.
        {R"("nope":{"f32":1},"gain":{"f32":2})",
         R"("amt_1":{"f32":-0.25},"gain":{"f32":2},"model":{"string":"compact"},"octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":12.5})"},
        {R"("gain":{"i32":2},"octave":{"i32":1})",
         R"("amt_1":{"f32":-0.25},"gain":{"f32":0.5},"model":{"string":"compact"},"octave":{"i32":1},"vib_on":{"bool":true},"wide":{"f32":12.5})"},
        {R"("gain":{"f32":null},"vib_on":{"bool":null},"model":{"string":null},"octave":{"i32":null})",
         away},
        {R"("model":{"string":"nope"})", away},
        {R"("model":{"i32":0},"vib_on":{"f32":0},"octave":{"bool":false},"amt_1":{"string":"x"})",
         away},
        {R"("model":{"string":"continental"})",
         R"("amt_1":{"f32":-0.25},"gain":{"f32":0.5},"model":{"string":"continental"},"octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":12.5})"},
        // Values outside the range clamp.
        {R"("gain":{"f32":1e30},"octave":{"i32":7},"amt_1":{"f32":-3e38})",
         R"("amt_1":{"f32":-1},"gain":{"f32":3.9810717},"model":{"string":"compact"},"octave":{"i32":2},"vib_on":{"bool":true},"wide":{"f32":12.5})"},
        // An integer literal is a fine float.
        {R"("amt_1":{"f32":1})",
         R"("amt_1":{"f32":1},"gain":{"f32":0.5},"model":{"string":"compact"},"octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":12.5})"},
        {"", away},
    };
    for (const Case& c : cases) {
        TinyParams p;
        p.set_away_from_defaults();
        EXPECT_TRUE(load_state(p, with_params(c.members))) << c.members;
        EXPECT_EQ(save_state(p, "0.1.0"), with_params(c.expected)) << c.members;
        EXPECT_EQ(p.restore_calls, 1) << c.members;
    }
}

TEST(LoadState, ToleratesOtherVersionsExtraMembersAndMissingFields) {
    TinyParams p;
    EXPECT_TRUE(load_state(
        p, R"( {"extra":[1,2,{"x":null}],"params":{"octave":{"i32":2}},"version":"9.9.9"} )"));
    EXPECT_EQ(p.octave.value(), 2);
    EXPECT_EQ(p.restore_calls, 1);
    EXPECT_TRUE(p.restored_fields.empty());
}

}  // namespace
}  // namespace framework
