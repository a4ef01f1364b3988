/*
 * Pins down the exact JSON text of a saved state and what loading makes of text that differs from
 * it. The loading tests mostly load a record into a TinyParams, save the tree again and compare
 * the strings, so one comparison covers all its parameters and relies on the exact output fixed by
 * the SaveState tests. A malformed record is refused and changes nothing, while a well-formed
 * member that cannot be used is skipped and the rest applies. Where a name is repeated, the last
 * member counts. The restore_calls counter shows whether the persisted fields were handed over:
 * once for an accepted record, not at all for a refused one.
 */
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/state/state_fixture.h"

namespace framework {
namespace {

using params::FloatParam;
using params::FloatRange;
using state_test::TinyParams;

// What a TinyParams with default values and no fields saves. The ids are sorted although param_map
// lists model first, and amt appears as amt_1 because it is added as an array element with index
// 1.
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
    // The largest finite float must still be written as a number, in contrast to the infinity held
    // by q.
    p.wide.set_value(std::numeric_limits<float>::max());
    // A float range that reaches infinity is the only way to hold a non-finite value.
    FloatParam unbounded("Unbounded", 0.0f,
                         FloatRange::linear(0.0f, std::numeric_limits<float>::infinity()));
    unbounded.set_value(std::numeric_limits<float>::infinity());
    struct WithUnbounded : TinyParams {
        // Must point to a live parameter before param_map runs, because the pointer goes into the
        // map as it is.
        FloatParam* extra = nullptr;
        params::ParamMap param_map() override {
            auto map = TinyParams::param_map();
            map.push_back({"zz", extra, ""});
            return map;
        }
    } q;
    q.extra = &unbounded;
    // The lone byte \xFF is not UTF-8 and is saved as the replacement character, while the valid é
    // passes through unescaped. The newline and the control byte need escapes, and the fields come
    // out sorted by name, a before b"q.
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
    // A second save must give the same bytes, which shows that saving does not disturb the tree.
    EXPECT_EQ(save_state(a, "0.1.0"), first);

    TinyParams b;
    ASSERT_TRUE(load_state(b, first));
    EXPECT_EQ(b.restored_fields, a.fields_to_save);
    // The fixture keeps restored fields apart from those it saves, so without this copy the second
    // record would have empty fields.
    b.fields_to_save = b.restored_fields;
    EXPECT_EQ(save_state(b, "0.1.0"), first);
}

TEST(LoadState, FloatsComeBackBitForBit) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // These sit at the edges of the format: 16777216 is 2^24, from where neighbouring floats are 2
    // apart, 1.17549435e-38 is the smallest normal float, 1.4e-45 the smallest subnormal, and -0.0
    // differs from 0 only in its sign bit.
    std::vector<float> values{0.1f,        1e-7f,        3.9810717f,   16777216.0f,
                              16777218.0f, 123456792.0f, 1e-38f,       1.17549435e-38f,
                              1.4e-45f,    -0.0f,        3.4028235e38f};
    for (int i = 0; i < 2000; ++i) {
        // Random bit patterns spread over all exponents, which evenly spread values would not do.
        // Infinities and NaNs are dropped because they have no number in the record.
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(v)) values.push_back(v);
    }
    for (const float v : values) {
        TinyParams a;
        // The range of wide covers all finite floats, so clamping cannot alter the value under
        // test.
        a.wide.set_value(v);
        TinyParams b;
        ASSERT_TRUE(load_state(b, save_state(a, "0.1.0")));
        // Compared as bits because -0.0f == 0.0f would hide a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(b.wide.value()), std::bit_cast<std::uint32_t>(v))
            << v;
    }
}

// Wraps the inside of a params object, without its braces, in an otherwise valid record; an empty
// string gives "params":{}.
std::string with_params(const std::string& members) {
    return R"({"version":"0.1.0","params":{)" + members + R"(},"fields":{}})";
}

// `count` fields of distinct names that are not texts, then a text of each name.
std::string replaced_fields(int count) {
    std::string members;
    for (int i = 0; i < count; ++i) members += "\"field_" + std::to_string(i) + "\":[],";
    for (int i = 0; i < count; ++i) members += "\"field_" + std::to_string(i) + "\":\"x\",";
    // Drops the comma after the last member. The count must be at least 1, since pop_back needs a
    // non-empty string. A count of 1 gives "field_0":[],"field_0":"x".
    members.pop_back();
    return members;
}

TEST(LoadState, RefusesMalformedRecordsWithoutChangingAnything) {
    // A hundred nested arrays, all closed, are well-formed JSON, so the depth itself is what gets
    // this record refused.
    const std::string deep_fields = R"({"version":"0.1.0","params":{},"extra":)" +
                                    std::string(100, '[') + std::string(100, ']') + "}";
    // A parser that recursed once per bracket without a limit could run out of stack here.
    const std::string very_deep = std::string(100000, '[');
    const std::string fresh = FRESH_STATE;
    // For repeated fields the verdict falls on the last member of each name. In the record with a
    // as 1, "x", "y" and zz as [], {}, the name a ends as a text but zz ends as an object, so the
    // record is refused, although the tree does not restore zz at all. The record with 2000
    // replaced names is well-formed and ends with a text for each, so only the memory budget
    // refuses it; 200 such names are accepted in KeepsOnlyTheFieldsTheTreeRestores.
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
        with_params("\"vib_on\":{\"bool\":true},\"\xFF\":{\"bool\":true}"),
        with_params(R"("gain":{"f32":1e400x})"),
        // Not JSON, wherever it stands: the grammar is checked in members no parameter has.
        with_params(R"("nope":{"f32":01})"),
        with_params(R"("nope":{"f32":1.})"),
        with_params(R"("nope":{"f32":.5})"),
        with_params(R"("nope":{"f32":+1})"),
        with_params(R"("nope":{"f32":-})"),
        with_params(R"("nope":{"f32":1e})"),
        with_params(R"("nope":{"f32":NaN})"),
        with_params(R"("nope":[1,2,])"),
        with_params(R"("nope":{"a":1,})"),
        with_params(R"("nope":{"a" 1})"),
        with_params(R"("nope":{a:1})"),
        with_params(R"("nope":'x')"),
        with_params(R"("nope":tru)"),
        with_params(R"("nope":nulll)"),
        with_params(R"("nope":"\x")"),
        with_params(R"("nope":"\u12G4")"),
        with_params(R"("nope":"\ud800\u12G4")"),
        with_params(R"("nope":"\udc00\q")"),
        with_params("\"nope\":\"tab\there\""),
        with_params("\"nope\":\"\xC0\xAF\""),          // overlong
        with_params("\"nope\":\"\xED\xA0\x80\""),      // a surrogate in UTF-8
        with_params("\"nope\":\"\xF4\x90\x80\x80\""),  // past U+10FFFF
        with_params("\"nope\":\"\xE2\x82\""),          // cut short
        with_params(R"("nope":1 2)"),
        R"({"version":"0.1.0","params":{}} {})",
        R"({"version":"0.1.0","params":{}}/**/)",
        "\xEF\xBB{\"version\":\"0.1.0\",\"params\":{}}",
        " \xEF\xBB\xBF{\"version\":\"0.1.0\",\"params\":{}}",
        // The last of repeated members counts.
        R"({"version":"0.1.0","params":{},"params":[]})",
        R"({"version":"0.1.0","version":1,"params":{}})",
        R"({"version":"0.1.0","params":{},"fields":{},"fields":{"a":null}})",
        R"({"version":"0.1.0","params":{},"fields":{"a":"","a":1}})",
        R"({"version":"0.1.0","params":{},"fields":{"zz":"x","zz":null}})",
        R"({"version":"0.1.0","params":{},"fields":{"a":1,"zz":[],"a":"x","zz":{},"a":"y"}})",
        // A name with an unpaired surrogate matches none, not even its own spelling.
        R"({"version":"0.1.0","params":{},"fields":{"\ud800":1,"\ud800":""}})",
        // Names waiting for a later text are remembered within a budget only.
        R"({"version":"0.1.0","params":{},"fields":{)" + replaced_fields(2000) + "}}",
        deep_fields,
        very_deep,
    };
    for (const std::string& text : cases) {
        TinyParams p;
        // With no value at its default, the later comparison catches a load that applied some
        // members before failing as well as one that reset the tree.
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
    // The params object after set_away_from_defaults, expected whenever none of the loaded members
    // applies.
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
        // The comparison covers parameters the record does not mention as well: they must keep
        // their values, not fall back to defaults. For clamping, an octave of 7 comes back as 2
        // and an amt_1 of -3e38 as -1.
        EXPECT_EQ(save_state(p, "0.1.0"), with_params(c.expected)) << c.members;
        EXPECT_EQ(p.restore_calls, 1) << c.members;
    }
}

TEST(LoadState, SkipsMembersThisVersionCannotUseAndAppliesTheRest) {
    // What a newer version might write: the rest of the record still loads, and only the
    // members it cannot use leave their parameter as it was.
    const std::string unusable[] = {
        R"("gain":1.5)",
        R"("gain":{})",
        R"("gain":[{"f32":2}])",
        R"("gain":{"f32":1,"i32":2})",
        R"("gain":{"f64":1})",
        R"("gain":{"f32":"1"})",
        R"("gain":{"f32":{"value":2}})",
        R"("gain":{"f32":1e39})",
        R"("gain":{"f32":-1e400})",
        R"("octave":{"i32":1.0})",
        R"("octave":{"i32":1.5})",
        R"("octave":{"i32":1e0})",
        R"("octave":{"i32":4294967296})",
        R"("octave":{"i32":-2147483649})",
        R"("octave":{"i32":123456789012345678901234567890})",
        R"("vib_on":{"bool":1})",
        R"("model":{"string":0})",
        R"("nope":{"i32":"x"})",
        R"("nope":{"future_kind":{"a":[1,2,{"b":null}]}})",
        R"("nope":[true,false,null,-0.5e-3,"\u00e9\ud83c\udfb9"])",
        R"("nope":7)",
        // Unpaired surrogate escapes: well-formed, but no text to match or keep.
        R"("nope":"\ud800")",
        R"("nope":{"a":["\udc00","\ud800\u0041","\udbff\ud800\n"]})",
        R"("\ud800":{"f32":1})",
        R"("model":{"string":"continental\udc00"})",
        R"("gain":{"f\ud83232":2})",
        // Numbers beyond the range, however they are written.
        R"("gain":{"f32":-1e999})",
        R"("gain":{"f32":1)" + std::string(600, '0') + R"(e-100})",
        R"("octave":{"i32":1)" + std::string(900, '0') + "}",
    };
    for (const std::string& member : unusable) {
        TinyParams p;
        p.set_away_from_defaults();
        // A usable member on each side of the unusable one.
        const std::string record =
            with_params(R"("amt_1":{"f32":0.75},)" + member + R"(,"wide":{"f32":-3})");
        EXPECT_TRUE(load_state(p, record)) << member;
        // The members on both sides must have landed, 0.75 and -3, which shows that reading
        // resumes right after the skipped value however deeply it is nested. The other four
        // parameters keep the values they had before the load.
        EXPECT_EQ(
            save_state(p, "0.1.0"),
            with_params(R"("amt_1":{"f32":0.75},"gain":{"f32":0.5},"model":{"string":"compact"},)"
                        R"("octave":{"i32":-1},"vib_on":{"bool":true},"wide":{"f32":-3})"))
            << member;
        EXPECT_EQ(p.restore_calls, 1) << member;
    }
    // The last member of an id counts, even when it cannot be used.
    TinyParams p;
    p.set_away_from_defaults();
    // The unusable second member cancels the first: octave stays at -1 from set_away_from_defaults
    // and does not fall back to the earlier 2.
    EXPECT_TRUE(load_state(p, with_params(R"("octave":{"i32":2},"octave":{"i32":"x"})")));
    EXPECT_EQ(p.octave.value(), -1);
    // In the opposite order the usable member comes last, so it applies.
    EXPECT_TRUE(load_state(p, with_params(R"("octave":{"i32":"x"},"octave":{"i32":2})")));
    EXPECT_EQ(p.octave.value(), 2);
}

TEST(LoadState, ReadsNumbersOfAnyLengthToTheNearestFloat) {
    constexpr float MAX = std::numeric_limits<float>::max();
    // The long digit strings in the last two cases are 2^-150, half the smallest float. The tie
    // goes to the even neighbour, 0, but a single 1 after a thousand more zeros lifts the number
    // above the midpoint, so a reader that cuts off digits without noting that something non-zero
    // followed would get it wrong.
    const struct {
        std::string number;
        float value;
    } cases[] = {
        {"0." + std::string(2000, '3'), 1.0f / 3.0f},
        {"1" + std::string(2000, '0') + "e-2000", 1.0f},
        {"0." + std::string(400, '0') + "1", 0.0f},
        {"-0." + std::string(400, '0') + "1", -0.0f},
        {"-1e-999", -0.0f},
        // Just below the point half-way from the largest float to the next power of two.
        {"340282356779733661637539395458142568447." + std::string(1000, '9'), MAX},
        // Half the smallest float rounds to zero, anything above it to the smallest float.
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743"
         "319094181060791015625e-46",
         0.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743"
         "319094181060791015625" +
             std::string(1000, '0') + "1e-46",
         std::numeric_limits<float>::denorm_min()},
    };
    for (const auto& c : cases) {
        TinyParams p;
        // Starting from 12.5 tells a number that was read as zero from a member that was skipped.
        p.wide.set_value(12.5f);
        ASSERT_TRUE(load_state(p, with_params(R"("wide":{"f32":)" + c.number + "}")))
            << c.number.substr(0, 60);
        // Only the bits tell -0.0 from 0.0, and several cases differ in nothing else.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.wide.value()),
                  std::bit_cast<std::uint32_t>(c.value))
            << c.number.substr(0, 60) << " read as " << p.wide.value();
    }
    // Exactly half-way past the largest float rounds to the even neighbour, past the range.
    TinyParams p;
    p.wide.set_value(12.5f);
    // The number is 2^128 - 2^103, midway between the largest float and 2^128. The tie goes to
    // 2^128, which no float can hold, so the member is skipped and 12.5 stays, while the load
    // still succeeds.
    EXPECT_TRUE(
        load_state(p, with_params(R"("wide":{"f32":340282356779733661637539395458142568448})")));
    EXPECT_EQ(p.wide.value(), 12.5f);
}

TEST(LoadState, KeepsOnlyTheFieldsTheTreeRestores) {
    // TinyParams restores a, b"q, note and né, so other names never reach the restored map,
    // whatever their text.
    const struct {
        std::string fields;
        std::map<std::string, std::string> restored;
    } cases[] = {
        {R"({"note":"kept","other":"dropped","a":"x"})", {{"a", "x"}, {"note", "kept"}}},
        {R"({"unknown":")" + std::string(100000, 'u') + R"("})", {}},
        // A text with an unpaired surrogate is left out, the last of a name counting.
        {R"({"note":"first","note":"\udc00","a":"\ud83c\udfb9"})", {{"a", "\xF0\x9F\x8E\xB9"}}},
        {R"({"note\ud800":"x","note":"y"})", {{"note", "y"}}},
        // A later member replaces one that is not a text, kept or dropped alike.
        {R"({"a":1,"a":""})", {{"a", ""}}},
        {R"({"a":"x","a":"y","zz":"1","zz":"2"})", {{"a", "y"}}},
        {R"({"note":null,"zz":{"x":[1]},"a":"x","a":false,"note":"y","zz":"z","a":"w"})",
         {{"a", "w"}, {"note", "y"}}},
        {R"({"note":1,"note":"\udc00"})", {}},
        {"{" + replaced_fields(200) + "}", {}},
    };
    for (const auto& c : cases) {
        TinyParams p;
        // The octave member lets each case also show that dropping fields leaves the parameters of
        // the same record unaffected.
        EXPECT_TRUE(load_state(
            p, R"({"version":"0.1.0","params":{"octave":{"i32":2}},"fields":)" + c.fields + "}"))
            << c.fields.substr(0, 60);
        EXPECT_EQ(p.octave.value(), 2);
        // The call is made even when nothing is left to restore, with an empty map.
        EXPECT_EQ(p.restore_calls, 1);
        EXPECT_EQ(p.restored_fields, c.restored) << c.fields.substr(0, 60);
    }
}

TEST(LoadState, ReadsAnyWellFormedSpellingOfTheRecord) {
    // Escapes in ids and texts, white space everywhere, a byte order mark at the start and
    // repeated top-level members, the last of which counts.
    const std::string cases[] = {
        "\xEF\xBB\xBF{\"version\":\"0.1.0\",\"params\":{\"octave\":{\"i32\":2}}}",
        R"( { "version" : "x" , "params" : { "\u006fctave" : { "i32" : 2 } } , "fields" : { } } )",
        R"({"version":"","params":{"octave":{"i32":2}},"fields":{"n\u00e9":"\ud83c\udfb9\n\/"}})",
        R"({"version":"0.1.0","params":{"octave":{"i32":-0}},"params":{"octave":{"i32":2}}})",
        R"({"version":1,"params":[],"version":"0.1.0","params":{"octave":{"i32":2}}})",
        R"({"fields":[],"version":"0.1.0","params":{"octave":{"i32":2}},"fields":{}})",
        R"({"fields":{"a":1},"version":"0.1.0","params":{"octave":{"i32":2}},"fields":{}})",
        R"({"version":"0.1.0","params":{"octave":{"i32":"x","i32":2}}})",
        // Members of names no one reads may hold anything well-formed.
        R"({"version":"\udfff","\ud800":"\udc00","params":{"octave":{"i32":2}}})",
    };
    // Repeats are settled inside a parameter's own object too: {"i32":"x","i32":2} gives 2,
    // because the same kind is named twice. Two different kinds in one object, as with f32 and i32
    // in the test of unusable members, leave the parameter alone.
    for (const std::string& text : cases) {
        TinyParams p;
        EXPECT_TRUE(load_state(p, text)) << text;
        EXPECT_EQ(p.octave.value(), 2) << text;
    }
    TinyParams p;
    ASSERT_TRUE(load_state(p, cases[2]));
    EXPECT_EQ(p.restored_fields,
              (std::map<std::string, std::string>{{"n\xC3\xA9", "\xF0\x9F\x8E\xB9\n/"}}));
    // Numbers in every legal form.
    for (const char* number : {"1E2", "-0.0e+0", "25e-1", "0.125", "1.0E-2", "2", "-1"}) {
        TinyParams q;
        EXPECT_TRUE(load_state(q, with_params(std::string(R"("amt_1":{"f32":)") + number + "}")))
            << number;
        // The range of amt is -1 to 1, so 1E2 is read as 100 and clamped to 1, while 0.125 comes
        // through unchanged. None of the expected values equals the default 0.5, so a skipped
        // member would fail the check.
        EXPECT_EQ(q.amt.value(), std::clamp(std::stof(number), -1.0f, 1.0f)) << number;
    }
}

TEST(LoadState, ToleratesOtherVersionsExtraMembersAndMissingFields) {
    TinyParams p;
    // The version has to be a text, but a differing one is no reason to refuse, and it may stand
    // after params.
    EXPECT_TRUE(load_state(
        p, R"( {"extra":[1,2,{"x":null}],"params":{"octave":{"i32":2}},"version":"9.9.9"} )"));
    EXPECT_EQ(p.octave.value(), 2);
    // A record without fields still leads to one restore call, with an empty map.
    EXPECT_EQ(p.restore_calls, 1);
    EXPECT_TRUE(p.restored_fields.empty());
}

}  // namespace
}  // namespace framework
