#include "platform/bg_saver.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/safe_save.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

// Writes through SafeSave and remembers each write, in order.
struct WriteLog {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> writes;

    bg_saver::Writer writer() {
        return [this](const std::string& path, const uint8_t* data, size_t length) {
            {
                std::lock_guard<std::mutex> hold(lock);
                writes.emplace_back(path, std::string(reinterpret_cast<const char*>(data), length));
            }
            return SafeSave(path, data, length);
        };
    }
};

std::string contents_of(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!qz3test::read_file(path, bytes, error)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
}

void put(bg_saver& saver, const std::string& path, const std::string& text) {
    saver.put(path, text.data(), text.size());
}

}  // namespace

TEST(files_bg_saver, three_puts_of_one_path_before_the_writer_wakes_write_it_once_with_the_last_bytes) {
    TempDir dir;
    const std::string path = (dir / "backup").string();
    WriteLog log;
    bg_saver saver(log.writer());
    std::string caller_bytes = "first";
    saver.put(path, caller_bytes.data(), caller_bytes.size());
    caller_bytes = "XXXXX";  // the put copied its bytes
    put(saver, path, "second");
    put(saver, path, "third");
    saver.start();
    saver.stop();
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(log.writes[0].second, "third");
    EXPECT_EQ(contents_of(path), "third");
}

TEST(files_bg_saver, stopping_writes_everything_pending_in_path_order_and_later_puts_are_dropped) {
    TempDir dir;
    const std::string eeprom = (dir / "eeprom").string(), backup = (dir / "backup").string();
    WriteLog log;
    bg_saver saver(log.writer());
    put(saver, eeprom, "e");
    put(saver, backup, "b");
    saver.start();
    saver.stop();
    ASSERT_EQ(log.writes.size(), 2u);
    EXPECT_EQ(log.writes[0].first, backup);
    EXPECT_EQ(log.writes[1].first, eeprom);
    EXPECT_EQ(contents_of(backup), "b");
    EXPECT_EQ(contents_of(eeprom), "e");

    put(saver, backup, "after the stop");
    saver.stop();
    EXPECT_EQ(log.writes.size(), 2u);
    EXPECT_EQ(contents_of(backup), "b");
}

TEST(files_bg_saver, a_running_writer_writes_each_put_and_logs_a_failure) {
    TempDir dir;
    const std::string path = (dir / "eeprom").string();
    const std::string blocked = (dir / "eeprom" / "under").string();
    bg_saver saver;
    saver.start();
    put(saver, path, "one");
    testing::internal::CaptureStderr();
    // Written after "one" has been: the path under it then names a file under a regular file.
    for (int i = 0; i < 2000 && contents_of(path) != "one"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    put(saver, blocked, "x");
    saver.stop();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(contents_of(path), "one");
    EXPECT_EQ(logged, "couldn't save " + blocked + "\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}
