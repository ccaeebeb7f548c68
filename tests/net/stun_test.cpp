// The STUN codec and its hashes: the samples of RFC 5769 typed in from the RFC, the published
// vectors of MD5, SHA-1 and HMAC-SHA1, OpenSSL as an oracle for every length up to 300 bytes,
// and the encoder's and decoder's edge cases.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/stun.h"

namespace {

using qznet::RawAddress;
namespace stun = qznet::stun;

template <size_t N>
std::string hex(const std::array<uint8_t, N>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    static const char digits[] = "0123456789abcdef";
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// RFC 5769, 2.1: a request with a short-term credential, its padding written as spaces.
const std::vector<uint8_t> sample_request = {
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87,
    0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x63, 0x6c,
    0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff, 0x80, 0x29, 0x00, 0x08, 0x93, 0x2f,
    0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76,
    0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14, 0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e,
    0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49, 0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf};

// 2.2: the IPv4 response, 192.0.2.1 port 32853.
const std::vector<uint8_t> sample_ipv4_response = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63,
    0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9,
    0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

// 2.3: the IPv6 response, 2001:db8:1234:5678:11:2233:4455:6677 port 32853.
const std::vector<uint8_t> sample_ipv6_response = {
    0x01, 0x01, 0x00, 0x48, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf,
    0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20, 0x00, 0x20,
    0x00, 0x14, 0x00, 0x02, 0xa1, 0x47, 0x01, 0x13, 0xa9, 0xfa, 0xa5, 0xd3, 0xf1, 0x79, 0xbc, 0x25, 0xf4, 0xb5, 0xbe,
    0xd2, 0xb9, 0xd9, 0x00, 0x08, 0x00, 0x14, 0xa3, 0x82, 0x95, 0x4e, 0x4b, 0xe6, 0x7b, 0xf1, 0x17, 0x84, 0xc9, 0x7c,
    0x82, 0x92, 0xc2, 0x75, 0xbf, 0xe3, 0xed, 0x41, 0x80, 0x28, 0x00, 0x04, 0xc8, 0xfb, 0x0b, 0x4c};

// 2.4: a request with a long-term credential; user in Katakana, the password already prepared.
const std::vector<uint8_t> sample_long_term_request = {
    0x00, 0x01, 0x00, 0x60, 0x21, 0x12, 0xa4, 0x42, 0x78, 0xad, 0x34, 0x33, 0xc6, 0xad, 0x72, 0xc0, 0x29,
    0xda, 0x41, 0x2e, 0x00, 0x06, 0x00, 0x12, 0xe3, 0x83, 0x9e, 0xe3, 0x83, 0x88, 0xe3, 0x83, 0xaa, 0xe3,
    0x83, 0x83, 0xe3, 0x82, 0xaf, 0xe3, 0x82, 0xb9, 0x00, 0x00, 0x00, 0x15, 0x00, 0x1c, 0x66, 0x2f, 0x2f,
    0x34, 0x39, 0x39, 0x6b, 0x39, 0x35, 0x34, 0x64, 0x36, 0x4f, 0x4c, 0x33, 0x34, 0x6f, 0x4c, 0x39, 0x46,
    0x53, 0x54, 0x76, 0x79, 0x36, 0x34, 0x73, 0x41, 0x00, 0x14, 0x00, 0x0b, 0x65, 0x78, 0x61, 0x6d, 0x70,
    0x6c, 0x65, 0x2e, 0x6f, 0x72, 0x67, 0x00, 0x00, 0x08, 0x00, 0x14, 0xf6, 0x70, 0x24, 0x65, 0x6d, 0xd6,
    0x4a, 0x3e, 0x02, 0xb8, 0xe0, 0x71, 0x2e, 0x85, 0xc9, 0xa2, 0x8c, 0xa8, 0x96, 0x66};

const std::string short_term_password = "VOkJxbRl1RmTxUk/WvJxBt";

// MESSAGE-INTEGRITY recomputed over the datagram up to that attribute, with the header's length
// covering the attribute and nothing after it.
std::string integrity_over(const std::vector<uint8_t>& datagram, const std::vector<uint8_t>& key) {
    size_t at = stun::header_size;
    while (at + 4 <= datagram.size() && (datagram[at] << 8 | datagram[at + 1]) != stun::message_integrity)
        at += 4 + ((datagram[at + 2] << 8 | datagram[at + 3]) + 3) / 4 * 4;
    std::vector<uint8_t> covered(datagram.begin(), datagram.begin() + long(at));
    const size_t length = at - stun::header_size + 24;
    covered[2] = uint8_t(length >> 8);
    covered[3] = uint8_t(length);
    return hex(stun::hmac_sha1(key.data(), key.size(), covered.data(), covered.size()));
}

TEST(StunSamples, the_four_rfc_5769_samples_parse_and_their_addresses_and_integrity_are_the_rfcs) {
    const std::vector<uint8_t> short_key(short_term_password.begin(), short_term_password.end());
    struct Row {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint16_t type;
        const char* mapped;  // XOR-MAPPED-ADDRESS, or "" when there is none
        bool long_term;
    } rows[] = {
        {"request", &sample_request, stun::binding_request, "", false},
        {"ipv4 response", &sample_ipv4_response, stun::binding_success, "192.0.2.1:32853", false},
        {"ipv6 response", &sample_ipv6_response, stun::binding_success, "[2001:db8:1234:5678:11:2233:4455:6677]:32853",
         false},
        {"long-term request", &sample_long_term_request, stun::binding_request, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t>& d = *row.bytes;
        ASSERT_TRUE(stun::is_message(d.data(), d.size()));
        stun::Message m;
        ASSERT_TRUE(stun::parse(d.data(), d.size(), m));
        EXPECT_EQ(m.type, row.type);
        EXPECT_EQ(std::memcmp(m.transaction_id, d.data() + 8, 12), 0);
        RawAddress mapped;
        if (*row.mapped) {
            ASSERT_TRUE(m.read_address(stun::xor_mapped_address, mapped));
            EXPECT_EQ(qznet::normalize_address(qznet::address_text(mapped)), row.mapped);
        } else {
            EXPECT_FALSE(m.read_address(stun::xor_mapped_address, mapped));
        }

        const std::vector<uint8_t>* integrity = m.find(stun::message_integrity);
        ASSERT_NE(integrity, nullptr);
        const std::vector<uint8_t> key =
            row.long_term ? stun::long_term_key(m.text(stun::username), m.text(stun::realm), "TheMatrIX") : short_key;
        EXPECT_EQ(integrity_over(d, key), hex(*integrity));
    }
    // The long-term sample's texts as the RFC gives them.
    stun::Message m;
    ASSERT_TRUE(stun::parse(sample_long_term_request.data(), sample_long_term_request.size(), m));
    EXPECT_EQ(m.text(stun::username), "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9");
    EXPECT_EQ(m.text(stun::realm), "example.org");
    EXPECT_EQ(m.text(stun::nonce), "f//499k954d6OL34oL9FSTvy64sA");
}

TEST(StunHashes, md5_sha1_and_hmac_sha1_give_the_published_vectors) {
    struct Row {
        std::string input;
        const char* digest;
    };
    const Row md5_rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& r : md5_rows) EXPECT_EQ(hex(stun::md5(r.input.data(), r.input.size())), r.digest) << r.input;

    const Row sha1_rows[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Row& r : sha1_rows)
        EXPECT_EQ(hex(stun::sha1(r.input.data(), r.input.size())), r.digest) << r.input.substr(0, 20);

    std::string key4;
    for (int i = 1; i <= 25; ++i) key4 += char(i);
    struct HmacRow {
        std::string key, data;
        const char* mac;
    } hmac_rows[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const HmacRow& r : hmac_rows)
        EXPECT_EQ(hex(stun::hmac_sha1(r.key.data(), r.key.size(), r.data.data(), r.data.size())), r.mac) << r.data;
}

TEST(StunHashes, agree_with_openssl_for_every_length_up_to_300) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);
    for (size_t n = 0; n <= 300; ++n) {
        unsigned char want[EVP_MAX_MD_SIZE];
        unsigned int want_size = 0;
        ASSERT_EQ(EVP_Digest(data.data(), n, want, &want_size, EVP_md5(), nullptr), 1);
        const auto md5 = stun::md5(data.data(), n);
        ASSERT_EQ(std::memcmp(md5.data(), want, 16), 0) << "md5 of " << n;
        ASSERT_EQ(EVP_Digest(data.data(), n, want, &want_size, EVP_sha1(), nullptr), 1);
        const auto sha1 = stun::sha1(data.data(), n);
        ASSERT_EQ(std::memcmp(sha1.data(), want, 20), 0) << "sha1 of " << n;
        // Keys of every length too, across the 64-byte block.
        const size_t key_size = n % 150;
        ASSERT_NE(HMAC(EVP_sha1(), data.data() + 1, int(key_size), data.data(), n, want, &want_size), nullptr);
        const auto mac = stun::hmac_sha1(data.data() + 1, key_size, data.data(), n);
        ASSERT_EQ(std::memcmp(mac.data(), want, 20), 0) << "hmac of " << n << " with a key of " << key_size;
    }
}

TEST(StunHashes, the_long_term_key_hashes_its_texts_byte_for_byte) {
    // No normalisation: the prepared and the unprepared password give different keys.
    const std::string user = "\xe3\x83\x9e\xe3\x83\x88";
    const std::string text = user + ":example.org:The M\xc2\xaatr\xe2\x85\xa8";
    EXPECT_EQ(hex(stun::long_term_key(user, "example.org", "The M\xc2\xaatr\xe2\x85\xa8")),
              hex(stun::md5(text.data(), text.size())));
    EXPECT_NE(stun::long_term_key(user, "example.org", "The M\xc2\xaatr\xe2\x85\xa8"),
              stun::long_term_key(user, "example.org", "TheMatrIX"));
}

stun::Message message_with(uint16_t type) {
    stun::Message m;
    m.type = type;
    for (int i = 0; i < 12; ++i) m.transaction_id[i] = uint8_t(0xA0 + i);
    return m;
}

TEST(StunCodec, builds_padding_length_and_integrity_as_the_wire_format_says) {
    stun::Message m = message_with(stun::allocate_request);
    m.add(stun::username, "", 0);    // 4 bytes, no padding
    m.add(stun::realm, "abcde", 5);  // 4 + 5 + 3 zero bytes
    m.add_u32(stun::lifetime, 0x01020304);
    const std::vector<uint8_t> plain = stun::build_request(m, {});
    ASSERT_EQ(plain.size(), 20u + 4 + 12 + 8);
    EXPECT_EQ(plain[2] << 8 | plain[3], int(plain.size() - 20));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 24, plain.begin() + 36),
              (std::vector<uint8_t>{0x00, 0x14, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(plain.end() - 4, plain.end()), (std::vector<uint8_t>{1, 2, 3, 4}));

    const std::vector<uint8_t> key = {9, 8, 7, 6, 5};
    const std::vector<uint8_t> signed_bytes = stun::build_request(m, key);
    ASSERT_EQ(signed_bytes.size(), plain.size() + 24);
    EXPECT_EQ(signed_bytes[2] << 8 | signed_bytes[3], int(signed_bytes.size() - 20));
    stun::Message back;
    ASSERT_TRUE(stun::parse(signed_bytes.data(), signed_bytes.size(), back));
    ASSERT_EQ(back.attributes.size(), 4u);
    EXPECT_EQ(back.attributes.back().type, stun::message_integrity);
    // The HMAC covers everything before it, with the final length already in the header.
    const auto mac = stun::hmac_sha1(key.data(), key.size(), signed_bytes.data(), signed_bytes.size() - 24);
    EXPECT_EQ(hex(back.attributes.back().value), hex(mac));
}

TEST(StunCodec, what_is_a_message_and_what_parse_refuses) {
    stun::Message m = message_with(stun::binding_success);
    m.add(stun::realm, "abcd", 4);
    const std::vector<uint8_t> good = stun::build_request(m, {});
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> d = good;
        d[at] = value;
        return d;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> overrun = good;  // the attribute claims 5 bytes, 4 remain
    overrun[23] = 5;
    std::vector<uint8_t> short_pad = good;  // a last attribute without its padding is taken
    short_pad[23] = 3;

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool message, parses;
    } rows[] = {
        {"as built", good, true, true},
        {"first byte above 0x3F", changed(0, 0x40), false, false},
        {"another cookie", changed(4, 0x22), false, false},
        {"length not a multiple of 4", changed(3, 6), false, false},
        {"a byte more than the length says", longer, false, false},
        {"header only, 19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19), false, false},
        {"a value past the end", overrun, true, false},
        {"a value without its padding", short_pad, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(stun::is_message(r.bytes.data(), r.bytes.size()), r.message);
        stun::Message out;
        out.type = 0x7777;
        EXPECT_EQ(stun::parse(r.bytes.data(), r.bytes.size(), out), r.parses);
        if (!r.parses) {
            EXPECT_EQ(out.type, 0x7777);
        }  // a refused message leaves nothing behind
    }
}

TEST(StunCodec, addresses_error_codes_and_texts) {
    stun::Message m = message_with(stun::permission_request);
    RawAddress v6;
    v6.is_v6 = true;
    ASSERT_TRUE(qznet::parse_raw_address("[2001:db8::7]:3478", v6));
    m.add_xor_address(stun::xor_peer_address, v6);
    RawAddress back;
    ASSERT_TRUE(m.read_address(stun::xor_peer_address, back));
    EXPECT_EQ(qznet::normalize_address(qznet::address_text(back)), "[2001:db8::7]:3478");

    const uint8_t family0[8] = {0, 0, 0x12, 0x34, 10, 0, 0, 1};  // any family but 2 reads as IPv4
    const uint8_t short_v6[12] = {0, 2, 0, 80, 0x20, 1, 0x0d, 0xb8};
    const uint8_t too_short[7] = {0, 1, 0, 80, 1, 2, 3};
    stun::Message plain = message_with(stun::binding_success);
    plain.add(stun::mapped_address, family0, 8);
    plain.add(stun::xor_mapped_address, short_v6, sizeof short_v6);
    plain.add(stun::xor_relayed_address, too_short, sizeof too_short);
    ASSERT_TRUE(plain.read_address(stun::mapped_address, back));  // MAPPED-ADDRESS is not XORed
    EXPECT_FALSE(back.is_v6);
    EXPECT_EQ(qznet::address_text(back), "10.0.0.1:4660");
    EXPECT_FALSE(plain.read_address(stun::xor_mapped_address, back));
    EXPECT_FALSE(plain.read_address(stun::xor_relayed_address, back));
    EXPECT_FALSE(plain.read_address(stun::xor_peer_address, back));

    stun::Message error = message_with(stun::allocate_error);
    EXPECT_EQ(error.error_code(), 0);
    const uint8_t code401[4] = {0, 0, 4, 1};
    error.add(stun::error_code_attribute, code401, 4);
    EXPECT_EQ(error.error_code(), 401);
    error.attributes.front().value = {0, 0, 0xFC, 38};  // only the low three bits are the class
    EXPECT_EQ(error.error_code(), 438);
    error.attributes.front().value = {0, 0, 4};
    EXPECT_EQ(error.error_code(), 0);
    EXPECT_EQ(error.text(stun::nonce), "");
}

TEST(StunCodec, transaction_ids_differ) {
    uint8_t a[12], b[12];
    stun::new_transaction_id(a);
    stun::new_transaction_id(b);
    EXPECT_NE(std::memcmp(a, b, 12), 0);
}

}  // namespace
