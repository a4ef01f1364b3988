#include "params/matrix.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

namespace fp = framework::params;

namespace {

std::string slot_name(std::string_view tmpl, std::size_t number) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl.substr(i, 2) == "{}") {
            out += std::to_string(number);
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

std::vector<fp::EnumVariant> source_variants() {
    std::vector<fp::EnumVariant> v;
    for (std::size_t i = 0; i < MOD_SOURCE_COUNT; ++i) {
        v.push_back({std::string(MOD_SOURCE_IDS[i]), std::string(MOD_SOURCE_NAMES[i])});
    }
    return v;
}

std::vector<fp::EnumVariant> via_variants() {
    std::vector<fp::EnumVariant> v;
    for (std::size_t i = 0; i < MOD_VIA_COUNT; ++i) {
        v.push_back({std::string(mod_via_id(i)), std::string(mod_via_name(i))});
    }
    return v;
}

std::vector<fp::EnumVariant> destination_variants() {
    std::vector<fp::EnumVariant> v;
    for (const auto& d : MOD_DESTINATIONS) {
        v.push_back({std::string(d.id), std::string(d.variant_name)});
    }
    return v;
}

}  // namespace

ModSlot::ModSlot(std::size_t number, ModSlotDefaults d)
    : src(slot_name("Mod {} Src", number), static_cast<std::int32_t>(d.source), source_variants()),
      dst(slot_name("Mod {} Dst", number), static_cast<std::int32_t>(d.destination),
          destination_variants()),
      amt(fp::FloatParam(slot_name("Mod {} Amt", number), d.amount, fp::FloatRange::linear(-1.0f, 1.0f))
              .with_smoother(fp::Smoothing::linear(20.0f))
              .with_value_to_string(fp::v2s_rounded(2))),
      via(slot_name("Mod {} Via", number), 0, via_variants()),
      flip(slot_name("Mod {} Flip", number), false),
      byp(slot_name("Mod {} Bypass", number), false) {}

fp::ParamMap ModSlot::param_map() {
    return {{"src", &src, ""}, {"dst", &dst, ""},   {"amt", &amt, ""},
            {"via", &via, ""}, {"flip", &flip, ""}, {"byp", &byp, ""}};
}

ModRoute ModSlot::route() const {
    return {amt.value(), dst.as<ModDestination>(), mod_via_source(static_cast<std::size_t>(via.index())),
            src.as<ModSource>(), flip.value(), byp.value()};
}

ModMatrixParams::ModMatrixParams()
    : slots{std::make_unique<ModSlot>(1, ModSlotDefaults{ModSource::PedalLatch,
                                                         ModDestination::FxRotarySpeed, 1.0f}),
            std::make_unique<ModSlot>(2, ModSlotDefaults{ModSource::ModWheel, ModDestination::None,
                                                         0.5f})} {}

fp::ParamMap mod_slot_array_param_map(ModMatrixParams& matrix) {
    fp::ParamMap out;
    for (std::size_t i = 0; i < matrix.slots.size(); ++i) {
        fp::append_array_element(out, matrix.slots[i]->param_map(), "Mod slot", i + 1);
    }
    return out;
}

fp::ParamMap ModMatrixParams::param_map() { return mod_slot_array_param_map(*this); }

}  // namespace tessel
