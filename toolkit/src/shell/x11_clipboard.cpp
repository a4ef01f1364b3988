/*
 * Owns and reads the X11 CLIPBOARD selection on behalf of callers on other threads. Opening the
 * clipboard connects to the X server and starts one thread, which then carries the X traffic.
 * Callers queue a command, write a byte to a pipe to wake that thread, and wait with a time limit
 * on a shared reply. A written text stays in this process and is served to other programs as they
 * request it, while a read asks the current owner to convert its selection and ends when the
 * owner's notification arrives. Closing joins the thread, which first tries to pass a text it
 * still owns to a clipboard manager, and a lost connection is rebuilt on the next use.
 */
#include "shell/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/x11_display.h"

namespace {
// Keeps the value of Xlib's None macro under another name before the macro is undefined, since
// macros called None and Status would rewrite those words wherever later code uses them.
constexpr unsigned long X_NONE = None;
}
#undef None
#undef Status

namespace toolkit {
namespace {

// Walks the text sequence by sequence: the lead byte gives the length, and each byte after it must
// have the form 10xxxxxx. For C3 A9, C3 & E0 is C0, so n is 2, and A9 & C0 is 80, so it passes. An
// empty text is valid.
bool valid_utf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // Rejects a byte that cannot start a sequence, and one whose sequence runs past the end: a
        // lone C3 gives 0 + 2 > 1. This also keeps the loop below within the string.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Latin-1 bytes equal their code points, so those from 80 up become two bytes: E9 gives C0 | 3 =
// C3 and 80 | 29 = A9.
std::string latin1_to_utf8(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A result one thread fills and another waits for.
template <typename T>
struct Reply {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    // Notifies after releasing the lock, so the woken thread does not run straight into a mutex
    // that is still held.
    void set(T v) {
        {
            std::lock_guard lock(mutex);
            value = std::move(v);
        }
        cv.notify_all();
    }
    // The predicate covers a value set before the wait began as well as spurious wakeups. An empty
    // result means the time ran out; when T is itself an optional, an engaged result holding an
    // empty one is a real answer.
    std::optional<T> wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, timeout, [&] { return value.has_value(); });
        return value;
    }
};

}  // namespace

struct SystemClipboard::Impl {
    std::mutex lifecycle;  // held while connecting or shutting down, never by the thread
    std::mutex mutex;      // guards everything below except what only the thread touches
    // Null means not connected; connect() and shutdown() both decide by it whether they have work
    // to do.
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, text = 0, incr = 0, property = 0;
    Atom multiple = 0, atom_pair = 0, manager = 0, save_targets = 0;
    std::thread thread;
    // The thread polls wake[0] beside the X socket, so a byte written to wake[1] ends its wait at
    // once.
    int wake[2] = {-1, -1};
    bool stop = false;
    bool owner = false;
    // The X server stores no clipboard contents, so the text has to be kept here for as long as it
    // may be requested.
    std::string owned;
    std::deque<std::function<void()>> commands;
    std::shared_ptr<Reply<ClipboardRead>> pending_read;  // thread only

    // The caller holds both lifecycle and mutex. Members that mark a connection are set only once
    // the pipe exists, so a failure leaves display null and the next call tries again.
    std::optional<ClipboardError> connect() {
        if (display) return std::nullopt;
        Display* d = x11::open_display();
        if (!d) return ClipboardError{ClipboardFailure::ClipboardNotSupported, {}};
        if (pipe(wake) != 0) {
            x11::close_display(d);
            return ClipboardError{ClipboardFailure::Unknown, "cannot create a pipe"};
        }
        display = d;
        // The window is never mapped; it serves as the selection's owner and as the place where
        // converted data arrives.
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(d, "CLIPBOARD", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
        targets = XInternAtom(d, "TARGETS", False);
        text = XInternAtom(d, "TEXT", False);
        incr = XInternAtom(d, "INCR", False);
        property = XInternAtom(d, "TOOLKIT_CLIPBOARD", False);
        multiple = XInternAtom(d, "MULTIPLE", False);
        atom_pair = XInternAtom(d, "ATOM_PAIR", False);
        manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
        save_targets = XInternAtom(d, "SAVE_TARGETS", False);
        XFlush(d);
        // Started last, because run() uses the display, the pipe and the atoms without locking.
        thread = std::thread([this] { run(); });
        return std::nullopt;
    }

    // The caller holds lifecycle. Does nothing when not connected, and also cleans up after a
    // thread that ended by itself because the server went away.
    void shutdown() {
        {
            std::lock_guard lock(mutex);
            if (!display) return;
            stop = true;
        }
        const char byte = 1;
        (void)!write(wake[1], &byte, 1);
        // Joined without holding mutex, which the thread needs in order to see stop and to finish
        // hand_over().
        thread.join();
        {
            std::lock_guard lock(mutex);
            stop = false;
            owner = false;
            owned.clear();
            commands.clear();
        }
        if (x11::is_alive(display)) XDestroyWindow(display, window);
        x11::close_display(display);
        ::close(wake[0]);
        ::close(wake[1]);
        display = nullptr;
    }

    void post(std::function<void()> command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        // Written after the command is queued: a byte sent first could be consumed while the queue
        // was still empty, leaving the command until the poll times out.
        const char byte = 1;
        (void)!write(wake[1], &byte, 1);
    }

    void run() {
        const int xfd = ConnectionNumber(display);
        while (true) {
            pollfd fds[2] = {{xfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // The 200 ms limit makes the loop check the connection even when neither descriptor
            // reports anything.
            poll(fds, 2, 200);
            if (fds[1].revents & POLLIN) {
                // One read may swallow the bytes of several posts. That loses nothing, since the
                // whole queue is taken below whatever the number of bytes.
                char buffer[64];
                (void)!read(wake[0], buffer, sizeof buffer);
            }
            std::deque<std::function<void()>> todo;
            {
                std::lock_guard lock(mutex);
                if (stop) break;
                // Commands are swapped out and run without the lock, because they take the same
                // mutex themselves.
                todo.swap(commands);
            }
            for (auto& c : todo) c();
            if (!x11::is_alive(display)) {
                // The server went away: a waiting read learns it now, and the next
                // use connects again (open()).
                if (pending_read) {
                    pending_read->set(
                        {{},
                         ClipboardError{ClipboardFailure::Unknown, "the X connection was lost"}});
                    pending_read.reset();
                }
                break;
            }
            // Runs on each pass, not just when the socket is readable: a command that waits for a
            // server reply can leave events in Xlib's own queue, where poll() does not see them.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
        }
        // Reached after a stop and after a lost connection; in the second case it returns without
        // doing anything.
        hand_over();
    }

    // The selection dies with its owner: before the connection goes, a text we
    // still own is handed to the desktop's clipboard manager, where one runs,
    // so it can be pasted after the host has quit. Gives up after a second.
    void hand_over() {
        {
            std::lock_guard lock(mutex);
            if (!owner) return;
        }
        if (!x11::is_alive(display)) return;
        if (XGetSelectionOwner(display, manager) == X_NONE) return;
        // Asks the server as well, since another program may have taken the selection while its
        // SelectionClear is still unread.
        if (XGetSelectionOwner(display, clipboard) != window) return;
        // The property lists the targets the manager is asked to save.
        const Atom saved[] = {utf8, XA_STRING};
        XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(saved), 2);
        XConvertSelection(display, manager, save_targets, property, window, CurrentTime);
        XFlush(display);
        const int xfd = ConnectionNumber(display);
        // A fixed end time, so that a stream of events cannot keep extending the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (x11::is_alive(display)) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionNotify && event.xselection.selection == manager) return;
                // The manager fetches the text through ordinary requests to this window, so they
                // must be answered here before its SelectionNotify can report the end.
                if (event.type == SelectionRequest) serve(event.xselectionrequest);
                if (event.type == SelectionClear) return;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd fd{xfd, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    void handle(const XEvent& event) {
        switch (event.type) {
            case SelectionRequest:
                serve(event.xselectionrequest);
                break;
            // Another program took the selection. Dropping the text makes the next read_text() ask
            // that owner instead of returning the old contents.
            case SelectionClear: {
                std::lock_guard lock(mutex);
                owner = false;
                owned.clear();
                break;
            }
            case SelectionNotify:
                finish_read(event.xselection);
                break;
            default:
                break;
        }
    }

    void serve(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // A property of None tells the requestor it was refused. The reply is sent either way, so
        // that a refused requestor is not left waiting.
        reply.property = X_NONE;
        // Older clients may leave the property unset; the convention is then to use the target's
        // atom as the property.
        const Atom target_property = request.property != X_NONE ? request.property : request.target;
        std::string data;
        bool owned_now = false;
        {
            // Copies the text under the lock so that the X calls below run without it.
            std::lock_guard lock(mutex);
            owned_now = owner;
            data = owned;
        }
        if (request.selection == clipboard && owned_now) {
            if (request.target == multiple && request.property != X_NONE) {
                if (convert_multiple(request.requestor, request.property, data)) {
                    reply.property = request.property;
                }
            } else if (convert(request.requestor, request.target, target_property, data)) {
                reply.property = target_property;
            }
        }
        // Sent only after convert() has filled the property, because the requestor reads it on
        // receiving this event.
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    // Writes one target of our text into the requestor's property.
    bool convert(Window requestor, Atom target, Atom into, const std::string& data) {
        if (target == targets) {
            // The count passed below must match this list, and the list must match what convert()
            // and serve() accept.
            const Atom list[] = {targets, multiple, utf8, XA_STRING, text};
            XChangeProperty(display, requestor, into, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 5);
            return true;
        }
        if (target == utf8 || target == XA_STRING || target == text) {
            // TEXT leaves the encoding to the owner, so the data is labelled with its actual type,
            // UTF8_STRING.
            XChangeProperty(display, requestor, into, target == text ? utf8 : target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
            return true;
        }
        return false;
    }

    // A MULTIPLE request names (target, property) pairs in its property; a
    // pair that cannot be converted gets its property replaced by None.
    bool convert_multiple(Window requestor, Atom pairs_property, const std::string& data) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        // The length counts 32-bit units, so at most 1024 atoms, or 512 pairs, are read. The
        // property is not deleted, as it is rewritten below.
        if (XGetWindowProperty(display, requestor, pairs_property, 0, 1024, False, atom_pair, &type,
                               &format, &count, &after, &raw) != Success) {
            return false;
        }
        if (raw == nullptr || format != 32) {
            if (raw) XFree(raw);
            return false;
        }
        // Xlib returns format 32 data as an array of longs, which is the size of an Atom, whatever
        // the width of long.
        auto* pairs = reinterpret_cast<Atom*>(raw);
        // An unpaired last atom is passed over: with a count of 5, only the pairs at 0 and 2 are
        // handled.
        for (unsigned long i = 0; i + 1 < count; i += 2) {
            if (pairs[i] == multiple || !convert(requestor, pairs[i], pairs[i + 1], data)) {
                pairs[i + 1] = X_NONE;
            }
        }
        // Written back so the requestor can see which pairs failed; the request as a whole
        // succeeds even if some did.
        XChangeProperty(display, requestor, pairs_property, atom_pair, 32, PropModeReplace, raw,
                        static_cast<int>(count));
        XFree(raw);
        return true;
    }

    void finish_read(const XSelectionEvent& event) {
        if (!pending_read) return;
        // Moved out first, which empties pending_read, so a later notification cannot answer the
        // same read twice.
        auto reply = std::move(pending_read);
        if (event.property == X_NONE) {
            reply->set({{}, ClipboardError{ClipboardFailure::ContentNotAvailable, {}}});
            return;
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for the property in one call, with a length in 4-byte units, and has it deleted
        // once it is read to the end.
        const int status =
            XGetWindowProperty(display, window, event.property, 0, LONG_MAX / 4, True,
                               AnyPropertyType, &type, &format, &count, &after, &data);
        if (status != Success) {
            reply->set(
                {{}, ClipboardError{ClipboardFailure::Unknown, "the selection could not be read"}});
            return;
        }
        // The count is in items of the given format, so it is a number of bytes only when the
        // format is 8.
        std::string text_value(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
        if (data) XFree(data);
        // An owner answers with the type INCR when it wants to send the data in pieces.
        if (type == incr) {
            reply->set({{},
                        ClipboardError{ClipboardFailure::Unknown,
                                       "incremental transfers are not supported"}});
        } else if (type == utf8 && format == 8 && valid_utf8(text_value)) {
            reply->set({std::move(text_value), std::nullopt});
        } else if (type == XA_STRING && format == 8) {
            // STRING is Latin-1 by convention, so it is converted and callers receive UTF-8 from
            // either type.
            reply->set({latin1_to_utf8(text_value), std::nullopt});
        } else {
            // Also reached by data labelled UTF8_STRING that fails valid_utf8().
            reply->set({{}, ClipboardError{ClipboardFailure::ConversionFailure, {}}});
        }
    }
};

SystemClipboard& SystemClipboard::instance() {
    static SystemClipboard clipboard;
    return clipboard;
}

SystemClipboard::SystemClipboard() : impl_(std::make_unique<Impl>()) {}

SystemClipboard::~SystemClipboard() {
    close();
}

// Can take about a second when a clipboard manager is slow to take over the text. A later read or
// write connects again.
void SystemClipboard::close() {
    std::lock_guard life(impl_->lifecycle);
    impl_->shutdown();
}

std::optional<ClipboardError> SystemClipboard::open() {
    std::lock_guard life(impl_->lifecycle);
    bool lost = false;
    {
        // The check has its own scope because shutdown() locks mutex itself and would deadlock if
        // it were still held.
        std::lock_guard lock(impl_->mutex);
        lost = impl_->display && !x11::is_alive(impl_->display);
    }
    // The X server went away under the last connection: start over.
    if (lost) impl_->shutdown();
    std::lock_guard lock(impl_->mutex);
    return impl_->connect();
}

std::optional<ClipboardError> SystemClipboard::write_text(std::string text) {
    if (auto error = open()) return error;
    auto reply = std::make_shared<Reply<std::optional<ClipboardError>>>();
    // A plain pointer is enough for the command, since shutdown() joins the thread before Impl is
    // destroyed. The reply is shared because the caller may time out and leave first.
    Impl* impl = impl_.get();
    impl->post([impl, reply, text = std::move(text)]() mutable {
        {
            std::lock_guard lock(impl->mutex);
            impl->owned = std::move(text);
            impl->owner = true;
        }
        XSetSelectionOwner(impl->display, impl->clipboard, impl->window, CurrentTime);
        // XSetSelectionOwner reports no failure, so asking for the owner is how to learn whether
        // the claim held.
        if (XGetSelectionOwner(impl->display, impl->clipboard) != impl->window) {
            std::lock_guard lock(impl->mutex);
            impl->owner = false;
            impl->owned.clear();
            reply->set(ClipboardError{ClipboardFailure::ClipboardOccupied, {}});
            return;
        }
        reply->set(std::nullopt);
    });
    const auto result = reply->wait(std::chrono::milliseconds(1000));
    if (!result) return ClipboardError{ClipboardFailure::ClipboardOccupied, {}};
    return *result;
}

ClipboardRead SystemClipboard::read_text(std::chrono::milliseconds timeout) {
    if (auto error = open()) return {{}, error};
    {
        std::lock_guard lock(impl_->mutex);
        // While we own the selection the text is already here, so no request goes through the
        // server.
        if (impl_->owner) return {impl_->owned, std::nullopt};
    }
    auto reply = std::make_shared<Reply<ClipboardRead>>();
    Impl* impl = impl_.get();
    impl->post([impl, reply] {
        if (XGetSelectionOwner(impl->display, impl->clipboard) == X_NONE) {
            reply->set({{}, ClipboardError{ClipboardFailure::ContentNotAvailable, {}}});
            return;
        }
        // The command ends without an answer; finish_read() gives it when the owner's
        // SelectionNotify arrives, or run() does if the connection is lost.
        impl->pending_read = reply;
        XConvertSelection(impl->display, impl->clipboard, impl->utf8, impl->property, impl->window,
                          CurrentTime);
        XFlush(impl->display);
    });
    if (auto result = reply->wait(timeout)) return std::move(*result);
    return {{}, ClipboardError{ClipboardFailure::ClipboardOccupied, {}}};
}

// The reason for a failure is dropped: an empty clipboard, a timeout and a missing display all
// give nullopt.
std::optional<std::string> SystemClipboardAdapter::read() {
    ClipboardRead r = SystemClipboard::instance().read_text();
    if (!r.ok()) return std::nullopt;
    return std::move(r.text);
}

void SystemClipboardAdapter::write(std::string text) {
    (void)SystemClipboard::instance().write_text(std::move(text));
}

}  // namespace toolkit
