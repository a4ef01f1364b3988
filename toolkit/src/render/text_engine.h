#pragma once
// Text shaping and measuring: HarfBuzz shapes UTF-8 over FreeType faces
// loaded from the fonts compiled into the binary; a code point missing from
// the requested face falls back to the other faces, then to a system font
// that has it. Shaped lines are cached.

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
    const Line& shape_line(std::string_view line, int face);
    bool add_face(FT_FaceRec_* ft, std::span<const std::uint8_t> bytes, const char* path);
    // A system font face holding the code point, loaded on first need; -1 when none does.
    int system_face_for(char32_t cp);
    // Wraps a paragraph at max_em (infinite: one segment).
    static std::vector<Segment> wrap(const Line& line, float max_em);
    template <typename F>
    void for_each_line(const TextSpec& text, int face, float max_width, F&& f);

    void* library_ = nullptr;
    std::vector<std::unique_ptr<Face>> faces_;
    std::unordered_map<std::string, Line> cache_;
    std::unordered_map<char32_t, int> system_faces_;     // code point -> face (-1: none)
    std::unordered_map<std::string, int> system_files_;  // font file -> face
    mutable std::mutex mutex_;
};

}  // namespace toolkit
