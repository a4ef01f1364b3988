/*
 * Turns a mono mix into two channels of reverb, each a bank of parallel feedback combs summed into
 * a chain of allpasses. The constructor sets the delays, room_coefficients derives the loop gains
 * and output level from them, and room_sample then runs on both. Length scaling and the loop power
 * measure are also open to other reverb designs.
 */
#include "effects/reverb_room.h"

#include <cmath>

namespace tessel {

namespace {

constexpr double room_ref_fs = 44100.0;
constexpr std::array<double, 8> comb_lengths_l{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<double, 8> comb_lengths_r{1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
constexpr std::array<double, 4> allpass_lengths_l{556, 441, 341, 225};
constexpr std::array<double, 4> allpass_lengths_r{579, 464, 364, 248};
constexpr float allpass_feedback = 0.5f;
constexpr double room_loudness = 0.0637;

RoomComb make_comb(double length, float fs) {
    RoomComb c;
    // At 48 kHz length 1116 becomes 1215, and the ring is asked for 1219 samples, 4 more than the
    // loop reads back.
    c.delay = scale_reverb_length(length, fs, room_ref_fs);
    c.line = DelayLine(c.delay + 4);
    return c;
}

RoomAllpass make_allpass(double length, float fs) {
    RoomAllpass a;
    a.delay = scale_reverb_length(length, fs, room_ref_fs);
    a.line = DelayLine(a.delay + 4);
    return a;
}

// Every ring is read before any is written; each comb and allpass reads only
// its own ring, so this is the sample-by-sample order with the loads first.
float comb_bank(std::array<RoomComb, 8>& combs, const LoopCoeffs* coeffs, float x) {
    float y[8];
    for (std::size_t i = 0; i < 8; ++i) y[i] = combs[i].line.read_within(combs[i].delay);
    // The damping and feedback of all eight lane by lane (vectorised), then
    // the writes and the sum in comb order.
    float pole[8], bright[8], gain[8], store[8], fed[8];
    for (std::size_t i = 0; i < 8; ++i) {
        pole[i] = coeffs[i].pole;
        bright[i] = coeffs[i].bright;
        gain[i] = coeffs[i].gain;
        store[i] = combs[i].store;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // One-pole damping that passes a steady signal unchanged: store settles on y, so the
        // feedback below becomes y · gain whatever pole and bright are.
        store[i] = flush_denormal((1.0f - pole[i]) * y[i] + pole[i] * store[i]);
        fed[i] = flush_denormal((store[i] * (1.0f - bright[i]) + y[i] * bright[i]) * gain[i] + x);
    }
    float sum = 0.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        combs[i].store = store[i];
        combs[i].line.write(fed[i]);
        // Sums the delayed outputs, not what was just written, so the input is first heard after a
        // comb's delay.
        sum += y[i];
    }
    return sum;
}

float allpass_chain(std::array<RoomAllpass, 4>& allpasses, float v) {
    float b[4];
    for (std::size_t i = 0; i < 4; ++i) b[i] = allpasses[i].line.read_within(allpasses[i].delay);
    // Stages run in order because each takes the previous one's output. The write comes before v
    // is replaced, as it needs the stage's input. An impulse of 1 into an empty stage stores 1 and
    // gives -1; one delay later it stores 0.5 and gives 1.
    for (std::size_t i = 0; i < 4; ++i) {
        allpasses[i].line.write(flush_denormal(v + allpass_feedback * b[i]));
        v = b[i] - v;
    }
    return v;
}

}  // namespace

std::uint64_t scale_reverb_length(double length, double fs, double ref_fs) {
    const std::uint64_t n = round_count(length * fs / ref_fs);
    // Tap positions of the plate pass through here too, so they also come out as at least 2.
    return n < 2 ? 2 : n;
}

// Builds only the rings and delays; coefficients and out_gain stay 0, so the output is silent
// until room_coefficients runs.
RoomReverb::RoomReverb(float fs) {
    for (std::size_t i = 0; i < 8; ++i) {
        comb_l[i] = make_comb(comb_lengths_l[i], fs);
        comb_r[i] = make_comb(comb_lengths_r[i], fs);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        allpass_l[i] = make_allpass(allpass_lengths_l[i], fs);
        allpass_r[i] = make_allpass(allpass_lengths_r[i], fs);
    }
}

StereoFrame room_sample(RoomReverb& room, float x_left, float x_right) {
    const float x = (x_left + x_right) * 0.5f;
    const float sum_l = comb_bank(room.comb_l, room.coeffs.data(), x);
    const float sum_r = comb_bank(room.comb_r, room.coeffs.data() + 8, x);
    const float out_l = allpass_chain(room.allpass_l, sum_l);
    const float out_r = allpass_chain(room.allpass_r, sum_r);
    return {out_l * room.out_gain, out_r * room.out_gain};
}

double loop_power_mean(double g, double b, double p, double fs, bool with_direct) {
    constexpr double two_pi = 6.283185307179586;
    double acc = 0.0;
    int points = 0;
    // The first point counts at any rate, so points is never 0 at the division. At 48 kHz there
    // are nine points, 31.25 to 8000 Hz; at 16 kHz the limit is 7200 Hz and the last one drops
    // out.
    for (double f = 31.25; points == 0 || (f <= 8000.0 && f < 0.45 * fs); f *= 2.0) {
        const double w = two_pi * f / fs;
        const double a = std::sin(w) * p;
        const double bb = 1.0 - std::cos(w) * p;
        const double m = a * a + bb * bb;
        const double damped = (1.0 - p) * (1.0 - b);
        const double re = damped * bb / m + b;
        // The true imaginary part is negative, but only its square is used.
        const double im = damped * a / m;
        const double power = g * g * (re * re + im * im);
        // Needs a power below 1, or the result is infinite or negative. With p = 0 the power is
        // g²: g = 0.8 gives 0.64, hence 2.78 with the direct part and 1.78 without.
        acc += with_direct ? 1.0 / (1.0 - power) : power / (1.0 - power);
        ++points;
    }
    return acc / points;
}

void room_coefficients(RoomReverb& room, double rt, double pole, double fs) {
    const auto fill = [&](const std::array<RoomComb, 8>& combs, std::size_t offset) {
        for (std::size_t i = 0; i < 8; ++i) {
            // Loses 60 dB over rt seconds: the loop runs rt · fs / delay times in that span, and
            // the gain to that power is 10^-3. Each comb gets its own gain, so long and short ones
            // fade together. Delay 1116 at 44.1 kHz with rt = 1 gives about 0.84, and a bright
            // share of 0.50.
            const double gain =
                std::pow(10.0, -3.0 * static_cast<double>(combs[i].delay) / (rt * fs));
            const double g2 = gain * gain;
            room.coeffs[offset + i] = {static_cast<float>(gain), static_cast<float>(g2 * g2),
                                       static_cast<float>(pole)};
        }
    };
    fill(room.comb_l, 0);
    fill(room.comb_r, 8);
    double g = 0.0;
    double b = 0.0;
    for (std::size_t i = 0; i < 8; ++i) {
        g += room.coeffs[i].gain;
        b += room.coeffs[i].bright;
    }
    // Averages the left combs only; the one gain serves both channels, so their balance stays the
    // same. A longer decay raises the mean and lowers the gain: a mean of 4 gives 0.0637 / 2 ≈
    // 0.032.
    const double mean = loop_power_mean(g / 8.0, b / 8.0, pole, fs, true);
    room.out_gain = static_cast<float>(room_loudness / std::sqrt(mean));
}

// Empties the signal memory only; delays, coefficients and gain stay, so playing can go on without
// setting them again.
void clear_room_reverb(RoomReverb& room) {
    for (auto* bank : {&room.comb_l, &room.comb_r}) {
        for (RoomComb& c : *bank) {
            c.line.clear();
            c.store = 0.0f;
        }
    }
    for (auto* bank : {&room.allpass_l, &room.allpass_r}) {
        for (RoomAllpass& a : *bank) a.line.clear();
    }
}

}  // namespace tessel
