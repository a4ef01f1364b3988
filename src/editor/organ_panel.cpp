/*
 * Builds the editor's organ page: the current model's panel above a row for vibrato, octave and
 * output, with a tone panel beside them. organ_panel_view reads the model once to choose the
 * panels, digests parameters into PanelKeys and hands each panel to a cached element under its
 * key. Parts whose contents hang on a switch are wrapped in live(), which builds them again alone.
 * The registration line goes another way: registration_summary copies the values into arrays, and
 * two functions turn those into text, note and warning. Builders and keys hold references into
 * gui.params, which must outlive the view.
 */
#include "editor/organ_panel.h"

#if RAVELINO_EDITOR

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "editor/tone_curve_data.h"
#include "elements/live.h"
#include "shell/view_helpers.h"
#include "theme.h"
#include "widgets/drawbar.h"
#include "widgets/knob.h"
#include "widgets/segmented.h"
#include "widgets/tone_curves.h"
#include "widgets/voice_tab.h"

namespace ravelino {
namespace {

using framework::params::FloatParam;
using toolkit::Length;
using Col = toolkit::Column<ShellMessage>;
using Row = toolkit::Row<ShellMessage>;
using Box = toolkit::Container<ShellMessage>;
using El = toolkit::Element<ShellMessage>;
using Text = toolkit::Text<ShellMessage>;

constexpr const char* MIDDLE_DOT = "\u00B7";
constexpr float CURVE_NAME_SPACING = 6.0f;
constexpr double TONE_CURVE_PICTURES = 30.0;  // the most pictures a second a plot draws

// The fixed frames of the page hold controls of fixed size inside panel
// paddings and spacings that grow with the UI scale. Each frame grows by just
// what those spacings gain, so it keeps its size at scale 1 and never cuts
// its controls off at a larger one.
float spacing_growth(float scaled, float base, float gaps) {
    // `gaps` is how many spacings of that size lie along the frame. Were a base of 8 scaled to 10,
    // two gaps would add 2 * (10 - 8) = 4; at scale 1 the result is 0.
    return gaps * (scaled - base);
}
// Two paddings of ui_px_8, one at either side of a panel. The same sum serves for widths and for
// the bottom row's height.
float panel_growth() {
    return spacing_growth(trellis::ui_px_8(), 8.0f, 2.0f);
}
float bottom_row_height() {
    return ORGAN_BOTTOM_ROW_HEIGHT + panel_growth();
}
float tone_panel_width() {
    return TONE_PANEL_WIDTH + panel_growth();
}
// The vibrato panel holds three controls and so two gaps. The gaps are ui_px_6 between the
// Compact's tabs and ui_px_10 between the Continental's tab and knobs, and must follow the
// spacings set in bottom_row.
float vibrato_panel_width(bool compact) {
    return VIBRATO_PANEL_WIDTH + panel_growth() +
           (compact ? spacing_growth(trellis::ui_px_6(), 6.0f, 2.0f)
                    : spacing_growth(trellis::ui_px_10(), 10.0f, 2.0f));
}
// Three knobs with two gaps of ui_px_6 between them, as bottom_row lays them out.
float output_panel_width() {
    return OUTPUT_PANEL_WIDTH + panel_growth() + spacing_growth(trellis::ui_px_6(), 6.0f, 2.0f);
}

// What a panel shows besides its widgets' own hover and drag looks (which ask
// for a redraw themselves): the values of its parameters, host modulation
// included, and the UI scale. A panel is drawn again only when this changes.
class PanelKey {
  public:
    // Takes the modulated value alone. Where a plain value must count as well, the caller adds
    // normalized() itself, as the switches in organ_panel_view do.
    PanelKey& add(const framework::params::Param& p) { return add(p.modulated_normalized()); }
    // Hashes the float's bits, copied out with memcpy because reading them through a cast pointer
    // is not allowed by the language. Order counts, so a key must be put together in the same
    // sequence each time to compare equal.
    PanelKey& add(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        hash_ = (hash_ ^ bits) * 0x100000001B3ull;
        return *this;
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A part built again alone, under the UI scale of the view it belongs to,
// whenever what `key` digests moves while the page's view is kept.
// `still_rim`: how far in from its bounds the part draws the same whatever
// it shows, which a rebuild leaves as it is; `opaque_inside`: it paints all
// of the rest opaquely whatever lies beneath.
template <typename Key, typename Build>
El live(Key key, Build build, toolkit::LivePace pace = {}, float still_rim = 0.0f,
        bool opaque_inside = false) {
    // Key and builder are moved into the element and called later, while the view is kept, so what
    // they capture by reference must still be there then. The scale is captured by value at this
    // point.
    auto part = toolkit::Live<ShellMessage>(
                    std::move(key),
                    [build = std::move(build), scale = trellis::UiScale::get()] {
                        // Puts the view's own scale in force until the part is built, whatever
                        // scale holds when the rebuild runs. Spacings such as ui_px_8 are read
                        // inside build().
                        const trellis::UiScale::Scope under(scale);
                        return El(build());
                    },
                    std::move(pace))
                    .still_rim(still_rim);
    if (opaque_inside) return std::move(part).opaque_inside();
    return part;
}

// The key comes by value, so adding the scale leaves the caller's key unchanged. The content is
// already built when this is called; an unchanged key spares the drawing, not the building.
El cached(PanelKey key, El content) {
    return toolkit::Cached<ShellMessage>(key.add(trellis::UiScale::get()).value(),
                                         std::move(content));
}

// Lifts a parameter widget's edits into the page's message type, which the rows and columns here
// are made of.
El widget(toolkit::Element<ParamEdit> e) {
    return std::move(e).map(param_message);
}

El note_text(std::string text) {
    return Text(std::move(text)).size(11.0f).line_height(1.3f).color(trellis::TEXT_MUTED);
}

// The page's standard knob: labelled, 36 across, in the accent.
El standard_knob(FloatParam& param, std::string label, bool disabled = false) {
    return widget(trellis::Knob(param, STANDARD_KNOB_DIAMETER)
                      .label(std::move(label))
                      .label_font(trellis::GEIST)
                      .text_size(11.0f)
                      .colour(trellis::ACCENT)
                      .disabled(disabled));
}

// A template so that the octave and the bass level can share it. The labels become segments in the
// order given.
template <typename P>
El segmented(P& param, std::vector<const char*> labels, Length width) {
    std::vector<trellis::Segment> segments;
    for (const char* l : labels) segments.push_back(trellis::Segment::text(l));
    return widget(trellis::Segmented(param, std::move(segments))
                      .font(trellis::GEIST)
                      .text_size(11.0f)
                      .colour(trellis::ACCENT)
                      .width(width));
}

El tone_curves(std::vector<trellis::ToneCurve> curves) {
    return trellis::ToneCurves<ShellMessage>(std::move(curves))
        .width(Length::fill())
        .height(Length::fill());
}

// A plot built again alone whenever one of the parameters its curves are
// drawn from moves, at most at the displays' picture rate.
template <typename Curves>
El live_tone_curves(std::initializer_list<const framework::params::Param*> inputs, Curves curves) {
    // The pointers are copied into a vector because an initializer_list's array does not outlive
    // the call, while the key is asked for long after. `inputs` must name each parameter that
    // `curves` reads: one left out could move without the plot following.
    return live(
        [inputs = std::vector<const framework::params::Param*>(inputs)] {
            PanelKey key;
            for (const framework::params::Param* q : inputs) key.add(q->normalized());
            return key.value();
        },
        [curves = std::move(curves)] { return tone_curves(curves()); },
        toolkit::LivePace::per_second(TONE_CURVE_PICTURES), trellis::TONE_PLOT_STILL_RIM, true);
}

// The names of a plot's curves in their colours, for the right end of its
// caption. The Compact's curves between them cross every corner of their
// plots at some setting, so their names stand above the plot.
template <std::size_t N>
El curve_names(const std::array<const char*, N>& labels,
               const std::array<toolkit::Color, N>& colours) {
    // Names and colours are paired by index, and the shared N makes the compiler refuse lists of
    // different lengths.
    Row names;
    for (std::size_t k = 0; k < N; ++k) {
        names.push(Text(labels[k])
                       .font(trellis::GEIST_MONO_MEDIUM)
                       .size(10.0f)
                       .line_height(1.3f)
                       .color(colours[k])
                       .wrapping(false));
    }
    return std::move(names).spacing(CURVE_NAME_SPACING);
}

// Curves drawn without their names, which the caption shows.
std::vector<trellis::ToneCurve> unnamed(std::vector<trellis::ToneCurve> curves) {
    // Works on its own copy, so the caller's labels stay unless it moves them in. The names are
    // cleared here because curve_names already shows them in the caption.
    for (trellis::ToneCurve& c : curves) c.label.clear();
    return curves;
}

// The register filters from the lowest (warm) to the highest (cool); the
// sharp voices in three colours of their own.
std::array<toolkit::Color, 6> register_colours() {
    std::array<toolkit::Color, 6> out{};
    // The step runs 0, 0.2, 0.4, 0.6, 0.8, 1, so the first colour is the plain accent and the last
    // the plain blue. The 5 is one less than the array's size and has to change with it.
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = trellis::colour_lerp(trellis::ACCENT, toolkit::Color::rgb8(106, 157, 234),
                                      static_cast<float>(k) / 5.0f);
    }
    return out;
}
// Names and colours share their indexes, and both the caption and the plot take them from here, so
// a curve and its name keep the same colour.
constexpr std::array<const char*, 3> SHARP_VOICE_NAMES = {"Oboe", "Trumpet", "Strings"};
constexpr std::array<toolkit::Color, 3> SHARP_VOICE_COLOURS = {toolkit::Color::rgb8(255, 138, 61),
                                                               toolkit::Color::rgb8(232, 105, 122),
                                                               toolkit::Color::rgb8(94, 206, 109)};

El voice_tab(framework::params::BoolParam& param, const char* caption, toolkit::Color face,
             bool inactive) {
    return widget(trellis::VoiceTab(param, caption, face).inactive(inactive));
}

// A slider's value as the registration line spells it: halves away from
// zero; anything not a number reads as 0.
int footage_digit(float v) {
    // 3.5 gives 4, 0.4 gives 0 and 9 gives 8. fmax returns its other argument when one is not a
    // number, which makes such a value 0. Clamping before the cast keeps the number within what an
    // int holds and within one character for digit().
    return static_cast<int>(std::fmin(std::fmax(std::round(v), 0.0f), 8.0f));
}

// A digest of what the registration line reads: the model, and the digits
// and silences of the sliders or the tabs that are down.
std::uint64_t registration_key(const OrganParams& p) {
    // The leading 1 marks where the digits start, and each tab then shifts in one bit. Seven tabs
    // and five boosters fill 13 bits together with it.
    std::uint64_t key = 1;
    if (p.compact()) {
        for (const auto& tab : p.tabs) key = key << 1 | std::uint64_t{tab.value()};
        for (const auto& mtb : p.mtbs) key = key << 1 | std::uint64_t{mtb.value()};
        // The lowest bit tells the models apart: 1 here, 0 for the Continental below. Without it a
        // pattern of tabs could give the same key as a setting of the sliders, and the line would
        // keep the other model's text.
        return key << 1 | 1u;
    }
    for (const auto& slider : p.sliders) {
        const float v = slider.value();
        // A slider has 18 cases: digit 0 to 8, doubled, plus one when it is silent. The silence is
        // kept apart from the digit because 0.3 and 0 both read as 0, yet the summary's warning
        // tells them apart: 0.3 adds 0 and 0 adds 1. The value 8 adds 16. Six sliders stay far
        // below 64 bits.
        key = key * 18u + static_cast<std::uint64_t>(footage_digit(v)) * 2u + (v <= 0.0f ? 1u : 0u);
    }
    return key << 1;
}

// The line that spells the registration out, built again when it reads
// differently.
El summary_line(const OrganParams& p, toolkit::Font font, float size) {
    // Key and builder both read `p` afresh, so it must outlive the element. The key follows what
    // the line reads, not the raw values: a slider dragged from 3.1 to 3.4 still reads 3 and
    // builds nothing again.
    return toolkit::Live<ShellMessage>(
               [&p] { return registration_key(p); },
               [&p, font, size, scale = trellis::UiScale::get()] {
                   const trellis::UiScale::Scope under(scale);
                   RegistrationSummary s = registration_summary(p);
                   // As wide as its place, whatever it reads: a new text
                   // redraws the line alone, and of it the old and the new
                   // texts' boxes.
                   return El(Box(two_state_label(std::move(s.text), font, std::move(s.note),
                                                 s.warning, size))
                                 .width(Length::fill()));
               })
        .leaves_only();
}

// The summary line and the drawbars of the Continental.
El continental_panel(RavelinoGui& gui) {
    OrganParams& p = *gui.params;
    // Sliders 0 to 3 and 4 to 5, as the end of each range is left out. The weights 2 and 1 match
    // four sliders against two, so both groups give a slider about the same room.
    El drawbars = Row()
                      .push(trellis::portion<ShellMessage>(
                          trellis::labelled_control<ShellMessage>(
                              "Footage", footage_slider_row(p, 0, 4, DRAWBAR_IVORY)),
                          2))
                      .push(trellis::portion<ShellMessage>(
                          trellis::labelled_control<ShellMessage>(
                              "Tone", footage_slider_row(p, 4, 6, DRAWBAR_RED)),
                          1))
                      .spacing(trellis::ui_scale_len(28.0f))
                      .height(Length::fill());
    return model_switch_view(gui, "Sliders",
                             Col()
                                 .push(summary_line(p, trellis::GEIST_MONO_MEDIUM, 16.0f))
                                 .push(std::move(drawbars))
                                 .spacing(trellis::ui_px()));
}

El compact_panel(RavelinoGui& gui) {
    OrganParams& p = *gui.params;
    // Read once for this build and handed to the tabs and the header's note alike. Both change
    // with it, which is why organ_panel_view wraps this panel in a live part that follows the same
    // parameter.
    const bool mtb_on = p.mtbs[4].value();

    Row tabs;
    // Captions are found by the parameter's index here and in the booster loop below, so their
    // tables must keep the order of the parameters. compact_summary relies on the same order.
    for (std::size_t i = 0; i < p.tabs.size(); ++i) {
        tabs.push(voice_tab(p.tabs[i], VOICE_TAB_CAPTIONS[i], DRAWBAR_IVORY, mtb_on));
    }
    Row header;
    header.push(Box(trellis::section_caption<ShellMessage>("Voice tabs")).width(Length::fill()));
    if (mtb_on) header.push(note_text("resting while MTB On is down"));

    Row boosters;
    for (std::size_t i = 0; i < p.mtbs.size(); ++i) {
        boosters.push(voice_tab(p.mtbs[i], BOOSTER_CAPTIONS[i], BOOSTER_GREEN, false));
    }
    // The bass level the host moves builds its switch again alone.
    El bass =
        Col()
            .push(toolkit::Live<ShellMessage>(
                      [&p] { return static_cast<std::uint64_t>(p.bass_level.index()); },
                      [&p, scale = trellis::UiScale::get()] {
                          const trellis::UiScale::Scope under(scale);
                          return segmented(p.bass_level, {"p", "mf", "f"}, Length::fixed(150.0f));
                      })
                      .outset(6.0f))
            .spacing(trellis::ui_px_8());
    // The boosters and the bass switch share the width as 5 to 2. The captions are put on here,
    // outside the bass switch's live part, so its rebuild leaves them alone.
    El lower = Row()
                   .push(trellis::portion<ShellMessage>(
                       trellis::labelled_control<ShellMessage>(
                           "Multi-Tone Booster", std::move(boosters).spacing(trellis::ui_px_6())),
                       5))
                   .push(trellis::portion<ShellMessage>(
                       trellis::labelled_control<ShellMessage>("Manual bass", std::move(bass)), 2))
                   .spacing(trellis::ui_scale_len(20.0f));

    return model_switch_view(gui, "Voices",
                             Col()
                                 .push(summary_line(p, trellis::GEIST_MEDIUM, 14.0f))
                                 .push(Col()
                                           .push(std::move(header))
                                           .push(std::move(tabs).spacing(trellis::ui_px_6()))
                                           .spacing(trellis::ui_px()))
                                 .push(std::move(lower))
                                 // ui_px would overflow the page at the design size by two pixels;
                                 // the Compact has nothing that could give them up.
                                 .spacing(trellis::ui_px_10()));
}

// A panel of the bottom row or the Tone column; its face reaches the frame's
// bottom, level with its neighbours'.
El panel(std::string title, El body) {
    return trellis::titled_panel<ShellMessage>(std::move(title), std::nullopt, std::nullopt,
                                               std::move(body))
        .height(Length::fill());
}

// Lays out the row for one model. The vibrato controls differ between the models, while octave and
// output are the same for both.
El bottom_row(OrganParams& p, bool compact) {
    // Read when the row is built, then used to grey out the other vibrato controls. The row must
    // therefore be built again when the switch moves, which the live part in organ_panel_view sees
    // to. The On tab itself is left active, or vibrato could not be switched back on from here.
    const bool vib_on = p.vib_on.value();
    El vibrato = compact ? El(Row()
                                  .push(voice_tab(p.vib_on, "On", DRAWBAR_IVORY, false))
                                  .push(voice_tab(p.vib_fast, "Fast", DRAWBAR_IVORY, !vib_on))
                                  .push(voice_tab(p.vib_heavy, "Heavy", DRAWBAR_IVORY, !vib_on))
                                  .spacing(trellis::ui_px_6()))
                         : El(Row()
                                  .push(voice_tab(p.vib_on, "On", DRAWBAR_IVORY, false))
                                  .push(standard_knob(p.vib_rate, "Speed", !vib_on))
                                  .push(standard_knob(p.vib_depth, "Depth", !vib_on))
                                  .spacing(trellis::ui_px_10()));
    return Row()
        .push(Box(panel("Vibrato", std::move(vibrato)))
                  .width(Length::fixed(vibrato_panel_width(compact)))
                  .height(Length::fill()))
        .push(Box(panel("Octave", segmented(p.octave, {"\u22122", "\u22121", "0", "+1", "+2"},
                                            Length::fill())))
                  .width(Length::fill()))
        .push(Box(panel("Output", Row()
                                      .push(standard_knob(p.tuning, "Tuning"))
                                      .push(standard_knob(p.click, "Click"))
                                      .push(standard_knob(p.gain, "Gain"))
                                      .spacing(trellis::ui_px_6())))
                  .width(Length::fixed(output_panel_width()))
                  .height(Length::fill()))
        .height(Length::fixed(bottom_row_height()))
        .spacing(ORGAN_PAGE_SPACING);
}

// Lays out the tone knobs under their plots. The Compact has two plots with captioned names, the
// Continental one plot whose curves keep their own labels.
El tone_panel(OrganParams& p, bool compact) {
    std::vector<El> knobs;
    Col body;
    if (compact) {
        knobs.push_back(standard_knob(p.c_round, "Round"));
        knobs.push_back(standard_knob(p.c_sharp_shift, "Sharp"));
        knobs.push_back(standard_knob(p.c_pulse, "Width"));
        knobs.push_back(standard_knob(p.c_mtb_sharp, "Booster"));
        // The names above a plot and the curves in it get their colours from the same function or
        // table, so they match. Each plot lists just the one parameter its curves are computed
        // from: turning Sharp leaves the filter rows' plot as it is, and turning Width or Booster
        // touches neither.
        body.push(trellis::section_caption<ShellMessage>(
                      "Filter rows", curve_names(REGISTER_LABELS, register_colours())))
            .push(live_tone_curves(
                {&p.c_round},
                [&p] { return unnamed(octave_curves(p.c_round.value(), register_colours())); }))
            .push(trellis::section_caption<ShellMessage>(
                "Sharp voices", curve_names(SHARP_VOICE_NAMES, SHARP_VOICE_COLOURS)))
            .push(live_tone_curves(
                {&p.c_sharp_shift},
                [&p] {
                    return unnamed(sharp_voice_curves(
                        p.c_sharp_shift.value(), SHARP_VOICE_COLOURS,
                        {SHARP_VOICE_NAMES[0], SHARP_VOICE_NAMES[1], SHARP_VOICE_NAMES[2]}));
                }))
            .push(trellis::spread_row<ShellMessage>(std::move(knobs)))
            .push(note_text("The mod wheel is the knee lever: it adds to Booster."));
    } else {
        knobs.push_back(standard_knob(p.flute_hz, "Flute"));
        knobs.push_back(standard_knob(p.reed_tilt, "Reed"));
        knobs.push_back(standard_knob(p.oct_tone, "Edge"));
        knobs.push_back(standard_knob(p.pulse, "Width"));
        knobs.push_back(standard_knob(p.low_cut, "Low cut"));
        // Called again at each rebuild of the plot, so it reads the parameters then and not now.
        // Low cut is read once and goes into both curves. Tone sliders 4 and 5 set the levels of
        // flute and reed, in that order.
        const auto curves = [&p] {
            const float low_cut = p.low_cut.value();
            std::vector<trellis::ToneCurve> out;
            out.push_back(
                {flute_curve_db(p.flute_hz.value(), low_cut, flute_level_db(p.sliders[4].value())),
                 "~ flute", trellis::ACCENT});
            out.push_back(
                {reed_curve_db(p.reed_tilt.value(), low_cut, reed_level_db(p.sliders[5].value())),
                 "M reed", DRAWBAR_RED});
            return out;
        };
        // The inputs are the five parameters the lambda above reads. Edge and Width have knobs
        // here but shape no curve, so they are not among them.
        body
            .push(live_tone_curves(
                {&p.flute_hz, &p.reed_tilt, &p.low_cut, &p.sliders[4], &p.sliders[5]}, curves))
            .push(trellis::spread_row<ShellMessage>(std::move(knobs)));
    }
    return Box(panel("Tone", std::move(body).spacing(trellis::ui_px_8())))
        .width(Length::fixed(tone_panel_width()))
        .height(Length::fill());
}

// Relies on footage_digit staying within 0 to 8: a 10 would give the character after '9', not two
// digits.
std::string digit(float v) {
    return std::string(1, static_cast<char>('0' + footage_digit(v)));
}

// Captions may be broken over lines for the narrow tabs; on one line the break reads as a plus.
// "A\nB" becomes "A + B".
std::string joined_caption(const char* caption) {
    std::string out;
    for (const char* c = caption; *c; ++c) {
        if (*c == '\n') {
            out += " + ";
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace

// Expects the four footages first and then ~ and M. The values 8, 8, 0, 3.5, 8, 0 read "8 8 0 4 ·
// 8 0". What this spells from the sliders must stay covered by registration_key, or the line would
// not follow.
RegistrationSummary continental_summary(const std::array<float, 6>& s) {
    RegistrationSummary out;
    const std::string dot = MIDDLE_DOT;
    out.text = digit(s[0]) + " " + digit(s[1]) + " " + digit(s[2]) + " " + digit(s[3]) + " " + dot +
               " " + digit(s[4]) + " " + digit(s[5]);
    // Tests the raw values, not the digits shown: with ~ at 0.3 and M at 0 both read 0, but there
    // is no warning, as ~ is still a little up.
    out.warning = s[4] <= 0.0f && s[5] <= 0.0f;
    out.note =
        out.warning ? "~ and M are both down: nothing sounds." : "16' 8' 4' IV " + dot + " ~ M";
    return out;
}

// Boosters 0 to 2 are the footages, 3 is All and 4 is MTB On. With MTB On down the voice tabs are
// left out of the text; with it up the other boosters are.
RegistrationSummary compact_summary(const std::array<bool, 7>& tabs,
                                    const std::array<bool, 5>& boosters) {
    const std::string dot = std::string(" ") + MIDDLE_DOT + " ";
    RegistrationSummary out;
    // Decided first, because the Booster takes the tabs' place however many of them are down.
    if (boosters[4]) {
        std::string footages;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!boosters[i]) continue;
            footages += ' ';
            footages += BOOSTER_CAPTIONS[i];
        }
        // All does not count as a footage: with MTB On and All down but none of the first three,
        // this warning is still the result.
        if (footages.empty()) {
            return {"Booster, no footage",
                    "MTB On with no 16', 8' or 4' tab: the treble is silent.", true};
        }
        // Each footage brought its own leading space, so none is added here. With boosters 0, 2
        // and 3 down the text is "Booster", the captions of 0 and 2, then " · All".
        out.text = "Booster" + footages + (boosters[3] ? dot + "All" : std::string());
        out.note = "MTB On: the Booster replaces the voice tabs.";
        return out;
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (!tabs[i]) continue;
        // The dot goes in before a name and just when one is already there, so it stands between
        // names and not at either end.
        if (!out.text.empty()) out.text += dot;
        out.text += joined_caption(VOICE_TAB_CAPTIONS[i]);
    }
    // An empty text means the loop found no tab down, so no separate count is kept.
    if (out.text.empty()) {
        return {"No voice tabs down", "No tab is down: the treble is silent.", true};
    }
    out.note = "Voice tabs, at the footages their names give.";
    return out;
}

// Copies the values into plain arrays, so that the two functions that spell them out know nothing
// of parameters and can be called with bare numbers.
RegistrationSummary registration_summary(const OrganParams& p) {
    if (p.compact()) {
        std::array<bool, 7> tabs{};
        std::array<bool, 5> boosters{};
        for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i] = p.tabs[i].value();
        for (std::size_t i = 0; i < boosters.size(); ++i) boosters[i] = p.mtbs[i].value();
        return compact_summary(tabs, boosters);
    }
    std::array<float, 6> sliders{};
    for (std::size_t i = 0; i < sliders.size(); ++i) sliders[i] = p.sliders[i].value();
    return continental_summary(sliders);
}

// Lists the parameters the page can follow without its whole view being built again. The pointers
// lead into `p`, which must outlive the list. The model and the octave are not among them; the
// model settles which panels organ_panel_view puts up at all.
std::vector<const framework::params::Param*> organ_live_params(const OrganParams& p) {
    std::vector<const framework::params::Param*> out;
    for (const auto& slider : p.sliders) out.push_back(&slider);
    for (const auto& tab : p.tabs) out.push_back(&tab);
    // MTB On (it rests the voice tabs and adds a note), the bass level and
    // Vibrato On (it enables the other vibrato controls) build their panel
    // again, alone.
    for (const auto& mtb : p.mtbs) out.push_back(&mtb);
    for (const framework::params::Param* q : std::initializer_list<const framework::params::Param*>{
             &p.bass_level, &p.vib_on, &p.vib_fast, &p.vib_heavy, &p.vib_rate, &p.vib_depth,
             &p.tuning, &p.click, &p.gain, &p.flute_hz, &p.reed_tilt, &p.oct_tone, &p.pulse,
             &p.low_cut, &p.c_round, &p.c_sharp_shift, &p.c_pulse, &p.c_mtb_sharp}) {
        out.push_back(q);
    }
    return out;
}

// A warning swaps the two colours: the text turns muted and the note below it takes the accent, so
// the eye goes to the reason. Neither line wraps, which keeps the label two lines tall whatever it
// reads.
El two_state_label(std::string text, toolkit::Font font, std::string note, bool warning,
                   float size) {
    return Col()
        .push(Text(std::move(text))
                  .font(font)
                  .size(size)
                  .line_height(1.3f)
                  .color(warning ? trellis::TEXT_MUTED : trellis::ACCENT)
                  .wrapping(false))
        .push(Text(std::move(note))
                  .size(11.0f)
                  .line_height(1.3f)
                  .color(warning ? trellis::ACCENT : trellis::TEXT_MUTED)
                  .wrapping(false))
        .spacing(2.0f);
}

// Shows the sliders from `first` up to but not including `end`, cut short at the last slider there
// is. With 4 and 6 it shows sliders 4 and 5; a range that starts beyond the last gives an empty
// row. The captions follow the slider's own index, not its place in the row.
El footage_slider_row(OrganParams& params, std::size_t first, std::size_t end,
                      toolkit::Color body) {
    Row row;
    for (std::size_t i = first; i < end && i < params.sliders.size(); ++i) {
        row.push(widget(trellis::DrawbarSlider(params.sliders[i], FOOTAGE_CAPTIONS[i], body)
                            .fill_colour(trellis::ACCENT)
                            .caption_font(trellis::GEIST)
                            .text_size(11.0f)
                            .width(Length::fixed(40.0f))
                            .height(Length::fill())));
    }
    return std::move(row).spacing(trellis::ui_px_8()).height(Length::fill());
}

// Wraps a model's panel under a title bar that carries the switch between the two models. Both
// panels come through here, so the switch stays in the same place when the model changes.
El model_switch_view(RavelinoGui& gui, std::string caption, El content) {
    const OrganModel current =
        gui.params->compact() ? OrganModel::Compact : OrganModel::Continental;
    Row pair;
    for (const OrganModel m : {OrganModel::Continental, OrganModel::Compact}) {
        const bool active = m == current;
        // The button for the current model sends SetModel too, so whoever handles the message must
        // expect the model that is already set. The style function runs after this loop and so
        // captures `active` by value.
        pair.push(
            toolkit::Button<ShellMessage>(Text(std::string(fmt(m)))
                                              .font(active ? trellis::GEIST_MEDIUM : trellis::GEIST)
                                              .size(11.0f)
                                              .line_height(1.3f))
                .padding(toolkit::Padding::symmetric(0.0f, 8.0f))
                .style([active](trellis::ButtonStatus s) {
                    return trellis::tab_button_style(active, s);
                })
                .on_press(ShellMessage(SetModel{m})));
    }
    El strip = Box(std::move(pair).spacing(2.0f))
                   .padding(2.0f)
                   .height(Length::fixed(18.0f))
                   .style(trellis::tab_strip_style());
    return trellis::titled_panel<ShellMessage>(std::move(caption), std::nullopt, std::move(strip),
                                               std::move(content))
        .width(Length::fill())
        .height(Length::fill());
}

// Puts the page together. The keys are taken from the values at this moment, while the live parts
// below read theirs again later.
El organ_panel_view(RavelinoGui& gui) {
    OrganParams& p = *gui.params;
    const bool compact = p.compact();
    // A digest of the model and its controls as the view is built. The live part below takes a
    // copy of it and starts from that at each rebuild.
    PanelKey model_key;
    model_key.add(p.model).add(p.bass_level);
    for (const auto& slider : p.sliders) model_key.add(slider);
    for (const auto& tab : p.tabs) model_key.add(tab);
    for (const auto& mtb : p.mtbs) model_key.add(mtb);
    // What the bottom row shows for either model. The parameters of both go in, so one that the
    // current model does not display can change the key as well.
    PanelKey bottom_key;
    for (const framework::params::Param* q : std::initializer_list<const framework::params::Param*>{
             &p.model, &p.vib_on, &p.vib_fast, &p.vib_heavy, &p.vib_rate, &p.vib_depth, &p.octave,
             &p.tuning, &p.click, &p.gain}) {
        bottom_key.add(*q);
    }
    // Sliders 4 and 5 belong here though their widgets stand in another panel, since they set the
    // levels of the Continental's flute and reed curves.
    PanelKey tone_key;
    for (const framework::params::Param* q : std::initializer_list<const framework::params::Param*>{
             &p.model, &p.flute_hz, &p.reed_tilt, &p.oct_tone, &p.pulse, &p.low_cut, &p.c_round,
             &p.c_sharp_shift, &p.c_pulse, &p.c_mtb_sharp, &p.sliders[4], &p.sliders[5]}) {
        tone_key.add(*q);
    }
    // The switches that change what a panel holds build it again alone.
    const auto switches = [](std::initializer_list<const framework::params::Param*> list) {
        return [list = std::vector<const framework::params::Param*>(list)] {
            PanelKey key;
            for (const framework::params::Param* q : list) key.add(*q).add(q->normalized());
            return key.value();
        };
    };
    // The left column fills the width that the tone panel, with its fixed one, leaves over. The
    // tone panel has no live part around it, as no switch changes what it holds within one model;
    // its plots follow their parameters by themselves.
    return Row()
        .push(
            Col()
                // MTB On rests the Compact's voice tabs; the Continental
                // shows it nowhere.
                .push(live(
                    switches(
                        compact ? std::initializer_list<const framework::params::Param*>{&p.mtbs[4]}
                                : std::initializer_list<const framework::params::Param*>{}),
                    [&gui, compact, model_key] {
                        // A copy, so that each rebuild starts from the view's digest and not from
                        // the one before. MTB On and the bass level are added as they are now:
                        // otherwise a rebuild after MTB On moved would carry the old key, and the
                        // old drawing would be kept.
                        PanelKey key = model_key;
                        OrganParams& q = *gui.params;
                        key.add(q.mtbs[4]).add(q.bass_level);
                        return cached(key, compact ? compact_panel(gui) : continental_panel(gui));
                    }))
                .push(live(switches({&p.vib_on}),
                           [&p, compact, bottom_key] {
                               // The same pattern as above: the view's digest plus the present
                               // value of Vibrato On, the one switch that builds this row again.
                               PanelKey key = bottom_key;
                               key.add(p.vib_on);
                               return cached(key, bottom_row(p, compact));
                           }))
                .width(Length::fill())
                .height(Length::fill())
                .spacing(ORGAN_PAGE_SPACING))
        .push(cached(tone_key, tone_panel(p, compact)))
        .height(Length::fill())
        .spacing(ORGAN_PAGE_SPACING);
}

}  // namespace ravelino

#endif  // RAVELINO_EDITOR
