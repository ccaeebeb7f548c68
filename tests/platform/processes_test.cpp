// Programs started with a pipe on their standard input: every byte arrives, the program sees the
// end of its input when the pipe is closed (also while another such program runs), a reader gone
// fails the write without a SIGPIPE, and a program that is not there is not started.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool sigpipe_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipe_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(ProgramInput, every_byte_arrives_and_the_program_ends_when_its_input_closes_while_another_reads_on) {
    qz3test::TempDir dir;
    const fs::path out = dir / "out.bin";
    InputPipe writer;
    std::string error;
    // dd is found on PATH; its output file is one argument, blanks and all.
    const fs::path odd = dir / "a b; 'c'";
    ASSERT_TRUE(start_program_with_input("dd", {"dd", "of=" + out.string(), "bs=65536", "status=none"}, writer, error))
        << error;
    ASSERT_TRUE(writer.open());
    // A second reader started later must not hold the first one's pipe open.
    InputPipe other;
    ASSERT_TRUE(start_program_with_input("dd", {"dd", "of=" + odd.string(), "status=none"}, other, error)) << error;

    const std::vector<uint8_t> bytes = pattern(3 * 1024 * 1024 + 17);  // far more than a pipe holds
    ASSERT_TRUE(write_to_program(writer, bytes.data(), bytes.size(), error)) << error;
    std::future<int> first = std::async(std::launch::async, [&writer] { return finish_program(writer); });
    const bool ended = first.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) kill(pid_t(other.pid), SIGKILL);  // lets the hung wait end
    EXPECT_TRUE(ended) << "the first program never saw the end of its input";
    EXPECT_EQ(first.get(), 0);
    EXPECT_FALSE(writer.open());
    EXPECT_EQ(file_bytes(out), bytes);

    const char tail[] = "the other's";
    ASSERT_TRUE(write_to_program(other, tail, std::strlen(tail), error)) << error;
    EXPECT_EQ(finish_program(other), ended ? 0 : -1);
    if (ended) {
        EXPECT_EQ(fs::file_size(odd), std::strlen(tail));
    }
}

TEST(ProgramInput, a_reader_gone_fails_the_write_without_raising_sigpipe) {
    // The default action would end this test's process.
    signal(SIGPIPE, SIG_DFL);
    ASSERT_FALSE(sigpipe_blocked());
    InputPipe pipe;
    std::string error;
    ASSERT_TRUE(start_program_with_input("true", {"true"}, pipe, error)) << error;
    // More than a pipe holds, so the write waits until the reader has gone.
    const std::vector<uint8_t> bytes = pattern(1024 * 1024);
    EXPECT_FALSE(write_to_program(pipe, bytes.data(), bytes.size(), error));
    EXPECT_EQ(error, std::strerror(EPIPE));
    EXPECT_FALSE(sigpipe_pending()) << "a SIGPIPE was left waiting for the thread";
    EXPECT_FALSE(sigpipe_blocked()) << "the thread's signal mask was not put back";
    // A second write fails the same way.
    EXPECT_FALSE(write_to_program(pipe, bytes.data(), bytes.size(), error));
    EXPECT_EQ(finish_program(pipe), 0);
    EXPECT_FALSE(write_to_program(pipe, bytes.data(), 1, error)) << "a closed pipe takes nothing";
}

TEST(ProgramInput, a_program_that_is_not_there_is_not_started) {
    for (const char* program : {"qz3-no-such-program", "/qz3-no-such-folder/ffmpeg"}) {
        SCOPED_TRACE(program);
        InputPipe pipe;
        std::string error;
        EXPECT_FALSE(start_program_with_input(program, {program}, pipe, error));
        EXPECT_EQ(error, std::strerror(ENOENT));
        EXPECT_FALSE(pipe.open());
        EXPECT_EQ(finish_program(pipe), -1);
    }
}

}  // namespace
