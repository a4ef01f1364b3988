#include "render/text_engine.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H
#include FT_SYSTEM_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace toolkit {

namespace embedded {
struct FontBlob {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};
extern const FontBlob FONT_BLOBS[];
}  // namespace embedded

namespace {

constexpr std::size_t CACHE_LIMIT = 4096;
const cairo_user_data_key_t FT_FACE_KEY{};

// FreeType's own memory record (from FT_Init_FreeType) is freed only with the
// last library reference, which Cairo may hold until the process ends; a
// static record of our own never needs freeing.
void* ft_alloc(FT_Memory, long size) {
    return std::malloc(static_cast<std::size_t>(size));
}
void ft_free(FT_Memory, void* block) {
    std::free(block);
}
void* ft_realloc(FT_Memory, long, long size, void* block) {
    return std::realloc(block, static_cast<std::size_t>(size));
}
FT_MemoryRec_ FT_MEMORY{nullptr, ft_alloc, ft_free, ft_realloc};

struct FtRelease {
    FT_Face face;
    FT_Library library;
};

void release_ft_face(void* data) {
    auto* r = static_cast<FtRelease*>(data);
    FT_Done_Face(r->face);
    FT_Done_Library(r->library);
    delete r;
}

// Decodes one UTF-8 code point at i, advancing i; malformed bytes give U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

struct TextEngine::Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    cairo_font_face_t* cairo = nullptr;
    std::string family;
    int weight = 400;
    float ascent = 0.8f;   // em
    float descent = 0.2f;  // em
    float upem = 1000.0f;

    ~Face() {
        if (hb) hb_font_destroy(hb);
        // cairo owns the FreeType face from here and releases it with the font face.
        if (cairo) cairo_font_face_destroy(cairo);
    }
    [[nodiscard]] bool has(char32_t cp) const { return FT_Get_Char_Index(ft, cp) != 0; }
};

std::shared_ptr<TextEngine> TextEngine::shared() {
    static std::shared_ptr<TextEngine> engine = std::make_shared<TextEngine>();
    return engine;
}

TextEngine::TextEngine() {
    FT_Library lib = nullptr;
    if (FT_New_Library(&FT_MEMORY, &lib) != 0) return;
    FT_Add_Default_Modules(lib);
    FT_Set_Default_Properties(lib);
    library_ = lib;
    for (const embedded::FontBlob* b = embedded::FONT_BLOBS; b->name != nullptr; ++b) {
        load_font({b->data, b->size});
    }
}

TextEngine::~TextEngine() {
    faces_.clear();
    if (library_) FT_Done_Library(static_cast<FT_Library>(library_));
}

bool TextEngine::load_font(std::span<const std::uint8_t> bytes) {
    if (!library_) return false;
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(static_cast<FT_Library>(library_), bytes.data(),
                           static_cast<FT_Long>(bytes.size()), 0, &ft) != 0) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return add_face(ft, bytes, nullptr);
}

// Takes over a FreeType face; the caller holds the mutex.
bool TextEngine::add_face(FT_Face ft, std::span<const std::uint8_t> bytes, const char* path) {
    auto lib = static_cast<FT_Library>(library_);
    auto face = std::make_unique<Face>();
    face->ft = ft;
    face->family = ft->family_name ? ft->family_name : "";
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)))
        face->weight = os2->usWeightClass;
    face->upem = ft->units_per_EM > 0 ? static_cast<float>(ft->units_per_EM) : 1000.0f;
    face->ascent = static_cast<float>(ft->ascender) / face->upem;
    face->descent = -static_cast<float>(ft->descender) / face->upem;

    hb_blob_t* blob = path ? hb_blob_create_from_file(path)
                           : hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size()),
                                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hb_face = hb_face_create(blob, static_cast<unsigned>(ft->face_index));
    face->hb = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);

    face->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
    FT_Reference_Library(lib);
    auto* release = new FtRelease{ft, lib};
    if (cairo_font_face_set_user_data(face->cairo, &FT_FACE_KEY, release, release_ft_face) !=
        CAIRO_STATUS_SUCCESS) {
        release_ft_face(release);
    }
    faces_.push_back(std::move(face));
    return true;
}

int TextEngine::system_face_for(char32_t cp) {
    if (auto it = system_faces_.find(cp); it != system_faces_.end()) return it->second;
    int found = -1;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, cp);
    FcPatternAddCharSet(pattern, FC_CHARSET, set);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* has = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, cp)) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            const std::string path(reinterpret_cast<const char*>(file));
            const std::string key = path + "#" + std::to_string(index);
            if (auto it = system_files_.find(key); it != system_files_.end()) {
                found = it->second;
            } else {
                FT_Face ft = nullptr;
                if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), index, &ft) == 0 &&
                    add_face(ft, {}, path.c_str())) {
                    found = static_cast<int>(faces_.size()) - 1;
                }
                system_files_[key] = found;
            }
        }
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(set);
    FcPatternDestroy(pattern);
    system_faces_[cp] = found;
    return found;
}

std::size_t TextEngine::face_count() const {
    std::lock_guard lock(mutex_);
    return faces_.size();
}

int TextEngine::resolve(const Font& font) const {
    std::lock_guard lock(mutex_);
    int best = -1;
    int best_distance = 0;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i]->family != font.family) continue;
        const int d = std::abs(faces_[i]->weight - static_cast<int>(font.weight));
        if (best < 0 || d < best_distance) {
            best = static_cast<int>(i);
            best_distance = d;
        }
    }
    return best < 0 ? 0 : best;
}

std::string TextEngine::family_name(int face) const {
    std::lock_guard lock(mutex_);
    if (face < 0 || static_cast<std::size_t>(face) >= faces_.size()) return {};
    return faces_[static_cast<std::size_t>(face)]->family;
}

const TextEngine::Line& TextEngine::shape_line(std::string_view line, int primary) {
    std::string key = std::to_string(primary);
    key.push_back('\x1f');
    key.append(line);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (cache_.size() >= CACHE_LIMIT) cache_.clear();

    Line out;
    if (faces_.empty()) return cache_.emplace(std::move(key), std::move(out)).first->second;
    const auto face_for = [&](char32_t cp) {
        if (cp < 0x20 || cp == ' ' || faces_[static_cast<std::size_t>(primary)]->has(cp))
            return primary;
        for (std::size_t f = 0; f < faces_.size(); ++f) {
            if (faces_[f]->has(cp)) return static_cast<int>(f);
        }
        const int system = system_face_for(cp);
        return system >= 0 ? system : primary;
    };

    hb_buffer_t* buffer = hb_buffer_create();
    float pen = 0.0f;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t run_start = i;
        std::size_t probe = i;
        const int face = face_for(next_code_point(line, probe));
        std::size_t run_end = probe;
        while (run_end < line.size()) {
            std::size_t next = run_end;
            if (face_for(next_code_point(line, next)) != face) break;
            run_end = next;
        }
        i = run_end;

        const Face& f = *faces_[static_cast<std::size_t>(face)];
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, line.data() + run_start, static_cast<int>(run_end - run_start),
                           0, static_cast<int>(run_end - run_start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            const std::size_t cluster = run_start + infos[g].cluster;
            const float advance = static_cast<float>(pos[g].x_advance) / f.upem;
            out.glyphs.push_back({infos[g].codepoint, face,
                                  pen + static_cast<float>(pos[g].x_offset) / f.upem,
                                  -static_cast<float>(pos[g].y_offset) / f.upem, advance,
                                  cluster < line.size() && line[cluster] == ' '});
            pen += advance;
        }
    }
    hb_buffer_destroy(buffer);
    out.advance = pen;
    return cache_.emplace(std::move(key), std::move(out)).first->second;
}

std::vector<TextEngine::Segment> TextEngine::wrap(const Line& line, float max_em) {
    std::vector<Segment> out;
    const auto& g = line.glyphs;
    const auto width_of = [&](std::size_t b, std::size_t e) {
        while (e > b && g[e - 1].space) --e;  // trailing spaces do not count
        return e > b ? g[e - 1].x + g[e - 1].advance - g[b].x : 0.0f;
    };
    if (!std::isfinite(max_em) || g.empty()) {
        out.push_back({0, g.size(), g.empty() ? 0.0f : g.front().x, line.advance});
        return out;
    }
    std::size_t begin = 0;
    std::size_t last_break = 0;  // a glyph index after a space, 0 when none in this line
    for (std::size_t k = 0; k < g.size(); ++k) {
        const float right = g[k].x + g[k].advance - g[begin].x;
        if (right > max_em && !g[k].space && k > begin) {
            const std::size_t cut = last_break > begin ? last_break : k;
            out.push_back({begin, cut, g[begin].x, width_of(begin, cut)});
            begin = cut;
            last_break = 0;
            // Leading spaces of the new line are skipped.
            while (begin < g.size() && g[begin].space) ++begin;
            if (begin > k) k = begin - 1;
            continue;
        }
        if (g[k].space) last_break = k + 1;
    }
    if (begin < g.size() || out.empty()) {
        out.push_back(
            {begin, g.size(), begin < g.size() ? g[begin].x : 0.0f, width_of(begin, g.size())});
    }
    return out;
}

template <typename F>
void TextEngine::for_each_line(const TextSpec& text, int face, float max_width, F&& f) {
    const float max_em = text.wrap && text.size > 0.0f ? max_width / text.size : INFINITE;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.content.find('\n', start);
        const std::string_view paragraph = text.content.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const Line& line = shape_line(paragraph, face);
        for (const Segment& s : wrap(line, max_em)) f(line, s);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

Size TextEngine::measure(const TextSpec& text, float max_width) {
    const int face = resolve(text.font);
    std::lock_guard lock(mutex_);
    float width = 0.0f;
    std::size_t lines = 0;
    for_each_line(text, face, max_width, [&](const Line&, const Segment& s) {
        width = std::fmax(width, s.width * text.size);
        ++lines;
    });
    return {width, static_cast<float>(lines) * text.size * text.line_height};
}

std::vector<int> TextEngine::faces_used(const TextSpec& text) {
    const int face = resolve(text.font);
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const Glyph& g : shape_line(text.content, face).glyphs) {
        if (out.empty() || out.back() != g.face) out.push_back(g.face);
    }
    return out;
}

void TextEngine::draw(cairo_t* cr, const TextSpec& text, const Rectangle& box) {
    if (text.content.empty()) return;
    const float wrap_width = std::isfinite(box.width) ? box.width : INFINITE;
    const Size size = measure(text, wrap_width);
    const int primary = resolve(text.font);
    std::lock_guard lock(mutex_);
    if (faces_.empty()) return;
    const Face& pf = *faces_[static_cast<std::size_t>(primary)];
    const float line_px = text.size * text.line_height;
    float top = box.y;
    if (std::isfinite(box.height)) top += align_offset(text.vertical, box.height, size.height);

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, text.size);

    std::vector<cairo_glyph_t> glyphs;
    for_each_line(text, primary, wrap_width, [&](const Line& line, const Segment& seg) {
        float x = box.x;
        if (std::isfinite(box.width))
            x += align_offset(text.horizontal, box.width, seg.width * text.size);
        const float baseline =
            top + (line_px - (pf.ascent + pf.descent) * text.size) / 2.0f + pf.ascent * text.size;
        std::size_t k = seg.begin;
        while (k < seg.end) {
            const int face = line.glyphs[k].face;
            glyphs.clear();
            for (; k < seg.end && line.glyphs[k].face == face; ++k) {
                const Glyph& g = line.glyphs[k];
                glyphs.push_back({g.index, static_cast<double>(x + (g.x - seg.x0) * text.size),
                                  static_cast<double>(baseline + g.y * text.size)});
            }
            cairo_set_font_face(cr, faces_[static_cast<std::size_t>(face)]->cairo);
            cairo_set_font_size(cr, text.size);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        top += line_px;
    });
}

}  // namespace toolkit
