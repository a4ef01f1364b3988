/*
 * Formats log lines and sends them to standard error or to a file, and logs a message with a
 * backtrace when the process terminates on an uncaught exception. setup_logging() builds the
 * process-wide Logger, publishes it through an atomic pointer and installs the terminate handler;
 * while that pointer is null, log() writes to standard error itself. With a file, callers only
 * queue lines under a mutex and one writer thread puts them out, while two running counters let
 * flush() wait for everything queued so far.
 */
#include "log.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace framework::log {
namespace {

constexpr const char* ENV_VARIABLE = "RAVELINO_LOG";
// Deeper stacks are cut off at this many frames.
constexpr int MAX_BACKTRACE_FRAMES = 64;

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Collects the digits from the last to the first and then emits them in reverse: 42 at width 4
// gives '2', '4', two zeros and "42", so "0042". Zero still yields one digit, and a value wider
// than `width` is written whole. Values must not be negative.
void append_padded(std::string& out, long value, int width) {
    std::array<char, 24> digits{};
    int n = 0;
    do {
        digits[static_cast<std::size_t>(n++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += digits[static_cast<std::size_t>(--n)];
}

// UTC, millisecond resolution: 2026-01-31T12:34:56.789Z
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from the same reading of the clock, so they cannot disagree
    // around a full second.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // The reentrant form: gmtime() returns shared storage that another logging thread could
    // overwrite.
    gmtime_r(&seconds, &utc);
    std::string out;
    out.reserve(24);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 stand for January 2026.
    append_padded(out, utc.tm_year + 1900L, 4);
    out += '-';
    append_padded(out, utc.tm_mon + 1L, 2);
    out += '-';
    append_padded(out, utc.tm_mday, 2);
    out += 'T';
    append_padded(out, utc.tm_hour, 2);
    out += ':';
    append_padded(out, utc.tm_min, 2);
    out += ':';
    append_padded(out, utc.tm_sec, 2);
    out += '.';
    append_padded(out, static_cast<long>(ms % 1000), 3);
    out += 'Z';
    return out;
}

// On Linux the main thread's id equals the process id. It is tested first because that thread's
// system name is normally the program's.
std::string thread_name() {
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return "main";
    std::array<char, 64> name{};
    if (pthread_getname_np(pthread_self(), name.data(), name.size()) == 0 && name[0] != '\0') {
        return name.data();
    }
    return "<unnamed>";
}

}  // namespace

// Labels are padded on the left to five characters so that the targets line up.
std::string_view level_label(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return " INFO";
        case Level::Warn:
            return " WARN";
        case Level::Error:
            return "ERROR";
    }
    return "ERROR";
}

// Adds no line end; the functions that write the line do.
std::string format_line(Level level, std::string_view target, std::string_view message) {
    std::string line = timestamp();
    line += ' ';
    line += level_label(level);
    line += ' ';
    line += target;
    line += ": ";
    line += message;
    return line;
}

// `destination`, `err` and `file` are set by the constructor before the writer thread starts and
// do not change afterwards, so they may be read without the mutex.
struct Logger::Impl {
    Destination destination = Destination::Stderr;
    std::FILE* err = stderr;
    std::FILE* file = nullptr;

    std::mutex mutex;  // guards the queue and the counters; also orders stderr lines
    std::condition_variable wake_writer;
    std::condition_variable written_cv;
    std::deque<std::string> queue;
    // Running totals of lines, never reset; `written` trails `queued` while lines are waiting or
    // being written.
    std::uint64_t queued = 0;
    std::uint64_t written = 0;
    bool stopping = false;
    std::thread writer;

    // Takes the whole queue in one swap and writes it with the mutex released, so logging threads
    // do not wait for the disk.
    void run_writer() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake_writer.wait(lock, [&] { return stopping || !queue.empty(); });
            // Stopping alone is not enough to leave: lines queued before the stop are written
            // first.
            if (queue.empty() && stopping) return;
            std::deque<std::string> batch;
            batch.swap(queue);
            lock.unlock();
            for (const std::string& line : batch) std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
            lock.lock();
            // Raised only after fflush(), so a flush() that sees it knows the lines have left the
            // stdio buffer.
            written += batch.size();
            written_cv.notify_all();
        }
    }
};

// No value, or "stderr" in any case, selects `err`; anything else is a path opened for appending.
// A file that cannot be opened is reported on `err`, which then stays the destination, so
// construction still succeeds.
Logger::Logger(const char* env_value, std::FILE* err) : impl_(new Impl) {
    impl_->err = err != nullptr ? err : stderr;
    if (env_value == nullptr || iequals(env_value, "stderr")) return;
    errno = 0;
    impl_->file = std::fopen(env_value, "a");
    if (impl_->file == nullptr) {
        // Saved at once, since building the message could change errno.
        const int code = errno;
        std::string line = "Could not open the log file '";
        line += env_value;
        line += "' named by ";
        line += ENV_VARIABLE;
        line += ": ";
        line += std::error_code(code, std::generic_category()).message();
        line += "; logging falls back to standard error\n";
        std::fwrite(line.data(), 1, line.size(), impl_->err);
        std::fflush(impl_->err);
        return;
    }
    impl_->destination = Destination::File;
    // Captures the Impl pointer rather than the Logger, and starts last, when the file is already
    // in place.
    impl_->writer = std::thread([impl = impl_] {
        pthread_setname_np(pthread_self(), "log writer");
        impl->run_writer();
    });
}

// The order matters: the writer drains the queue and is joined before the file it writes to is
// closed and the state it uses is deleted.
Logger::~Logger() {
    if (impl_->writer.joinable()) {
        {
            // Set under the mutex so that the change cannot fall between the writer's check and
            // its wait, where the wake-up would be lost.
            std::lock_guard lock(impl_->mutex);
            impl_->stopping = true;
        }
        impl_->wake_writer.notify_all();
        impl_->writer.join();
    }
    if (impl_->file != nullptr) std::fclose(impl_->file);
    delete impl_;
}

Logger::Destination Logger::destination() const {
    return impl_->destination;
}

void Logger::write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    write_raw(format_line(level, target, message));
}

void Logger::write_raw(std::string_view line) {
    // The line is copied with its end before the lock is taken: the queue outlives the caller's
    // view, and the mutex is held more briefly.
    std::string text(line);
    text += '\n';
    std::lock_guard lock(impl_->mutex);
    if (impl_->destination == Destination::File) {
        impl_->queue.push_back(std::move(text));
        ++impl_->queued;
        impl_->wake_writer.notify_one();
    } else {
        std::fwrite(text.data(), 1, text.size(), impl_->err);
        std::fflush(impl_->err);
    }
}

// Waits only for lines queued before the call, so other threads that keep logging cannot hold it
// up. With 7 queued and 4 written it returns once `written` reaches 7 or more. The writer thread
// must not call it: it would wait for itself.
void Logger::flush() {
    std::unique_lock lock(impl_->mutex);
    if (impl_->destination != Destination::File) return;
    const std::uint64_t target = impl_->queued;
    impl_->written_cv.wait(lock, [&] { return impl_->written >= target; });
}

void Logger::write_backtrace() {
    // Lets the queued lines, the panic message among them, reach the file ahead of the frames.
    flush();
    std::array<void*, MAX_BACKTRACE_FRAMES> frames{};
    const int count = ::backtrace(frames.data(), MAX_BACKTRACE_FRAMES);
    std::FILE* out = impl_->destination == Destination::File ? impl_->file : impl_->err;
    std::lock_guard lock(impl_->mutex);
    // backtrace_symbols_fd() writes straight to the descriptor, past the stdio buffer; text still
    // held there would come out after the frames.
    std::fflush(out);
    ::backtrace_symbols_fd(frames.data(), count, fileno(out));
}

namespace {

// The process-wide logger. The owner is destroyed when the library is unloaded, which
// stops the writer thread before its code goes away.
std::once_flag setup_once;
// Null before setup and again after teardown, which sends log() to standard error.
std::atomic<Logger*> process_logger{nullptr};
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate();

// Takes the logger down in order: the pointer is cleared first so that later calls fall back to
// standard error, then the terminate handler is restored, unless someone has replaced it since,
// and last the Logger is destroyed, which writes out its queue.
struct ProcessLogger {
    std::unique_ptr<Logger> logger;
    ~ProcessLogger() {
        process_logger.store(nullptr);
        // Never leave the host holding a handler from unloaded code.
        if (std::get_terminate() == &on_terminate) std::set_terminate(previous_terminate);
        logger.reset();
    }
};
ProcessLogger process_owner;

void stderr_line(Level level, std::string_view target, std::string_view message) {
    // Local to the function, so it is ready at first use, even when another source logs during
    // static initialization.
    static std::mutex stderr_mutex;
    std::string line = format_line(level, target, message);
    line += '\n';
    std::lock_guard lock(stderr_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// An exception_ptr does not reveal its type, so the exception is thrown again and caught to get at
// what(). The text is copied into the result before the handler ends.
std::string describe_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// A terminate handler must not return: after logging it passes on to the handler it replaced, and
// aborts if there was none or if that one comes back.
[[noreturn]] void on_terminate() {
    log_panic(describe_current_exception(), "<unknown>", 0);
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

}  // namespace

// Later calls do nothing. The logger is published before the handler is installed, so
// on_terminate() finds it.
void setup_logging() {
    std::call_once(setup_once, [] {
        process_owner.logger = std::make_unique<Logger>(std::getenv(ENV_VARIABLE));
        process_logger.store(process_owner.logger.get());
        previous_terminate = std::set_terminate(&on_terminate);
    });
}

void log(Level level, std::string_view target, std::string_view message) {
    // Checked before any formatting, so a disabled level costs no timestamp or allocation.
    if (!enabled(level)) return;
    try {
        if (Logger* logger = process_logger.load()) {
            logger->write(level, target, message);
        } else {
            stderr_line(level, target, message);
        }
    } catch (...) {
        // Logging must never take the caller down (out of memory while formatting).
    }
}

void flush() {
    // Without a logger there is nothing to wait for: stderr_line() flushes each line itself.
    if (Logger* logger = process_logger.load()) logger->flush();
}

// Logs a line such as "thread 'main' panicked at 'text': file:12" and then the calling thread's
// stack. Exceptions are swallowed so that on_terminate() still gets to the previous handler.
void log_panic(std::string_view message, std::string_view file, int line) {
    try {
        std::string text = "thread '";
        text += thread_name();
        text += "' panicked at '";
        text += message;
        text += "': ";
        text += file;
        text += ':';
        text += std::to_string(line);
        if (Logger* logger = process_logger.load()) {
            logger->write(Level::Error, "panic", text);
            logger->write_backtrace();
        } else {
            stderr_line(Level::Error, "panic", text);
            // Nothing is queued in this case, and stderr_line() has flushed, so the frames follow
            // the message directly.
            std::array<void*, MAX_BACKTRACE_FRAMES> frames{};
            const int count = ::backtrace(frames.data(), MAX_BACKTRACE_FRAMES);
            ::backtrace_symbols_fd(frames.data(), count, fileno(stderr));
        }
    } catch (...) {
    }
}

}  // namespace framework::log
