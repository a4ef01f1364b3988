#include "shell/x11_shm.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "shell/x11_display.h"

namespace toolkit::x11 {

std::unique_ptr<ShmUpload> ShmUpload::open(Display* display, std::size_t bytes) {
    if (!is_alive(display) || bytes == 0 || !XShmQueryExtension(display)) return nullptr;
    const int screen = DefaultScreen(display);
    std::unique_ptr<ShmUpload> upload(new ShmUpload(display, bytes));
    upload->shmid_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (upload->shmid_ < 0) return nullptr;
    void* at = shmat(upload->shmid_, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return nullptr;
    upload->memory_ = static_cast<unsigned char*>(at);
    auto* info = new XShmSegmentInfo{};
    upload->info_ = info;
    info->shmid = upload->shmid_;
    info->shmaddr = static_cast<char*>(at);
    info->readOnly = True;
    upload->image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                     static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                     info->shmaddr, info, 1, 1);
    if (!upload->image_) return nullptr;
    // A server on another machine answers the query but refuses the segment.
    const unsigned long serial = NextRequest(display);
    if (!XShmAttach(display, info)) return nullptr;
    XSync(display, False);
    if (refused_since(display, serial)) return nullptr;
    upload->segment_ = info->shmseg;
    // Both sides hold it now; it goes away when both let go, even if this process dies.
    shmctl(upload->shmid_, IPC_RMID, nullptr);
    return upload;
}

ShmUpload::~ShmUpload() {
    auto* info = static_cast<XShmSegmentInfo*>(info_);
    if (segment_ != 0 && is_alive(display_)) {
        XShmDetach(display_, info);
        // The server lets go before the memory does.
        XSync(display_, False);
    }
    if (image_) {
        image_->data = nullptr;  // the segment is not the image's to free
        XDestroyImage(image_);
    }
    if (memory_) shmdt(memory_);
    if (shmid_ >= 0 && segment_ == 0) shmctl(shmid_, IPC_RMID, nullptr);
    delete info;
}

bool ShmUpload::put(unsigned long drawable, _XGC* gc, const unsigned char* pixels, int stride,
                    PixelRect box) {
    if (box.width <= 0 || box.height <= 0) return true;
    const auto row = static_cast<std::size_t>(box.width) * 4;
    const std::size_t bytes = row * static_cast<std::size_t>(box.height);
    if (bytes > size_) return false;
    if (head_ + bytes > size_) {
        // Starting over: the server must be done with what it was asked to read before.
        XSync(display_, False);
        head_ = 0;
    }
    unsigned char* to = memory_ + head_;
    for (int y = 0; y < box.height; ++y) {
        const unsigned char* from =
            pixels + static_cast<std::ptrdiff_t>(box.y + y) * stride + box.x * 4;
        std::memcpy(to + static_cast<std::size_t>(y) * row, from, row);
    }
    image_->width = box.width;
    image_->height = box.height;
    image_->bytes_per_line = static_cast<int>(row);
    image_->data = reinterpret_cast<char*>(to);
    XShmPutImage(display_, drawable, gc, image_, 0, 0, box.x, box.y,
                 static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), False);
    image_->data = reinterpret_cast<char*>(memory_);
    // Rows of 4-byte pixels keep every box aligned for the server's reads.
    head_ += bytes;
    return true;
}

}  // namespace toolkit::x11
