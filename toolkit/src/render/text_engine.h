#pragma once
// Text shaping and measuring: HarfBuzz shapes UTF-8 over FreeType faces
// loaded from the fonts compiled into the binary; a code point missing from
// the requested face falls back to the other faces, then to a system font
// that has it. Shaped texts are kept, with their line breaks, so a text seen
// recently is measured and drawn without shaping it again.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry.h"
#include "layout/length.h"

using cairo_t = struct _cairo;
struct FT_FaceRec_;

namespace toolkit {

enum class Weight : std::uint16_t { Normal = 400, Medium = 500, Semibold = 600, Bold = 700 };

struct Font {
    std::string_view family = "Geist";
    Weight weight = Weight::Normal;
    friend constexpr bool operator==(const Font&, const Font&) = default;
};

inline constexpr Font DEFAULT_FONT{"Geist", Weight::Normal};
inline constexpr float DEFAULT_TEXT_SIZE = 16.0f;
inline constexpr float DEFAULT_LINE_HEIGHT = 1.3f;

// One block of text to measure or draw.
struct TextSpec {
    std::string_view content;
    Font font = DEFAULT_FONT;
    float size = DEFAULT_TEXT_SIZE;
    float line_height = DEFAULT_LINE_HEIGHT;  // relative to size
    Alignment horizontal = Alignment::Start;
    Alignment vertical = Alignment::Start;
    // Break lines at spaces (or, for a single long word, between characters)
    // so that none is wider than the box it is measured or drawn in.
    bool wrap = false;
};

class TextEngine {
  public:
    // The engine holding the embedded fonts, built on first use.
    static std::shared_ptr<TextEngine> shared();
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // Adds a font from memory that must outlive the engine; false when it is not a font.
    bool load_font(std::span<const std::uint8_t> bytes);

    [[nodiscard]] int resolve(const Font& font) const;
    [[nodiscard]] std::string family_name(int face) const;
    [[nodiscard]] std::size_t face_count() const;

    // Width and height of the text block (lines split at '\n', and wrapped
    // at max_width when the text asks for wrapping).
    [[nodiscard]] Size measure(const TextSpec& text, float max_width = INFINITE);
    // Draws the block into the box (top-left of its first line at box.x, box.y),
    // aligned within the box's size and wrapped at its width when asked.
    void draw(cairo_t* cr, const TextSpec& text, const Rectangle& box);
    // The faces that shaping used for the text, in run order (for checks).
    [[nodiscard]] std::vector<int> faces_used(const TextSpec& text);
    // How many draws went through a kept mask instead of Cairo (for checks).
    [[nodiscard]] std::uint64_t masked_draws() const;
    // Texts and bytes the kept layouts and masks hold (for checks).
    [[nodiscard]] std::size_t kept_layouts() const;
    [[nodiscard]] std::size_t kept_bytes() const;

  private:
    struct Face;
    struct Glyph {
        std::uint32_t index;
        int face;
        float x;  // em units from the line start
        float y;
        float advance;
        bool space;  // a break may follow it
    };
    struct Line {
        std::vector<Glyph> glyphs;
        float advance = 0.0f;  // em units
    };
    // One drawn line: a range of a shaped paragraph's glyphs.
    struct Segment {
        std::size_t begin;
        std::size_t end;
        float x0;     // em position of the first glyph
        float width;  // em, trailing spaces left out
    };
    // A glyph as drawn: its device pixel (Cairo rounds glyph origins to whole
    // pixels) from the first glyph's.
    struct PixelGlyph {
        std::uint32_t index;
        int face;
        int x;
        int y;
        friend bool operator==(const PixelGlyph&, const PixelGlyph&) = default;
    };
    // A drawn text's glyphs as one coverage mask, the sum of their images
    // (as Cairo adds overlapping glyphs), kept to draw it again with any colour.
    struct Mask {
        double size_x = 0.0;  // font size in device pixels across and down
        double size_y = 0.0;
        std::vector<PixelGlyph> glyphs;
        std::vector<std::size_t> run_ends;  // where each call to Cairo would end
        int left = 0;                       // coverage box from the first glyph's pixel
        int top = 0;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> coverage;  // empty until drawn twice
        // Pixels Cairo composites more than once (glyphs of one run drawn one
        // by one, or of several runs, sharing them): their coverages in
        // order, from `first` in shared_coverage; 0 in `coverage`.
        struct Shared {
            int x;
            int y;
            std::uint32_t first;
            std::uint32_t count;
        };
        std::vector<Shared> shared;
        std::vector<std::uint8_t> shared_coverage;
        bool cairo_only = false;  // no mask could be made
        std::uint64_t used = 0;
    };
    // One text shaped in one font: its paragraphs' glyphs one after another,
    // and its lines unbroken (as infinite and as finite widths lay them) and
    // at the last width that broke them.
    struct Layout {
        int face = 0;
        std::vector<Glyph> glyphs;
        std::vector<Segment> natural;   // one a paragraph, widths with trailing spaces
        std::vector<Segment> unbroken;  // one a paragraph, widths without them
        float reach = 0.0f;             // em a finite width needs to break none
        float wrapped_at = -1.0f;       // em width `wrapped` was broken at
        std::vector<Segment> wrapped;
        std::vector<Mask> masks;
        std::size_t bytes = 0;  // memory held, for the cache's bound
    };
    // A glyph placed for drawing, in user space.
    struct Placed {
        std::uint32_t index;
        int face;
        double x;
        double y;
    };
    struct LayoutKey {
        std::string text;
        std::string family;
        std::uint16_t weight;
    };
    struct LayoutView {
        std::string_view text;
        std::string_view family;
        std::uint16_t weight;
    };
    struct LayoutHash {
        using is_transparent = void;
        std::size_t operator()(const LayoutView& k) const noexcept;
        std::size_t operator()(const LayoutKey& k) const noexcept {
            return (*this)(LayoutView{k.text, k.family, k.weight});
        }
    };
    struct LayoutEqual {
        using is_transparent = void;
        static LayoutView view(const LayoutKey& k) { return {k.text, k.family, k.weight}; }
        static LayoutView view(const LayoutView& k) { return k; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            const LayoutView x = view(a), y = view(b);
            return x.weight == y.weight && x.text == y.text && x.family == y.family;
        }
    };
    using LayoutMap =
        std::unordered_map<LayoutKey, std::unique_ptr<Layout>, LayoutHash, LayoutEqual>;

    Line shape_line(std::string_view line, int face);
    // The text's layout in its font, shaped on first need; the caller holds the mutex.
    Layout& layout(const TextSpec& text);
    // The layout's lines at max_em (infinite: unbroken, trailing spaces counted).
    static const std::vector<Segment>& lines(Layout& layout, float max_em);
    // Draws the placed glyphs through the layout's kept mask for them; false,
    // drawing nothing, where the target, clip or source asks for Cairo.
    bool draw_kept(cairo_t* cr, Layout& layout, float size);
    // A colour times each coverage level, premultiplied.
    const std::uint32_t* colour_times(std::uint32_t colour);
    // Renders a mask's coverage with Cairo; false when it cannot.
    bool render_mask(Mask& mask);
    bool add_face(FT_FaceRec_* ft, std::span<const std::uint8_t> bytes, const char* path);
    [[nodiscard]] int resolve_locked(const Font& font) const;
    // A system font face holding the code point, loaded on first need; -1 when none does.
    int system_face_for(char32_t cp);
    // Wraps a paragraph at max_em (infinite: one segment).
    static std::vector<Segment> wrap(std::span<const Glyph> g, float advance, float max_em);

    void* library_ = nullptr;
    std::vector<std::unique_ptr<Face>> faces_;
    // Layouts in two generations: when the newer outgrows its bound the older
    // is dropped and the newer takes its place; a layout used again moves
    // back into the newer one.
    LayoutMap layouts_;
    LayoutMap older_layouts_;
    std::size_t layout_bytes_ = 0;
    std::size_t older_layout_bytes_ = 0;
    std::uint64_t draws_ = 0;
    std::uint64_t masked_draws_ = 0;
    std::vector<Placed> placed_;         // the glyphs of the text being drawn
    std::vector<std::size_t> run_ends_;  // where its runs of one face and line end
    std::vector<PixelGlyph> pixel_glyphs_;
    std::vector<std::uint32_t> row_;
    struct ColourTable {
        std::uint32_t colour = 0;
        bool filled = false;
        std::array<std::uint32_t, 256> values{};
    };
    std::array<ColourTable, 8> colour_tables_;
    std::size_t next_colour_table_ = 0;
    std::unordered_map<char32_t, int> system_faces_;     // code point -> face (-1: none)
    std::unordered_map<std::string, int> system_files_;  // font file -> face
    mutable std::mutex mutex_;
};

}  // namespace toolkit
