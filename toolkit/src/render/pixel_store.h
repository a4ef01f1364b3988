#pragma once
// The one store of finished pixels: parts of a window that cost much to draw
// and come back the same are kept here after their first drawing and put back
// from here, whichever widget or window asks again. Each kind of part has a
// key type of its own that says everything its pixels depend on; the store
// holds them all under one memory bound and one rule for what goes first.
//
// What is kept, and for how long, is said here alone: the kinds below, and
// for every kind alike, the entry found or kept longest ago goes first once
// the bytes held pass STORE_BYTES or the entries STORE_ENTRIES (enough for
// every part of both pages at two window sizes).
// Entries are shared: a widget that holds one keeps its pixels alive after
// the store has let them go, and a store let go of never pulls pixels from
// under a widget.
//
// One store per thread, as each window draws on one thread and Cairo images
// must not be composited from two threads at once.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

using cairo_surface_t = struct _cairo_surface;

namespace toolkit {

// The kinds of finished pixels the store holds.
enum class StoreKind : std::uint8_t {
    GradientQuad,  // tall gradient panels and wells, by size, gradient and placement
    KeptFace,      // still faces of parts and animated displays, by what they show
    KnobFace,      // knob faces, by colour, value and look
    TonePlot,      // tone-curve plots, by curves and placement
    EchoPicture,   // reverb echo pictures, by the reverb's settings
};
inline constexpr std::size_t STORE_KINDS = 5;

// A part's name for the report of what the store holds.
[[nodiscard]] const char* store_kind_name(StoreKind kind);

inline constexpr std::size_t STORE_BYTES = std::size_t{64} << 20;
inline constexpr std::size_t STORE_ENTRIES = 1024;

// A key names its kind and the type of what it finds, compares whole with ==,
// and hashes what it compares.
template <typename K>
concept StoreKey = requires(const K& k) {
    { K::kind } -> std::convertible_to<StoreKind>;
    typename K::Value;
    { k == k } -> std::convertible_to<bool>;
    { k.hash() } -> std::convertible_to<std::uint64_t>;
};

// FNV-1a over the bits of the values a key is made of.
class StoreHash {
  public:
    StoreHash& add(std::uint64_t v) {
        for (int byte = 0; byte < 8; ++byte) {
            hash_ = (hash_ ^ ((v >> (8 * byte)) & 0xFFu)) * 1099511628211ull;
        }
        return *this;
    }
    StoreHash& add(float v);
    StoreHash& add(double v);
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// A Cairo image owned by the store's entries and the widgets that took it.
class StoredImage {
  public:
    explicit StoredImage(cairo_surface_t* surface) : surface_(surface) {}  // takes the reference
    ~StoredImage();
    StoredImage(const StoredImage&) = delete;
    StoredImage& operator=(const StoredImage&) = delete;
    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }
    // Its pixels' bytes, for the store's bound.
    [[nodiscard]] std::size_t bytes() const;

  private:
    cairo_surface_t* surface_;
};

class PixelStore {
  public:
    // This thread's store.
    [[nodiscard]] static PixelStore& here();

    // What was kept under an equal key, now the most recent entry; none when absent.
    template <StoreKey K>
    [[nodiscard]] std::shared_ptr<const typename K::Value> find(const K& key) {
        const Entry* e = find_entry(K::kind, key.hash(), [&key](const void* stored) {
            return *static_cast<const K*>(stored) == key;
        });
        if (!e) return nullptr;
        return std::static_pointer_cast<const typename K::Value>(e->value);
    }

    // Keeps a value of `bytes` under the key (in place of one kept under an
    // equal key), then lets the oldest entries go while the bound is passed;
    // the newest stays even when it alone passes it.
    template <StoreKey K>
    void keep(const K& key, std::shared_ptr<const typename K::Value> value, std::size_t bytes) {
        if (!value) return;
        const std::uint64_t h = key.hash();
        if (const Entry* e = find_entry(K::kind, h, [&key](const void* stored) {
                return *static_cast<const K*>(stored) == key;
            })) {
            drop(*e);
        }
        insert(Entry{K::kind, h, bytes, std::make_shared<const K>(key), std::move(value)});
    }

    // Lets every entry of a kind go, or all of them.
    void forget(StoreKind kind);
    void forget_all();

    [[nodiscard]] std::size_t count(StoreKind kind) const;
    [[nodiscard]] std::size_t count() const { return entries_.size(); }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

  private:
    struct Entry {
        StoreKind kind;
        std::uint64_t hash;
        std::size_t bytes;
        std::shared_ptr<const void> key;
        std::shared_ptr<const void> value;
    };
    using Entries = std::list<Entry>;  // the most recent first

    template <typename Same>
    const Entry* find_entry(StoreKind kind, std::uint64_t hash, const Same& same) {
        const auto [from, to] = index_.equal_range(slot(kind, hash));
        for (auto it = from; it != to; ++it) {
            const Entries::iterator e = it->second;
            if (e->kind != kind || e->hash != hash || !same(e->key.get())) continue;
            entries_.splice(entries_.begin(), entries_, e);
            return &*e;
        }
        return nullptr;
    }
    [[nodiscard]] static std::uint64_t slot(StoreKind kind, std::uint64_t hash) {
        return hash ^ (static_cast<std::uint64_t>(kind) * 0x9E3779B97F4A7C15ull);
    }
    void insert(Entry entry);
    void drop(const Entry& entry);

    Entries entries_;
    std::unordered_multimap<std::uint64_t, Entries::iterator> index_;
    std::size_t bytes_ = 0;
};

}  // namespace toolkit
