// The double-precision vectors pass between inlined functions only, so the
// calling convention of such vectors without AVX never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "effects/fast_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synthesis/simd_path.h"

namespace tessel {
namespace {

using fast::F4;

F4 single_exp_plain(F4 x) {
    return fast::exp4_single(x);
}
F4 single_log_plain(F4 x) {
    return fast::log4_single(x);
}
// The double-precision forms pass through memory, so that the test's own
// calls keep one convention whatever the form was compiled for.
void exp_double_plain(const double* x, double* y) {
    fast::store4d(y, fast::exp4d(fast::load4d(x)));
}
void log1p_double_plain(const double* x, double* y) {
    fast::store4d(y, fast::log1p4d_unit(fast::load4d(x)));
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] F4 single_exp_avx2(F4 x) {
    return fast::exp4_single(x);
}
[[gnu::target("avx2")]] F4 single_log_avx2(F4 x) {
    return fast::log4_single(x);
}
[[gnu::target("avx2")]] void exp_double_avx2(const double* x, double* y) {
    fast::store4d(y, fast::exp4d(fast::load4d(x)));
}
[[gnu::target("avx2")]] void log1p_double_avx2(const double* x, double* y) {
    fast::store4d(y, fast::log1p4d_unit(fast::load4d(x)));
}
#endif

struct Form {
    const char* name;
    F4 (*single_exp)(F4);
    F4 (*single_log)(F4);
    void (*exp_double)(const double*, double*);
    void (*log1p_double)(const double*, double*);
};

std::vector<Form> forms() {
    std::vector<Form> out{
        {"plain", single_exp_plain, single_log_plain, exp_double_plain, log1p_double_plain}};
#if defined(__x86_64__)
    if (simd_path_available(SimdPath::Avx2))
        out.push_back(
            {"avx2", single_exp_avx2, single_log_avx2, exp_double_avx2, log1p_double_avx2});
#endif
    return out;
}

// The double-precision forms against the library: e^x within 1e-14 of
// itself over its whole range, ln(1 + e) within 3e-16 over [0, 1], densely
// near 0 and across the reduction's switch at √2 − 1; the same bits in every
// form.
TEST(FastMath, DoublePrecisionFormsStayWithinTheirBounds) {
    const std::vector<Form> all = forms();
    const Form& plain = all.front();
    for (const Form& form : all) {
        double worst_exp = 0.0;
        double worst_log = 0.0;
        for (std::uint32_t i = 0; i < 400000; ++i) {
            const double u = static_cast<double>(i) / 400000.0;
            alignas(32) const double x[4] = {-708.0 + 1417.0 * u, -1.0 + 2.0 * u, 40.0 * u - 20.0,
                                             -0.5 * u};
            alignas(32) const double e[4] = {u, std::ldexp(u, -30),
                                             0.41421356237309 + 1e-13 * (u - 0.5), 1.0 - u * u};
            double ex[4];
            double lg[4];
            double ex_plain[4];
            double lg_plain[4];
            form.exp_double(x, ex);
            form.log1p_double(e, lg);
            plain.exp_double(x, ex_plain);
            plain.log1p_double(e, lg_plain);
            for (int l = 0; l < 4; ++l) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(ex[l]),
                          std::bit_cast<std::uint64_t>(ex_plain[l]))
                    << form.name << " " << x[l];
                ASSERT_EQ(std::bit_cast<std::uint64_t>(lg[l]),
                          std::bit_cast<std::uint64_t>(lg_plain[l]))
                    << form.name << " " << e[l];
                worst_exp = std::fmax(worst_exp, std::fabs(ex[l] / std::exp(x[l]) - 1.0));
                worst_log = std::fmax(worst_log, std::fabs(lg[l] - std::log1p(e[l])));
            }
        }
        EXPECT_LT(worst_exp, 1e-14) << form.name;
        EXPECT_LT(worst_log, 3e-16) << form.name;
    }
}

// The single-precision forms within two units in the last place, and the
// same bits in every form.
TEST(FastMath, SinglePrecisionFormsStayWithinTwoUnits) {
    const auto units = [](float got, double exact) {
        const float rounded = static_cast<float>(exact);
        const double unit = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
        return std::fabs(static_cast<double>(got) - exact) / unit;
    };
    const std::vector<Form> all = forms();
    const Form& plain = all.front();
    for (const Form& form : all) {
        double worst_exp = 0.0;
        double worst_log = 0.0;
        for (std::uint32_t i = 0; i < 400000; ++i) {
            const float x = -87.0f + 175.0f * static_cast<float>(i) / 400000.0f;
            const float y =
                std::bit_cast<float>(0x00800000u + i * 5300u);  // across the normal floats
            const F4 e = form.single_exp(F4{x, -x * 0.5f, 0.0f, 0.0f});
            const float inv = std::fmax(1.0f / y, std::numeric_limits<float>::min());
            const F4 l = form.single_log(F4{y, inv, 1.0f, 1.0f});
            ASSERT_EQ(std::bit_cast<std::uint32_t>(e[0]),
                      std::bit_cast<std::uint32_t>(plain.single_exp(F4{x, 0.0f, 0.0f, 0.0f})[0]))
                << form.name << " " << x;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l[0]),
                      std::bit_cast<std::uint32_t>(plain.single_log(F4{y, 1.0f, 1.0f, 1.0f})[0]))
                << form.name << " " << y;
            worst_exp = std::fmax(worst_exp, units(e[0], std::exp(static_cast<double>(x))));
            worst_exp = std::fmax(worst_exp, units(e[1], std::exp(-0.5 * x)));
            worst_log = std::fmax(worst_log, units(l[0], std::log(static_cast<double>(y))));
            worst_log = std::fmax(worst_log, units(l[1], std::log(static_cast<double>(inv))));
        }
        EXPECT_LE(worst_exp, 2.0) << form.name;
        EXPECT_LE(worst_log, 2.0) << form.name;
        EXPECT_EQ(form.single_exp(F4{0.0f, 0.0f, 0.0f, 0.0f})[0], 1.0f) << form.name;
        EXPECT_EQ(form.single_log(F4{1.0f, 1.0f, 1.0f, 1.0f})[0], 0.0f) << form.name;
    }
}

}  // namespace
}  // namespace tessel
