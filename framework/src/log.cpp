#include "log.h"

namespace framework::log {

std::string_view level_label(Level) { return {}; }
void setup_logging() {}
void log(Level, std::string_view, std::string_view) {}
void log_panic(std::string_view, std::string_view, int) {}
void flush() {}
struct Logger::Impl {};
Logger::Logger(const char*, std::FILE*) : impl_(nullptr) {}
Logger::~Logger() = default;
Logger::Destination Logger::destination() const { return Destination::Stderr; }
void Logger::write(Level, std::string_view, std::string_view) {}
void Logger::write_raw(std::string_view) {}
void Logger::flush() {}
std::string format_line(Level, std::string_view, std::string_view) { return {}; }

}  // namespace framework::log
