// A small parameter tree for the saved-state tests: one parameter of each kind, declared
// out of id order so that sorting shows, plus recorded persisted fields.
#pragma once

#include <array>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "params/bool_param.h"
#include "params/enum_param.h"
#include "params/float_param.h"
#include "params/int_param.h"
#include "params/params.h"

namespace framework::state_test {

using namespace framework::params;

inline EnumParam make_model() {
    static constexpr std::array<std::string_view, 2> ids{"continental", "compact"};
    static constexpr std::array<std::string_view, 2> names{"Continental", "Compact"};
    return EnumParam("Model", 0, ids, names);
}

class TinyParams : public Params {
  public:
    EnumParam model = make_model();
    FloatParam gain{"Gain", 1.0f, FloatRange::skewed(0.001f, 3.9810717f, 0.1666068f)};
    IntParam octave{"Octave", 0, IntRange::linear(-2, 2)};
    BoolParam vib_on{"Vibrato", false};
    FloatParam amt{"Amount", 0.5f, FloatRange::linear(-1.0f, 1.0f)};
    FloatParam wide{
        "Wide", 0.0f,
        FloatRange::linear(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max())};

    std::map<std::string, std::string> fields_to_save;
    std::map<std::string, std::string> restored_fields;
    int restore_calls = 0;

    ParamMap param_map() override {
        ParamMap map{{"model", &model, ""},
                     {"gain", &gain, ""},
                     {"octave", &octave, ""},
                     {"vib_on", &vib_on, ""}};
        append_array_element(map, {{"amt", &amt, ""}}, "Slot", 1);
        map.push_back({"wide", &wide, "Hidden"});
        return map;
    }
    std::map<std::string, std::string> save_fields() const override { return fields_to_save; }
    // Every name the tests save; fields of other names are dropped unread.
    std::vector<std::string> restored_field_names() const override {
        return {"a", "b\"q", "note", "n\xC3\xA9"};
    }
    void restore_fields(const std::map<std::string, std::string>& fields) override {
        restored_fields = fields;
        ++restore_calls;
    }

    // Every value away from its default, so that a load that changes nothing shows.
    void set_away_from_defaults() {
        model.set_index(1);
        gain.set_value(0.5f);
        octave.set_value(-1);
        vib_on.set_value(true);
        amt.set_value(-0.25f);
        wide.set_value(12.5f);
    }
};

}  // namespace framework::state_test
