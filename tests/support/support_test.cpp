#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/crc_forge.h"
#include "tests/support/files.h"
#include "tests/support/zip_builder.h"

namespace qz3test {
namespace {

TEST(FixturePipeline, powerpc_image_holds_known_encodings_at_its_address) {
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(load_words(fixture_path("pipeline_ppc.bin"), words, error)) << error;
    const std::vector<uint32_t> expected = {
        0x38600001,  // li r3,1
        0x38830002,  // addi r4,r3,2
        0x80A10008,  // lwz r5,8(r1)
        0x54E6402E,  // rlwinm r6,r7,8,0,23
        0xFC22182A,  // fadd f1,f2,f3
        0x4E800020,  // blr
        0xFFF00118,  // the address of the word itself
        0x12345678,  // data follows text in the same image
    };
    EXPECT_EQ(words, expected);
}

TEST(FixturePipeline, m68k_image_in_both_byte_orders) {
    std::vector<uint8_t> plain, swapped;
    std::string error;
    ASSERT_TRUE(read_file(fixture_path("pipeline_m68k.bin"), plain, error)) << error;
    ASSERT_TRUE(read_file(fixture_path("pipeline_m68k_swapped.bin"), swapped, error)) << error;
    // moveq #1,d0; nop; move.w d1,(a0)+; rts; .long 0x1008
    const std::vector<uint8_t> expected = {0x70, 0x01, 0x4E, 0x71, 0x30, 0xC1, 0x4E, 0x75, 0x00, 0x00, 0x10, 0x08};
    EXPECT_EQ(plain, expected);
    ASSERT_EQ(swapped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(swapped[i], expected[i ^ 1]) << "byte " << i;
}

TEST(CrcForge, appended_bytes_bring_the_crc_to_any_target) {
    const uint32_t targets[] = {0x00000000, 0xFFFFFFFF, 0xDEADBEEF, 0x12345678, 0x80000001};
    const size_t sizes[] = {0, 1, 3, 4096};
    for (size_t size : sizes) {
        for (uint32_t target : targets) {
            std::vector<uint8_t> data(size);
            for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 37 + 11);
            force_crc32(data, target);
            EXPECT_EQ(data.size(), size + 4);
            EXPECT_EQ(crc32_of(data), target) << "size " << size;
        }
    }
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        int status = pclose(p);
        out += "\nstatus " + std::to_string(WEXITSTATUS(status));
    }
    return out;
}

TEST(ZipBuilder, archive_passes_other_readers) {
    TempDir dir;
    ZipBuilder zip;
    std::vector<uint8_t> text(10000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("quazar three "[i % 13]);
    zip.add("stored.bin", {1, 2, 3, 4, 5});
    zip.add("folder/deflated.bin", text, ZipBuilder::Method::deflated);
    zip.add("empty.bin", {}, ZipBuilder::Method::deflated);
    zip.set_comment("made in a test");
    std::string error;
    ASSERT_TRUE(zip.write(dir / "set.zip", error)) << error;
    EXPECT_LT(zip.entries()[1].compressed_size, text.size() / 10);

    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, i.compress_type, len(z.read(i)))\n";
    std::string result = run("/usr/bin/python3 -c '" + script + "' " + (dir / "set.zip").string());
    EXPECT_EQ(result,
              "stored.bin 0 5\n"
              "folder/deflated.bin 8 10000\n"
              "empty.bin 8 0\n"
              "\nstatus 0");
    std::string unzip = run("unzip -tq " + (dir / "set.zip").string());
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
    EXPECT_NE(unzip.find("status 0"), std::string::npos) << unzip;
}

TEST(ZipBuilder, stated_crc_is_what_readers_see) {
    TempDir dir;
    ZipBuilder zip;
    zip.add("bad.bin", {9, 9, 9}).stated_crc = 0x11111111;
    std::string error;
    ASSERT_TRUE(zip.write(dir / "bad.zip", error)) << error;
    std::string unzip = run("unzip -tq " + (dir / "bad.zip").string());
    EXPECT_NE(unzip.find("bad CRC"), std::string::npos) << unzip;
}

}  // namespace
}  // namespace qz3test
