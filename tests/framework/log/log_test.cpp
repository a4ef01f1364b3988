/*
 * Exercises the logger at three levels: formatting and threshold on their own, Logger objects
 * writing to a file or a given stream, and process-wide setup with its report of uncaught
 * exceptions. Lines for a file pass through a queue, so a test has to flush or destroy the logger
 * before reading them back. Setup happens once per process, so the panic tests run it in a child
 * process and inspect that child's stderr or log file.
 */
#include "log.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace framework::log {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so its absence shows up as a failed search
// in the caller.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads back a stream that was just written: C requires a flush or reposition between writing and
// reading, and the rewind also returns to the first byte. The caller still has to close it.
std::string read_all(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    return out;
}

class LogFile : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("ravelino_log_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = dir_ / "plugin.log";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    fs::path path_;
};

TEST(LogLevels, LabelsAndThreshold) {
    struct Case {
        Level level;
        const char* label;
        bool written;
    };
    const Case cases[] = {{Level::Trace, "TRACE", false},
                          {Level::Debug, "DEBUG", false},
                          {Level::Info, " INFO", true},
                          {Level::Warn, " WARN", true},
                          {Level::Error, "ERROR", true}};
    for (const Case& c : cases) {
        // Labels are padded on the left to five characters, so the text after them lines up.
        EXPECT_EQ(level_label(c.level), c.label);
        EXPECT_EQ(enabled(c.level), c.written) << c.label;
    }
}

TEST(LogLevels, LineIsPlainText) {
    const std::string line = format_line(Level::Warn, "ravelino::params", "hello");
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    // Fatal, because substr(24) would throw on a line shorter than that.
    ASSERT_GE(line.size(), 24u);
    // The timestamp fills indexes 0 to 23, ending in Z. Of the two spaces that follow, one
    // separates and the other pads WARN to five characters.
    EXPECT_EQ(line.substr(24), "  WARN ravelino::params: hello");
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[23], 'Z');
}

TEST(LogDestination, StderrForUnsetOrStderrInAnyCase) {
    // The null pointer stands for an unset variable; the cast gives the list a single element type
    // to deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "stderr", "STDERR", "StdErr"}) {
        std::FILE* err = std::tmpfile();
        {
            // The inner scope ends the logger before the stream is read. The logger leaves the
            // stream open, so the test closes it.
            Logger logger(value, err);
            EXPECT_EQ(logger.destination(), Logger::Destination::Stderr)
                << (value ? value : "unset");
            logger.write(Level::Info, "t", "to stderr");
            logger.write(Level::Debug, "t", "dropped");
        }
        const std::string text = read_all(err);
        EXPECT_NE(text.find(" INFO t: to stderr\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("dropped"), std::string::npos);
        std::fclose(err);
    }
}

TEST_F(LogFile, AppendsToTheFileThroughTheWriter) {
    { std::ofstream(path_) << "earlier line\n"; }
    std::FILE* err = std::tmpfile();
    {
        Logger logger(path_.c_str(), err);
        ASSERT_EQ(logger.destination(), Logger::Destination::File);
        logger.write(Level::Error, "tessel::params::fx", "first");
        logger.write(Level::Trace, "tessel::params::fx", "never written");
        logger.flush();
        const std::string text = read_file(path_);
        // rfind() with position 0 can only match at the start, so this proves that the old content
        // was kept and not truncated.
        EXPECT_EQ(text.rfind("earlier line\n", 0), 0u) << text;
        EXPECT_NE(text.find("ERROR tessel::params::fx: first\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("never written"), std::string::npos);
        // Deliberately not flushed: the destructor at the end of this scope has to write it.
        logger.write(Level::Info, "t", "last");
    }
    // Lines still queued when the logger goes away are written, not lost.
    EXPECT_NE(read_file(path_).find(" INFO t: last\n"), std::string::npos);
    EXPECT_EQ(read_all(err), "");
    std::fclose(err);
}

TEST_F(LogFile, CreatesAMissingFile) {
    ASSERT_FALSE(fs::exists(path_));
    Logger logger(path_.c_str());
    logger.write(Level::Info, "t", "created");
    logger.flush();
    EXPECT_NE(read_file(path_).find("created"), std::string::npos);
}

TEST_F(LogFile, FallsBackToStderrWhenTheFileCannotBeOpened) {
    // Two directory levels are missing, so opening fails; the logger is not expected to create
    // them.
    const fs::path bad = dir_ / "missing" / "dir" / "x.log";
    std::FILE* err = std::tmpfile();
    {
        Logger logger(bad.c_str(), err);
        EXPECT_EQ(logger.destination(), Logger::Destination::Stderr);
        logger.write(Level::Warn, "t", "after fallback");
    }
    const std::string text = read_all(err);
    // The explanation must come before any logged line and fit on one line: path, variable, system
    // error and consequence are all looked for there.
    const std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_NE(first_line.find(bad.string()), std::string::npos) << first_line;
    EXPECT_NE(first_line.find("RAVELINO_LOG"), std::string::npos) << first_line;
    EXPECT_NE(first_line.find("No such file or directory"), std::string::npos) << first_line;
    EXPECT_NE(first_line.find("falls back to standard error"), std::string::npos) << first_line;
    EXPECT_NE(text.find(" WARN t: after fallback"), std::string::npos) << text;
    std::fclose(err);
}

TEST_F(LogFile, ConcurrentWritersKeepLinesWhole) {
    constexpr int THREADS = 4;
    constexpr int LINES = 500;
    {
        Logger logger(path_.c_str());
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < LINES; ++i) {
                    logger.write(Level::Info, "t",
                                 "thread " + std::to_string(t) + " line " + std::to_string(i));
                }
            });
        }
        // Joined while the logger still exists, as each thread holds a reference to it. Leaving
        // the scope then writes whatever is still queued.
        for (auto& thread : threads) thread.join();
    }
    std::istringstream lines(read_file(path_));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find(" INFO t: thread "), std::string::npos) << line;
        ++count;
    }
    // 4 * 500 = 2000. Together with the prefix check, this catches lines that were lost, split or
    // run together.
    EXPECT_EQ(count, THREADS * LINES);
}

// Needs a process in which setup_logging() has not run; the panic tests below call it only in
// their child processes.
TEST(LogBeforeSetup, GoesToStderr) {
    testing::internal::CaptureStderr();
    info("ravelino::params", "early line");
    trace("ravelino::params", "Unknown serialized field name: x");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" INFO ravelino::params: early line\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Unknown serialized"), std::string::npos);
}

// Runs in a fresh child process (setup is once per process, and other tests in this
// program may have done it already).
void die_in_named_thread(const char* log_path) {
    // The variable has to be in place before setup, which takes the destination from it.
    if (log_path != nullptr) {
        ::setenv("RAVELINO_LOG", log_path, 1);
    } else {
        ::unsetenv("RAVELINO_LOG");
    }
    // The second call must do no harm, since setup may be requested more than once in a process.
    setup_logging();
    setup_logging();
    // The join does not return: an exception that leaves a thread's function calls
    // std::terminate(), which ends the process. The thread is named first because the message
    // quotes its name.
    std::thread([] {
        pthread_setname_np(pthread_self(), "worker");
        throw std::runtime_error("boom");
    }).join();
}

TEST(LogPanicDeathTest, UncaughtExceptionIsLoggedWithBacktrace) {
    // This style runs the test program afresh for the child, so setup has not happened there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(die_in_named_thread(nullptr), "ERROR panic: thread 'worker' panicked at 'boom': ");
}

TEST(LogPanicDeathTest, PanicReachesTheLogFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child re-runs this body; it must use the parent's file.
    constexpr const char* PATH_VARIABLE = "RAVELINO_LOG_PANIC_TEST_PATH";
    // The child has another process id and would build a different path, so the parent passes its
    // own through the environment.
    const char* inherited = std::getenv(PATH_VARIABLE);
    const std::string path = inherited != nullptr
                                 ? std::string(inherited)
                                 : (fs::temp_directory_path() /
                                    ("ravelino_panic_" + std::to_string(::getpid()) + ".log"))
                                       .string();
    ::setenv(PATH_VARIABLE, path.c_str(), 1);
    // The empty pattern accepts any stderr output; here the evidence is in the file.
    EXPECT_DEATH(die_in_named_thread(path.c_str()), "");
    ::unsetenv(PATH_VARIABLE);
    // Only the parent gets this far, and by then the child has died, so the file is complete.
    const std::string text = read_file(path);
    fs::remove(path);
    EXPECT_NE(text.find("ERROR panic: thread 'worker' panicked at 'boom'"), std::string::npos)
        << text;
    // The backtrace follows the line.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

}  // namespace
}  // namespace framework::log
