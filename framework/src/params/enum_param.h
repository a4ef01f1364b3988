// An enumerated parameter: an index 0..n-1 over a fixed list of variants, each with an id
// (what the saved state records) and a display name (what the host shows). Stepped like an
// integer parameter over 0..n-1.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "params/param.h"
#include "params/range.h"

namespace framework::params {

struct EnumVariant {
    std::string id;
    std::string name;
};

class EnumParam final : public ParamWithFlags<EnumParam> {
  public:
    // At least one variant; the default index is clamped into 0..n-1.
    EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants);
    // Pairs ids[i] with names[i]; the shorter list decides the count.
    EnumParam(std::string name, std::int32_t default_index, std::span<const std::string_view> ids,
              std::span<const std::string_view> names);
    EnumParam(EnumParam&& other) noexcept;

    [[nodiscard]] std::int32_t index() const { return index_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::int32_t value() const { return index(); }
    template <class E>
    [[nodiscard]] E as() const {
        return static_cast<E>(index());
    }
    [[nodiscard]] std::int32_t default_index() const { return default_; }
    // Clamped into 0..n-1.
    void set_index(std::int32_t index);

    [[nodiscard]] const std::vector<EnumVariant>& variants() const { return variants_; }
    [[nodiscard]] std::size_t variant_count() const { return variants_.size(); }
    // The id and name of an index, clamped into 0..n-1.
    [[nodiscard]] const std::string& variant_id(std::int32_t index) const;
    [[nodiscard]] const std::string& variant_name(std::int32_t index) const;
    // The index whose id is exactly `id`.
    [[nodiscard]] std::optional<std::int32_t> index_of_id(std::string_view id) const;
    [[nodiscard]] const IntRange& range() const { return range_; }

    // Param: texts are variant names; typed text matches a name or an id, in any case.
    [[nodiscard]] ParamKind kind() const override { return ParamKind::Enum; }
    [[nodiscard]] std::uint32_t step_count() const override { return range_.step_count(); }
    [[nodiscard]] float normalized() const override { return range_.normalize(index()); }
    [[nodiscard]] float default_normalized() const override { return range_.normalize(default_); }
    void set_normalized(float normalized) override;
    [[nodiscard]] double plain() const override { return index(); }
    [[nodiscard]] double default_plain() const override { return default_; }
    [[nodiscard]] double min_plain() const override { return 0.0; }
    [[nodiscard]] double max_plain() const override { return range_.max(); }
    void set_plain(double plain) override;
    [[nodiscard]] float preview_normalized(double plain) const override;
    [[nodiscard]] double preview_plain(float normalized) const override;
    [[nodiscard]] std::string normalized_to_text(float normalized,
                                                 bool include_unit) const override;
    [[nodiscard]] std::optional<float> text_to_normalized(std::string_view text) const override;

  private:
    std::vector<EnumVariant> variants_;
    IntRange range_;
    std::int32_t default_;
    std::atomic<std::int32_t> index_;
};

}  // namespace framework::params
