/*
 * Shapes UTF-8 text into glyphs, wraps it, measures it and draws it with Cairo. layout shapes a
 * text once in em units, so one result serves different sizes, and keeps it in a cache of two
 * generations; lines breaks it for a width, and measure and draw scale the outcome. draw first
 * offers the placed glyphs to draw_kept, which puts a stored coverage mask straight into the
 * target's pixels, and lets Cairo draw them when that returns false. The entry points hold mutex_
 * around the faces, the cache and the scratch vectors, and their helpers rely on it.
 */
#include "render/text_engine.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>

#include "render/pixel_blit.h"
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H
#include FT_SYSTEM_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// Each generation of kept layouts holds at most this many texts and bytes,
// so the two together stay under twice that.
constexpr std::size_t LAYOUT_LIMIT = 512;
// 2 MiB for one generation, counted by the estimates in Layout::bytes and not by the allocator.
constexpr std::size_t LAYOUT_BYTES = std::size_t{2} << 20;
// Placements of one text kept as masks, and the largest mask kept.
constexpr std::size_t MASKS_PER_LAYOUT = 4;
// One byte of coverage per pixel, so a mask may cover 65536 pixels, such as 256 by 256;
// render_mask refuses larger ones.
constexpr std::size_t MASK_PIXELS = 64 * 1024;
// Cairo identifies user data by the key's address, so this object's value does not matter but
// there must be only one of it.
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

// What a Cairo font face must give back when it dies: its FreeType face and the one library
// reference taken for it in add_face.
struct FtRelease {
    FT_Face face;
    FT_Library library;
};

// Runs when Cairo drops the font face, which can be after the engine itself is gone. The face goes
// first, because giving up the last library reference destroys the library the face belongs to.
void release_ft_face(void* data) {
    auto* r = static_cast<FtRelease*>(data);
    FT_Done_Face(r->face);
    FT_Done_Library(r->library);
    delete r;
}

// How text is rasterised: unhinted outlines at fractional advances, grey antialiasing.
void set_font_options(cairo_t* cr) {
    // draw and render_mask both set these options, so a kept mask has the same coverage as the
    // text Cairo would draw; changing them in one place only would make text shift in look between
    // its first and later draws.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Decodes one UTF-8 code point at i, advancing i; malformed bytes give U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The caller guarantees i < s.size(). Each path below moves i forward by at least one byte, so
    // loops over a text always end.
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
    // A sequence cut off by the end of the text uses up all remaining bytes and gives a single
    // U+FFFD: for a final E2 82, i is 0 and extra is 2, and 0 + 2 >= 2.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        // Stops at the offending byte without consuming it, since it may start a character of its
        // own: E2 41 gives U+FFFD and then 'A'.
        if ((b & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

// One loaded font in three forms that must describe the same file: FreeType for character lookup,
// HarfBuzz for shaping, Cairo for drawing. Its metrics are in em, so multiplying by the text size
// gives user units.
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
    // FreeType returns glyph 0 for a character the font does not map.
    [[nodiscard]] bool has(char32_t cp) const { return FT_Get_Char_Index(ft, cp) != 0; }
};

// The static is initialised once even when several threads call this first, and its reference
// keeps the engine alive until the process ends.
std::shared_ptr<TextEngine> TextEngine::shared() {
    static std::shared_ptr<TextEngine> engine = std::make_shared<TextEngine>();
    return engine;
}

// If FreeType cannot be set up, library_ stays null and load_font refuses every font, leaving an
// engine without faces that the other methods must cope with.
TextEngine::TextEngine() {
    FT_Library lib = nullptr;
    if (FT_New_Library(&FT_MEMORY, &lib) != 0) return;
    // FT_New_Library gives a bare library, unlike FT_Init_FreeType, so the font drivers have to be
    // added before any face can be opened, and before properties can be set on them.
    FT_Add_Default_Modules(lib);
    FT_Set_Default_Properties(lib);
    library_ = lib;
    // The table has no count; an entry with a null name ends it. The order of entries matters, as
    // face 0 is the fallback in resolve_locked and earlier faces win in shape_line.
    for (const embedded::FontBlob* b = embedded::FONT_BLOBS; b->name != nullptr; ++b) {
        load_font({b->data, b->size});
    }
}

// This drops only the engine's own library reference. Each face took another in add_face, so the
// library outlives the engine for as long as Cairo keeps a font face.
TextEngine::~TextEngine() {
    faces_.clear();
    if (library_) FT_Done_Library(static_cast<FT_Library>(library_));
}

// Neither FreeType nor HarfBuzz copies the bytes, so they must stay in place and unchanged as long
// as the face is used, including by Cairo after the engine is gone.
bool TextEngine::load_font(std::span<const std::uint8_t> bytes) {
    if (!library_) return false;
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(static_cast<FT_Library>(library_), bytes.data(),
                           static_cast<FT_Long>(bytes.size()), 0, &ft) != 0) {
        return false;
    }
    // add_face does not lock for itself, because system_face_for also calls it from inside a draw
    // or measurement that already holds the mutex.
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
    // Guards the divisions below and in shape_line: formats without an em size report 0, and 1000
    // stands in for it.
    face->upem = ft->units_per_EM > 0 ? static_cast<float>(ft->units_per_EM) : 1000.0f;
    face->ascent = static_cast<float>(ft->ascender) / face->upem;
    // FreeType's descender is negative below the baseline, so it is negated: with 1000 units per
    // em, 800 and -200 become an ascent of 0.8 and a descent of 0.2.
    face->descent = -static_cast<float>(ft->descender) / face->upem;

    hb_blob_t* blob = path ? hb_blob_create_from_file(path)
                           : hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size()),
                                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // HarfBuzz objects are counted: the font keeps the face and the face keeps the blob, so the
    // local references can be dropped right after. The font's scale is left at its default of
    // units per em, on which the divisions in shape_line depend.
    hb_face_t* hb_face = hb_face_create(blob, static_cast<unsigned>(ft->face_index));
    face->hb = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);

    face->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // Pairs with the FT_Done_Library in release_ft_face; without it the library could be destroyed
    // while Cairo still draws with this face.
    FT_Reference_Library(lib);
    auto* release = new FtRelease{ft, lib};
    if (cairo_font_face_set_user_data(face->cairo, &FT_FACE_KEY, release, release_ft_face) !=
        CAIRO_STATUS_SUCCESS) {
        release_ft_face(release);
    }
    // Faces are only ever appended while the engine lives, so an index into faces_ stays valid and
    // can be stored in glyphs, layouts and the system font maps.
    faces_.push_back(std::move(face));
    return true;
}

// Asks Fontconfig for an installed font that has cp and returns its index in faces_, loading it if
// needed, or -1. Both maps remember failures as well, so a character no font covers costs one
// search and an unreadable file one attempt. The caller holds the mutex.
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
        // FcFontMatch returns the closest font even when that font lacks the character, so its
        // character set is checked before the file is opened.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, cp)) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The string belongs to the match pattern, so it is copied before the pattern is
            // destroyed.
            const std::string path(reinterpret_cast<const char*>(file));
            const std::string key = path + "#" + std::to_string(index);
            // Many characters lead to the same file; keyed by path and index, they share one face
            // instead of loading the font again for each.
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
    return resolve_locked(font);
}

// Picks the face of the wanted family with the nearest weight. With 400 and 700 loaded, 600 takes
// 700 (100 away against 200); on a tie the face loaded first stays, as the comparison is strict.
// An unknown family gives face 0, also when nothing is loaded, so callers must check faces_ before
// indexing.
int TextEngine::resolve_locked(const Font& font) const {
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

// Shapes one paragraph into glyphs placed along a single line, in em from its start. The text is
// cut into runs that share a face, since HarfBuzz shapes with one font at a time, and the pen
// carries over from run to run. The caller holds the mutex; a fallback search here may append to
// faces_.
TextEngine::Line TextEngine::shape_line(std::string_view line, int primary) {
    Line out;
    if (faces_.empty()) return out;
    const auto face_for = [&](char32_t cp) {
        // Spaces and control characters stay with the primary face, so they do not start a font
        // search; a space between two words in a fallback face therefore splits them into separate
        // runs.
        if (cp < 0x20 || cp == ' ' || faces_[static_cast<std::size_t>(primary)]->has(cp))
            return primary;
        // Loaded faces are tried in order before the system is asked, and these include system
        // faces added for earlier characters.
        for (std::size_t f = 0; f < faces_.size(); ++f) {
            if (faces_[f]->has(cp)) return static_cast<int>(f);
        }
        const int system = system_face_for(cp);
        // With no font for the character the primary face is used, which shapes it as its missing
        // glyph.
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
            // The character that needs another face is decoded here but not consumed; the next run
            // starts with it.
            if (face_for(next_code_point(line, next)) != face) break;
            run_end = next;
        }
        i = run_end;

        // Taken only after the run is complete, but growth of faces_ would not move the Face
        // anyway, as the vector holds pointers.
        const Face& f = *faces_[static_cast<std::size_t>(face)];
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, line.data() + run_start, static_cast<int>(run_end - run_start),
                           0, static_cast<int>(run_end - run_start));
        // Script and direction are guessed anew for each run, because clearing the buffer's
        // contents also resets them.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            // Clusters count bytes from the start of the run, so run_start is added to find the
            // character in the line. This is how wrap later knows which glyphs are spaces.
            const std::size_t cluster = run_start + infos[g].cluster;
            const float advance = static_cast<float>(pos[g].x_advance) / f.upem;
            // HarfBuzz measures y upwards and Cairo downwards, hence the changed sign. Offsets
            // shift only this glyph; the pen moves by the advance alone.
            out.glyphs.push_back({infos[g].codepoint, face,
                                  pen + static_cast<float>(pos[g].x_offset) / f.upem,
                                  -static_cast<float>(pos[g].y_offset) / f.upem, advance,
                                  cluster < line.size() && line[cluster] == ' '});
            pen += advance;
        }
    }
    hb_buffer_destroy(buffer);
    out.advance = pen;
    return out;
}

// Greedy line breaking over one paragraph, in em. With max_em 5 and "aaa bbb" at one em per glyph,
// the second b reaches 6, so the line is cut after the space: glyphs 0 to 4 with width 3, then 4
// to 7 with width 3.
std::vector<TextEngine::Segment> TextEngine::wrap(std::span<const Glyph> g, float advance,
                                                  float max_em) {
    std::vector<Segment> out;
    const auto width_of = [&](std::size_t b, std::size_t e) {
        while (e > b && g[e - 1].space) --e;  // trailing spaces do not count
        return e > b ? g[e - 1].x + g[e - 1].advance - g[b].x : 0.0f;
    };
    // An unlimited width, or NaN, gives one segment with the full advance. An empty paragraph also
    // gives one segment, so a blank line keeps its height.
    if (!std::isfinite(max_em) || g.empty()) {
        out.push_back({0, g.size(), g.empty() ? 0.0f : g.front().x, advance});
        return out;
    }
    std::size_t begin = 0;
    std::size_t last_break = 0;  // a glyph index after a space, 0 when none in this line
    for (std::size_t k = 0; k < g.size(); ++k) {
        const float right = g[k].x + g[k].advance - g[begin].x;
        // Spaces never cause a break and may hang over the edge. Requiring k > begin leaves at
        // least one glyph on each line, so a glyph wider than the limit stands alone instead of
        // looping forever.
        if (right > max_em && !g[k].space && k > begin) {
            // Without a space in this line the word itself is split before the glyph that does not
            // fit.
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

// The text's hash is shifted into the mix so that a text equal to its family name does not cancel
// out. Size and wrap width are no part of the key, since a layout is kept in em and unwrapped.
std::size_t TextEngine::LayoutHash::operator()(const LayoutView& k) const noexcept {
    const std::size_t h = std::hash<std::string_view>{}(k.text);
    return h ^ (std::hash<std::string_view>{}(k.family) + 0x9E3779B97F4A7C15u + (h << 6) +
                (h >> 2) + k.weight);
}

// Returns the text's layout, shaping it on a miss. The result is always in the newer generation,
// so draw_kept can add mask bytes to layout_bytes_. The reference holds until a later call drops
// the older generation, so it must not be kept beyond the lock.
TextEngine::Layout& TextEngine::layout(const TextSpec& text) {
    const LayoutView key{text.content, text.font.family,
                         static_cast<std::uint16_t>(text.font.weight)};
    // The newer generation becomes the older when it is full, or would be
    // with `bytes` more; kept masks grow layouts already in it.
    const auto make_room = [&](std::size_t bytes) {
        if (layouts_.size() < LAYOUT_LIMIT && layout_bytes_ + bytes <= LAYOUT_BYTES) return;
        // Replacing the older generation frees whatever was not asked for since the last change;
        // layouts still in use have moved to the newer one by then.
        older_layouts_ = std::move(layouts_);
        older_layout_bytes_ = layout_bytes_;
        layouts_.clear();
        layout_bytes_ = 0;
    };
    // Masks are added after layout returns, so the limit can be passed between calls; it is
    // checked here, before the lookups, while no reference into the maps is held.
    if (layout_bytes_ > LAYOUT_BYTES) make_room(0);
    if (auto it = layouts_.find(key); it != layouts_.end()) return *it->second;
    if (auto it = older_layouts_.find(key); it != older_layouts_.end()) {
        // The node is taken out before make_room runs, as that may replace the whole older map;
        // held separately, the layout survives and moves over without being copied.
        auto node = older_layouts_.extract(it);
        const std::size_t bytes = node.mapped()->bytes;
        older_layout_bytes_ -= bytes;
        make_room(bytes);
        layout_bytes_ += bytes;
        return *layouts_.insert(std::move(node)).position->second;
    }

    auto l = std::make_unique<Layout>();
    l->face = resolve_locked(text.font);
    std::size_t start = 0;
    while (true) {
        // A newline separates paragraphs, so a text that ends in one gets an extra empty line:
        // "a\n" gives two paragraphs. An empty text still gives one.
        const std::size_t end = text.content.find('\n', start);
        const std::string_view paragraph = text.content.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const Line line = shape_line(paragraph, l->face);
        const std::size_t first = l->glyphs.size();
        l->glyphs.insert(l->glyphs.end(), line.glyphs.begin(), line.glyphs.end());
        const std::span<const Glyph> g(l->glyphs.data() + first, line.glyphs.size());
        // wrap counts from the start of its paragraph, while segments index the glyphs of the
        // whole layout: for "ab\ncd" with one glyph per letter, the second paragraph's 0 to 2
        // becomes 2 to 4.
        const auto global = [&](Segment s) {
            s.begin += first;
            s.end += first;
            return s;
        };
        l->natural.push_back(global(wrap(g, line.advance, INFINITE).front()));
        // A finite width that breaks nothing still leaves trailing spaces out.
        l->unbroken.push_back(global(wrap(g, line.advance, HUGE_VALF / 2.0f).front()));
        // The widest reach that would break the line, as wrap measures it.
        for (std::size_t k = 1; k < g.size(); ++k) {
            // The first glyph is left out because wrap never breaks before it, and spaces because
            // they never cause a break.
            if (!g[k].space) l->reach = std::fmax(l->reach, g[k].x + g[k].advance - g[0].x);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    l->bytes = sizeof(Layout) + 2 * sizeof(LayoutKey) + text.content.size() +
               text.font.family.size() + l->glyphs.capacity() * sizeof(Glyph) +
               (l->natural.capacity() + l->unbroken.capacity()) * sizeof(Segment) +
               (l->glyphs.size() + l->natural.size()) * sizeof(Segment);  // room to wrap
    // Room is made before the insertion, so the new layout lands in the fresh generation and does
    // not count towards the one just retired.
    make_room(l->bytes);
    layout_bytes_ += l->bytes;
    // The lookup key only views the caller's strings; the stored key needs copies that outlive the
    // call.
    LayoutKey stored{std::string(text.content), std::string(text.font.family), key.weight};
    return *layouts_.emplace(std::move(stored), std::move(l)).first->second;
}

// Returns the lines for a width. Only the last wrapped width is remembered, so asking for another
// one rewrites l.wrapped and changes what an earlier reference shows.
const std::vector<TextEngine::Segment>& TextEngine::lines(Layout& l, float max_em) {
    if (!std::isfinite(max_em)) return l.natural;
    if (max_em >= l.reach) return l.unbroken;
    if (l.wrapped_at != max_em) {
        l.wrapped.clear();
        // Each paragraph is wrapped by itself, so newlines always break. The results are then
        // moved to the layout's glyph numbering, as in layout.
        for (const Segment& p : l.natural) {
            const std::span<const Glyph> g(l.glyphs.data() + p.begin, p.end - p.begin);
            for (Segment s : wrap(g, p.width, max_em)) {
                s.begin += p.begin;
                s.end += p.begin;
                l.wrapped.push_back(s);
            }
        }
        l.wrapped_at = max_em;
    }
    return l.wrapped;
}

// The width is that of the widest line and the height depends only on the number of lines: three
// lines at size 16 and line height 1.25 are 60 high. A size of zero or less counts as unlimited
// width, which avoids dividing by it.
Size TextEngine::measure(const TextSpec& text, float max_width) {
    std::lock_guard lock(mutex_);
    const float max_em = text.wrap && text.size > 0.0f ? max_width / text.size : INFINITE;
    float width = 0.0f;
    std::size_t count = 0;
    for (const Segment& s : lines(layout(text), max_em)) {
        width = std::fmax(width, s.width * text.size);
        ++count;
    }
    return {width, static_cast<float>(count) * text.size * text.line_height};
}

// Lists a face once per stretch of glyphs using it, not once overall: glyphs with faces 0, 0, 3, 0
// give 0, 3, 0.
std::vector<int> TextEngine::faces_used(const TextSpec& text) {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const Glyph& g : layout(text).glyphs) {
        if (out.empty() || out.back() != g.face) out.push_back(g.face);
    }
    return out;
}

std::uint64_t TextEngine::masked_draws() const {
    std::lock_guard lock(mutex_);
    return masked_draws_;
}

std::size_t TextEngine::kept_layouts() const {
    std::lock_guard lock(mutex_);
    return layouts_.size() + older_layouts_.size();
}

std::size_t TextEngine::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return layout_bytes_ + older_layout_bytes_;
}

// Places the glyphs in user coordinates first, then lets draw_kept or Cairo draw them. placed_ and
// run_ends_ are members so that their storage is reused from draw to draw; run_ends_ holds the
// index in placed_ after each run of one face within one line.
void TextEngine::draw(cairo_t* cr, const TextSpec& text, const Rectangle& box) {
    if (text.content.empty()) return;
    const float wrap_width = std::isfinite(box.width) ? box.width : INFINITE;
    std::lock_guard lock(mutex_);
    if (faces_.empty()) return;
    Layout& l = layout(text);
    const float max_em = text.wrap && text.size > 0.0f ? wrap_width / text.size : INFINITE;
    const std::vector<Segment>& segments = lines(l, max_em);
    const float height = static_cast<float>(segments.size()) * text.size * text.line_height;
    const Face& pf = *faces_[static_cast<std::size_t>(l.face)];
    const float line_px = text.size * text.line_height;
    float top = box.y;
    // With an unlimited box there is nothing to align in, so the text starts at the box's own
    // corner; the width is treated the same way below.
    if (std::isfinite(box.height)) top += align_offset(text.vertical, box.height, height);

    placed_.clear();
    run_ends_.clear();
    for (const Segment& seg : segments) {
        float x = box.x;
        if (std::isfinite(box.width))
            x += align_offset(text.horizontal, box.width, seg.width * text.size);
        // Ascent and descent are centred in the line, always those of the primary face, so
        // fallback glyphs share its baseline. At size 10 and line height 1.4, with 0.8 and 0.2,
        // the baseline is (14 - 10) / 2 + 8 = 10 below the top.
        const float baseline =
            top + (line_px - (pf.ascent + pf.descent) * text.size) / 2.0f + pf.ascent * text.size;
        for (std::size_t k = seg.begin; k < seg.end; ++k) {
            const Glyph& g = l.glyphs[k];
            if (k > seg.begin && g.face != l.glyphs[k - 1].face)
                run_ends_.push_back(placed_.size());
            // Subtracting seg.x0 brings a wrapped line back to the left, as glyph positions count
            // from the start of the paragraph.
            placed_.push_back({g.index, g.face, static_cast<double>(x + (g.x - seg.x0) * text.size),
                               static_cast<double>(baseline + g.y * text.size)});
        }
        // An empty line adds no glyphs and so no second end at the same place. An empty first line
        // does record 0, a run without glyphs that the loops pass over.
        if (run_ends_.empty() || run_ends_.back() != placed_.size())
            run_ends_.push_back(placed_.size());
        top += line_px;
    }
    if (draw_kept(cr, l, text.size)) return;

    set_font_options(cr);
    std::vector<cairo_glyph_t> glyphs;
    std::size_t begin = 0;
    for (const std::size_t end : run_ends_) {
        glyphs.clear();
        for (std::size_t k = begin; k < end; ++k)
            glyphs.push_back({placed_[k].index, placed_[k].x, placed_[k].y});
        if (!glyphs.empty()) {
            // A run has a single face, so that of its first glyph serves for the whole
            // cairo_show_glyphs call.
            cairo_set_font_face(cr, faces_[static_cast<std::size_t>(placed_[begin].face)]->cairo);
            cairo_set_font_size(cr, text.size);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        begin = end;
    }
}

// Draws the placed glyphs from a kept mask and returns true, or returns false with the pixels
// untouched so that draw uses Cairo. Conditions are checked from the context down to the mask:
// operator, solid colour, matrix, target, clip. A placement is noted on its first draw, rendered
// on its second and reused afterwards. The layout must be the one layout has just returned, or the
// byte counts go wrong.
bool TextEngine::draw_kept(cairo_t* cr, Layout& l, float size) {
    if (placed_.empty()) return false;
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
    cairo_pattern_t* source = cairo_get_source(cr);
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    // Only a solid colour has RGBA values to return; gradients and surfaces report an error and
    // are left to Cairo.
    if (cairo_pattern_get_rgba(source, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Masks are kept for upright text, scaled but neither rotated nor mirrored; the negated
    // comparisons refuse NaN as well.
    if (m.xy != 0.0 || m.yx != 0.0 || !(m.xx > 0.0) || !(m.yy > 0.0)) return false;
    // The pixels: an ARGB32 image without device offset. Where the clip is
    // one box of whole pixels, the mask is drawn inside it; any other clip
    // (the editor's clips are boxes, some on fractional edges) must hold the
    // whole mask inside its whole pixels, where Cairo leaves it uncut.
    cairo_surface_t* surface = cairo_get_group_target(cr);
    const std::optional<TargetPixels> target = TargetPixels::of_image(surface);
    if (!target) return false;
    double dox = 0.0, doy = 0.0;
    cairo_surface_get_device_offset(surface, &dox, &doy);
    if (dox != 0.0 || doy != 0.0) return false;
    const std::optional<TargetPixels> boxed = TargetPixels::of(cr);
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = target->x1(), clip_y1 = target->y1();
    if (boxed) {
        clip_x0 = boxed->x0();
        clip_y0 = boxed->y0();
        clip_x1 = boxed->x1();
        clip_y1 = boxed->y1();
    } else {
        double c[4] = {0.0, 0.0, 0.0, 0.0};
        cairo_clip_extents(cr, &c[0], &c[1], &c[2], &c[3]);
        cairo_user_to_device(cr, &c[0], &c[1]);
        cairo_user_to_device(cr, &c[2], &c[3]);
        // Low edges round up and high edges down, so only pixels wholly inside the clip remain: an
        // extent from 2.3 to 9.7 becomes 3 to 9.
        const auto inside = [](double v, int limit, bool up) {
            const double w = up ? std::ceil(v) : std::floor(v);
            return static_cast<int>(std::clamp(w, 0.0, static_cast<double>(limit)));
        };
        clip_x0 = inside(std::min(c[0], c[2]), target->x1(), true);
        clip_y0 = inside(std::min(c[1], c[3]), target->y1(), true);
        clip_x1 = inside(std::max(c[0], c[2]), target->x1(), false);
        clip_y1 = inside(std::max(c[1], c[3]), target->y1(), false);
    }

    // Each glyph's pixel as Cairo finds it: the point through the matrix,
    // rounded half up.
    const auto pixel = [](double v, int& out) {
        // Refuses NaN and infinity as well as far-off points, so the conversion to int below stays
        // in range.
        if (!(std::fabs(v) < 1.0e6)) return false;
        out = static_cast<int>(std::floor(v + 0.5));
        return true;
    };
    int x0 = 0, y0 = 0;
    pixel_glyphs_.clear();
    for (const Placed& p : placed_) {
        int x = 0, y = 0;
        if (!pixel(m.xx * p.x + m.x0, x) || !pixel(m.yy * p.y + m.y0, y)) return false;
        if (pixel_glyphs_.empty()) {
            x0 = x;
            y0 = y;
        }
        // Positions are kept relative to the first glyph's pixel, so moved text can reuse its
        // mask: points 10.4 and 18.3 round to 10 and 18, 10.6 and 18.5 to 11 and 19, and both give
        // 0 and 8.
        pixel_glyphs_.push_back({p.index, p.face, x - x0, y - y0});
    }
    const double size_x = static_cast<double>(size) * m.xx;
    const double size_y = static_cast<double>(size) * m.yy;
    // Counts draws to serve as a clock: the mask with the lowest used value is the one unused for
    // longest.
    ++draws_;
    Mask* mask = nullptr;
    for (Mask& k : l.masks) {
        // The run ends must match too, because render_mask combines overlapping glyphs within a
        // run differently from those of separate runs.
        if (k.size_x == size_x && k.size_y == size_y && k.glyphs == pixel_glyphs_ &&
            k.run_ends == run_ends_) {
            mask = &k;
        }
    }
    if (!mask) {
        // A placement seen once is only noted: many texts are drawn once.
        if (l.masks.size() < MASKS_PER_LAYOUT) {
            l.masks.emplace_back();
            mask = &l.masks.back();
            layout_bytes_ += sizeof(Mask);
            l.bytes += sizeof(Mask);
        } else {
            // With all four places taken, the mask unused for longest is replaced. Its contents
            // leave the byte counts, but sizeof(Mask) stays counted because the slot is used
            // again.
            mask = &*std::min_element(l.masks.begin(), l.masks.end(),
                                      [](const Mask& p, const Mask& q) { return p.used < q.used; });
            const std::size_t held =
                mask->coverage.capacity() + mask->shared.capacity() * sizeof(Mask::Shared) +
                mask->shared_coverage.capacity() + mask->glyphs.capacity() * sizeof(PixelGlyph) +
                mask->run_ends.capacity() * sizeof(std::size_t);
            // Limited to what is counted, since an unsigned sum that went below zero would wrap to
            // a huge value and push out the whole generation.
            layout_bytes_ -= std::min(layout_bytes_, held);
            l.bytes -= std::min(l.bytes, held);
            *mask = Mask{};
        }
        mask->size_x = size_x;
        mask->size_y = size_y;
        mask->glyphs = pixel_glyphs_;
        mask->run_ends = run_ends_;
        mask->used = draws_;
        const std::size_t held = mask->glyphs.capacity() * sizeof(PixelGlyph) +
                                 mask->run_ends.capacity() * sizeof(std::size_t);
        layout_bytes_ += held;
        l.bytes += held;
        return false;
    }
    mask->used = draws_;
    // An earlier attempt to render this placement failed, and the same input would fail again.
    if (mask->cairo_only) return false;
    // Empty coverage means noted but not yet rendered. For that reason render_mask stores one
    // blank pixel even for text without ink.
    if (mask->coverage.empty()) {
        if (!render_mask(*mask)) {
            mask->cairo_only = true;
            return false;
        }
        const std::size_t held = mask->coverage.capacity() +
                                 mask->shared.capacity() * sizeof(Mask::Shared) +
                                 mask->shared_coverage.capacity();
        layout_bytes_ += held;
        l.bytes += held;
    }

    // The colour as Cairo keeps a solid source: premultiplied, the high
    // bytes of 16-bit channels.
    const auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8;
    };
    const std::uint32_t colour = byte(a) << 24 | byte(r * a) << 16 | byte(g * a) << 8 | byte(b * a);
    const int mx = x0 + mask->left;
    const int my = y0 + mask->top;
    // Under a clip with fractional edges Cairo would blend the border pixels, which the mask
    // cannot do, so the mask must fit inside the whole pixels or Cairo draws the text.
    if (!boxed && (mx < clip_x0 || my < clip_y0 || mx + mask->width > clip_x1 ||
                   my + mask->height > clip_y1)) {
        return false;
    }
    const int left = std::max(mx, clip_x0);
    const int right = std::min(mx + mask->width, clip_x1);
    const int top = std::max(my, clip_y0);
    const int bottom = std::min(my + mask->height, clip_y1);
    // Nothing visible would change, so the text counts as drawn; returning false would send it
    // through Cairo for nothing.
    if (colour == 0 || left >= right || top >= bottom) {
        ++masked_draws_;
        return true;
    }
    // The table belongs to the engine and may be overwritten by a later call with another colour,
    // so the pointer is used only within this draw.
    const std::uint32_t* in = colour_times(colour);
    row_.resize(static_cast<std::size_t>(right - left));
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* cov =
            mask->coverage.data() + static_cast<std::ptrdiff_t>(y - my) * mask->width + (left - mx);
        for (int x = 0; x < right - left; ++x) row_[static_cast<std::size_t>(x)] = in[cov[x]];
        over_row(target->row(y) + left, row_.data(), right - left);
    }
    // These pixels have zero coverage in the main mask, so the rows above left them alone. Each
    // step is laid over the last in turn, because two opaque layers at half coverage leave about a
    // quarter of the background, while their sum would leave none.
    for (const Mask::Shared& p : mask->shared) {
        const int x = mx + p.x;
        const int y = my + p.y;
        if (x < left || x >= right || y < top || y >= bottom) continue;
        std::uint32_t* pixel = target->row(y) + x;
        for (std::uint32_t i = 0; i < p.count; ++i)
            over_row(pixel, &in[mask->shared_coverage[p.first + i]], 1);
    }
    // Cairo has to be told of writes it did not make itself, or it may go on using an outdated
    // copy of the pixels.
    target->mark_dirty(left, top, right, bottom);
    ++masked_draws_;
    return true;
}

// Returns 256 pixels, the colour scaled by each coverage value, so drawing needs only a lookup per
// pixel. A few recent colours are kept and replaced in turn, regardless of use.
const std::uint32_t* TextEngine::colour_times(std::uint32_t colour) {
    for (const ColourTable& t : colour_tables_) {
        // The filled flag keeps a table that was never computed from matching by its initial
        // colour.
        if (t.filled && t.colour == colour) return t.values.data();
    }
    // The colour IN each coverage, each product rounded as Cairo's
    // compositor rounds it.
    ColourTable& t = colour_tables_[next_colour_table_];
    next_colour_table_ = (next_colour_table_ + 1) % colour_tables_.size();
    const auto times = [](std::uint32_t c, std::uint32_t k) {
        // Divides by 255 with rounding, without a division: 128 * 128 + 128 = 16512, plus its own
        // high part 64 is 16576, and shifted by 8 that is 64. Full coverage returns the channel
        // unchanged.
        const std::uint32_t p = c * k + 0x80;
        return ((p >> 8) + p) >> 8;
    };
    for (std::uint32_t k = 0; k < 256; ++k) {
        t.values[k] = times(colour >> 24, k) << 24 | times((colour >> 16) & 0xFF, k) << 16 |
                      times((colour >> 8) & 0xFF, k) << 8 | times(colour & 0xFF, k);
    }
    t.colour = colour;
    t.filled = true;
    return t.values.data();
}

// Renders a noted placement into coverage bytes, or returns false when Cairo should keep drawing
// it. It measures the ink, draws each glyph alone on a scratch surface, then merges what the
// glyphs left in each pixel the way Cairo would, and trims the result. Until it succeeds the
// mask's coverage stays empty.
bool TextEngine::render_mask(Mask& mask) {
    // The glyphs' ink in device pixels, with room for antialiasing.
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    // Glyph extents need a context with the right font settings but no drawing surface of any
    // size, so one pixel is enough.
    cairo_t* pc = cairo_create(probe);
    set_font_options(pc);
    cairo_matrix_t font;
    cairo_matrix_init_scale(&font, mask.size_x, mask.size_y);
    cairo_set_font_matrix(pc, &font);
    std::vector<cairo_glyph_t> glyphs;
    const auto each_run = [&](cairo_t* c, double dx, double dy, auto&& f) {
        std::size_t k = 0;
        while (k < mask.glyphs.size()) {
            const int face = mask.glyphs[k].face;
            glyphs.clear();
            // Runs here follow the face alone, across line ends, which is good enough for
            // measuring; run_ends matters only for the merging further down.
            for (; k < mask.glyphs.size() && mask.glyphs[k].face == face; ++k) {
                glyphs.push_back(
                    {mask.glyphs[k].index, mask.glyphs[k].x + dx, mask.glyphs[k].y + dy});
            }
            cairo_set_font_face(c, faces_[static_cast<std::size_t>(face)]->cairo);
            f();
        }
    };
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    each_run(pc, 0.0, 0.0, [&] {
        cairo_text_extents_t e;
        cairo_glyph_extents(pc, glyphs.data(), static_cast<int>(glyphs.size()), &e);
        // Blank glyphs such as spaces have no ink and must not stretch the bounds.
        if (e.width <= 0.0 || e.height <= 0.0) return;
        // Cairo measures from the run's first glyph.
        const double ox = glyphs.front().x + e.x_bearing;
        const double oy = glyphs.front().y + e.y_bearing;
        x1 = std::fmin(x1, ox);
        y1 = std::fmin(y1, oy);
        x2 = std::fmax(x2, ox + e.width);
        y2 = std::fmax(y2, oy + e.height);
    });
    cairo_destroy(pc);
    cairo_surface_destroy(probe);
    if (!(x1 < x2) || !(y1 < y2)) {
        // No ink at all: an empty mask draws nothing, as Cairo would.
        mask.coverage.assign(1, 0);
        mask.width = mask.height = 1;
        return true;
    }
    // The margin leaves a border that should stay free of ink; the trimming step relies on it to
    // notice glyphs that reach further than measured.
    constexpr int PAD = 3;
    const int left = static_cast<int>(std::floor(x1)) - PAD;
    const int top = static_cast<int>(std::floor(y1)) - PAD;
    const int width = static_cast<int>(std::ceil(x2)) + PAD - left;
    const int height = static_cast<int>(std::ceil(y2)) + PAD - top;
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * height > MASK_PIXELS)
        return false;

    // Each glyph's own coverage, drawn alone; a pixel that more than one
    // reaches keeps them all, in drawing order.
    const std::size_t area = static_cast<std::size_t>(width) * height;
    // For each pixel, first holds the coverage of the first glyph to reach it and first_glyph that
    // glyph's number. list stays -1 until a second glyph arrives, then names the entry in lists
    // that holds them all, so ordinary pixels need no list.
    std::vector<std::uint8_t> first(area, 0);
    std::vector<std::int32_t> list(area, -1);
    std::vector<std::vector<std::pair<std::size_t, std::uint8_t>>> lists;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    std::vector<std::size_t> first_glyph(area, 0);
    // Ink bounds of each glyph from its whole-pixel origin, in 1/256 pixel
    // as Cairo keeps them.
    struct Bounds {
        std::int64_t x1, y1, x2, y2;
    };
    std::vector<Bounds> bounds(mask.glyphs.size());
    const auto fixed = [](double v) {
        return static_cast<std::int64_t>(std::nearbyint(v * 256.0));
    };
    cairo_t* c = cairo_create(surface);
    set_font_options(c);
    cairo_set_font_matrix(c, &font);
    // Each glyph is added to a cleared surface, so the bytes read back are its own coverage and
    // nothing else.
    cairo_set_operator(c, CAIRO_OPERATOR_ADD);
    cairo_set_source_rgba(c, 1.0, 1.0, 1.0, 1.0);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    ok = ok && data != nullptr;
    for (std::size_t k = 0; k < mask.glyphs.size() && ok; ++k) {
        const PixelGlyph& g = mask.glyphs[k];
        cairo_set_font_face(c, faces_[static_cast<std::size_t>(g.face)]->cairo);
        const cairo_glyph_t origin{g.index, 0.0, 0.0};
        cairo_text_extents_t e;
        // Measured at the origin, so these extents belong to the glyph's shape alone; its pixel
        // position is added where the boxes are compared.
        cairo_scaled_font_glyph_extents(cairo_get_scaled_font(c), &origin, 1, &e);
        bounds[k] = {fixed(e.x_bearing), fixed(e.y_bearing), fixed(e.x_bearing + e.width),
                     fixed(e.y_bearing + e.height)};
        const cairo_glyph_t one{g.index, static_cast<double>(g.x - left),
                                static_cast<double>(g.y - top)};
        cairo_show_glyphs(c, &one, 1);
        cairo_surface_flush(surface);
        ok = cairo_status(c) == CAIRO_STATUS_SUCCESS;
        // Only around the glyph's ink: anything left elsewhere fails the
        // check after the last glyph.
        const int sx0 = std::max(0, static_cast<int>(std::floor(g.x - left + e.x_bearing)) - 2);
        const int sy0 = std::max(0, static_cast<int>(std::floor(g.y - top + e.y_bearing)) - 2);
        const int sx1 =
            std::min(width, static_cast<int>(std::ceil(g.x - left + e.x_bearing + e.width)) + 2);
        const int sy1 =
            std::min(height, static_cast<int>(std::ceil(g.y - top + e.y_bearing + e.height)) + 2);
        // A blank glyph has nothing to collect; if it did leave ink, the final check would find
        // it.
        if (e.width <= 0.0 || e.height <= 0.0) continue;
        for (int y = sy0; ok && y < sy1; ++y) {
            unsigned char* in = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = sx0; x < sx1; ++x) {
                if (in[x] == 0) continue;
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (first[i] == 0) {
                    first[i] = in[x];
                    first_glyph[i] = k;
                } else {
                    // The second glyph opens the list with the first one's entry, so the order of
                    // drawing is kept from the start.
                    if (list[i] < 0) {
                        list[i] = static_cast<std::int32_t>(lists.size());
                        lists.push_back({{first_glyph[i], first[i]}});
                    }
                    lists[static_cast<std::size_t>(list[i])].emplace_back(k, in[x]);
                }
                // Clearing the pixel readies the surface for the next glyph; ink left behind would
                // be counted again as that glyph's.
                in[x] = 0;
            }
        }
        if (sx1 > sx0 && sy1 > sy0)
            cairo_surface_mark_dirty_rectangle(surface, sx0, sy0, sx1 - sx0, sy1 - sy0);
    }
    cairo_destroy(c);
    cairo_surface_flush(surface);
    // Each collected pixel was cleared, so anything left over lay outside a glyph's search box and
    // the mask would lack it. The text is then left to Cairo.
    for (int y = 0; ok && y < height; ++y) {
        const unsigned char* in = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) ok = ok && in[x] == 0;
    }
    cairo_surface_destroy(surface);
    if (!ok) return false;

    // Where glyphs share pixels, how Cairo draws each run: through the sum
    // of its glyphs when their boxes overlap, else glyph by glyph.
    std::vector<std::size_t> run_of(mask.glyphs.size(), 0);
    std::vector<bool> summed(mask.run_ends.size(), false);
    std::size_t begin = 0;
    for (std::size_t r = 0; r < mask.run_ends.size(); ++r) {
        // The starting box is inside out, so the first glyph of a run never counts as overlapping.
        std::int64_t bx1 = INT32_MAX, by1 = INT32_MAX, bx2 = INT32_MIN, by2 = INT32_MIN;
        bool overlap = false;
        for (std::size_t k = begin; k < mask.run_ends[r]; ++k) {
            run_of[k] = r;
            const std::int64_t gx = std::int64_t{mask.glyphs[k].x} * 256;
            const std::int64_t gy = std::int64_t{mask.glyphs[k].y} * 256;
            const std::int64_t x1 = gx + bounds[k].x1, x2 = gx + bounds[k].x2;
            const std::int64_t y1 = gy + bounds[k].y1, y2 = gy + bounds[k].y2;
            // Each glyph is tested against the box around all earlier ones in its run, not against
            // each of them. Strict comparisons let boxes touch: one ending at 2560 and the next
            // starting there do not overlap.
            if (!overlap && x1 != x2 && y1 != y2)
                overlap = x2 > bx1 && x1 < bx2 && y2 > by1 && y1 < by2;
            bx1 = std::min(bx1, x1);
            by1 = std::min(by1, y1);
            bx2 = std::max(bx2, x2);
            by2 = std::max(by2, y2);
        }
        summed[r] = overlap;
        begin = mask.run_ends[r];
    }

    std::vector<std::uint8_t> sum(first);
    std::vector<Mask::Shared> shared;
    std::vector<std::uint8_t> shared_coverage;
    std::vector<std::uint8_t> steps;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (list[i] < 0) continue;
            steps.clear();
            std::size_t last_run = SIZE_MAX;
            for (const auto& [k, v] : lists[static_cast<std::size_t>(list[i])]) {
                const std::size_t r = run_of[k];
                // Within a summed run coverages add up to at most 255; otherwise each glyph is a
                // step of its own. Values 100 and 80 from one summed run and 60 from the next give
                // the steps 180 and 60.
                if (r == last_run && summed[r]) {
                    steps.back() = static_cast<std::uint8_t>(std::min(255, steps.back() + v));
                } else {
                    steps.push_back(v);
                }
                last_run = r;
            }
            // A single step needs no layering, so it goes back into the plain mask and is drawn
            // with the rows.
            if (steps.size() == 1) {
                sum[i] = steps.front();
                continue;
            }
            // Zero here keeps the row pass off this pixel, which is drawn from its steps instead.
            sum[i] = 0;
            shared.push_back({x, y, static_cast<std::uint32_t>(shared_coverage.size()),
                              static_cast<std::uint32_t>(steps.size())});
            shared_coverage.insert(shared_coverage.end(), steps.begin(), steps.end());
        }
    }

    // Trimmed to the pixels covered; ink on the border may have been cut.
    int bx1 = width, by1 = height, bx2 = 0, by2 = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Looks at first and not at sum, since sum is zero where glyphs share a pixel and the
            // trimming would cut those off.
            if (first[static_cast<std::size_t>(y) * width + x] == 0) continue;
            bx1 = std::min(bx1, x);
            bx2 = std::max(bx2, x + 1);
            by1 = std::min(by1, y);
            by2 = std::max(by2, y + 1);
        }
    }
    if (bx1 >= bx2) {
        mask.coverage.assign(1, 0);
        mask.width = mask.height = 1;
        return true;
    }
    if (bx1 == 0 || by1 == 0 || bx2 == width || by2 == height) return false;
    // The offset counts from the first glyph's pixel, the same origin as the glyph positions, so
    // draw_kept only adds where that glyph falls.
    mask.left = left + bx1;
    mask.top = top + by1;
    mask.width = bx2 - bx1;
    mask.height = by2 - by1;
    mask.coverage.resize(static_cast<std::size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
        std::memcpy(mask.coverage.data() + static_cast<std::ptrdiff_t>(y) * mask.width,
                    sum.data() + static_cast<std::ptrdiff_t>(by1 + y) * width + bx1,
                    static_cast<std::size_t>(mask.width));
    }
    // Shared pixels were recorded on the untrimmed surface and move to the trimmed mask's corner.
    for (Mask::Shared& p : shared) {
        p.x -= bx1;
        p.y -= by1;
    }
    mask.shared = std::move(shared);
    mask.shared_coverage = std::move(shared_coverage);
    return true;
}

}  // namespace toolkit
