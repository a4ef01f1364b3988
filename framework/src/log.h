// The process-wide logger: fixed levels and labels, INFO threshold, plain lines to standard
// error or, when RAVELINO_LOG names a file, appended to it by a writer thread. Set up once by
// either entry point; also logs uncaught exceptions before the process terminates.
// Never called from the audio thread by our code, but safe (no crash) from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace framework::log {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// "TRACE", "DEBUG", " INFO", " WARN", "ERROR".
[[nodiscard]] std::string_view level_label(Level level);

// Lines below this level are dropped.
inline constexpr Level THRESHOLD = Level::Info;
[[nodiscard]] constexpr bool enabled(Level level) {
    return level >= THRESHOLD;
}

// Reads RAVELINO_LOG and opens the destination; installs the terminate handler. Once per
// process: later calls (from any thread, concurrently too) do nothing.
void setup_logging();

// One line "{timestamp} {label} {target}: {message}". Before setup_logging the line goes to
// standard error.
void log(Level level, std::string_view target, std::string_view message);

inline void trace(std::string_view target, std::string_view message) {
    log(Level::Trace, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
    log(Level::Debug, target, message);
}
inline void info(std::string_view target, std::string_view message) {
    log(Level::Info, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    log(Level::Warn, target, message);
}
inline void error(std::string_view target, std::string_view message) {
    log(Level::Error, target, message);
}

// The panic line for a fatal error of the current thread, followed by a backtrace.
// "thread '{thread}' panicked at '{message}': {file}:{line}"
void log_panic(std::string_view message, std::string_view file, int line);

// Waits until every line queued so far has been written.
void flush();

// One logger instance: what setup_logging makes process-wide, usable on its own in tests.
class Logger {
  public:
    // `env_value` is RAVELINO_LOG's value (nullptr when unset); `err` receives standard
    // error lines, including the fallback notice when the file cannot be opened.
    explicit Logger(const char* env_value, std::FILE* err = stderr);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    enum class Destination : std::uint8_t { Stderr, File };
    [[nodiscard]] Destination destination() const;

    // Writes (or queues, for a file) one line when the level passes the threshold.
    void write(Level level, std::string_view target, std::string_view message);
    // Writes a line regardless of the threshold (the panic line and its backtrace).
    void write_raw(std::string_view line);
    void flush();
    // Writes the calling thread's backtrace after everything queued so far.
    void write_backtrace();

  private:
    struct Impl;
    Impl* impl_;
};

// The formatted line, without the newline: "{timestamp} {label} {target}: {message}".
[[nodiscard]] std::string format_line(Level level, std::string_view target,
                                      std::string_view message);

}  // namespace framework::log
