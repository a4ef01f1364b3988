#include "render/image_pool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace toolkit {
namespace {

// Below this the allocator keeps freed blocks itself.
constexpr std::size_t MIN_POOLED_BYTES = 32 * 1024;
// What the pool keeps between images: room for the surfaces of a large
// window and its layers, but bounded, so a closed window leaves little behind.
constexpr std::size_t MAX_KEPT_BYTES = 48u << 20;
constexpr std::size_t MAX_KEPT_BLOCKS = 32;
constexpr std::size_t PAGE = 4096;

struct Block {
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
};

class Pool {
  public:
    // The smallest kept block that holds the bytes without wasting more
    // than half of itself, or a new one.
    Block take(std::size_t bytes) {
        {
            const std::lock_guard lock(mutex_);
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->capacity < bytes || it->capacity > 2 * bytes) continue;
                if (best == kept_.end() || it->capacity < best->capacity) best = it;
            }
            if (best != kept_.end()) {
                const Block b = *best;
                kept_.erase(best);
                kept_bytes_ -= b.capacity;
                return b;
            }
        }
        const std::size_t capacity = (bytes + PAGE - 1) / PAGE * PAGE;
        return {static_cast<unsigned char*>(std::aligned_alloc(64, capacity)), capacity};
    }

    // Keeps the block, newest last, letting the oldest go past the bounds.
    void give(Block b) {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            kept_.push_back(b);
            kept_bytes_ += b.capacity;
            while (kept_bytes_ > MAX_KEPT_BYTES || kept_.size() > MAX_KEPT_BLOCKS) {
                dropped.push_back(kept_.front());
                kept_bytes_ -= kept_.front().capacity;
                kept_.erase(kept_.begin());
            }
        }
        for (const Block& d : dropped) std::free(d.data);
    }

    std::size_t kept_bytes() {
        const std::lock_guard lock(mutex_);
        return kept_bytes_;
    }

    void release() {
        std::vector<Block> dropped;
        {
            const std::lock_guard lock(mutex_);
            dropped.swap(kept_);
            kept_bytes_ = 0;
        }
        for (const Block& d : dropped) std::free(d.data);
    }

  private:
    std::mutex mutex_;
    std::vector<Block> kept_;
    std::size_t kept_bytes_ = 0;
};

// Never destroyed: images held in static stores may be freed after it would be.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

cairo_user_data_key_t BLOCK_KEY;

void give_back(void* data) {
    auto* b = static_cast<Block*>(data);
    pool().give(*b);
    delete b;
}

}  // namespace

cairo_surface_t* create_pooled_image(cairo_format_t format, int width, int height,
                                     ImageContents contents) {
    const int stride = cairo_format_stride_for_width(format, width);
    if (width <= 0 || height <= 0 || stride <= 0 ||
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) < MIN_POOLED_BYTES) {
        return cairo_image_surface_create(format, width, height);
    }
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    auto* block = new Block(pool().take(bytes));
    if (!block->data) {
        delete block;
        return cairo_image_surface_create(format, width, height);
    }
    if (contents == ImageContents::Cleared) std::memset(block->data, 0, bytes);
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(block->data, format, width, height, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &BLOCK_KEY, block, give_back) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        pool().give(*block);
        delete block;
        return cairo_image_surface_create(format, width, height);
    }
    return s;
}

std::size_t pooled_image_bytes() {
    return pool().kept_bytes();
}

void release_pooled_images() {
    pool().release();
}

}  // namespace toolkit
