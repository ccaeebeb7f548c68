// libFuzzer target: the STUN decoder on hostile datagrams. A datagram that is not a message is
// never parsed; one that parses is read through every accessor the relay client uses and built
// again, and the rebuilt bytes must parse to the same attributes. Nothing may read or write
// outside a buffer (AddressSanitizer watches).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "net/stun.h"

namespace stun = qznet::stun;

namespace {

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("QZ3_FUZZ_SEEDS");
    if (seeds == nullptr) return 0;
    stun::Message m;
    m.type = stun::allocate_success;
    qznet::RawAddress a;
    qznet::parse_raw_address("192.0.2.1:3478", a);
    m.add_xor_address(stun::xor_relayed_address, a);
    qznet::parse_raw_address("[2001:db8::1]:9", a);
    m.add_xor_address(stun::xor_mapped_address, a);
    m.add_u32(stun::lifetime, 600);
    write_seed(seeds, "allocate-success", stun::build_request(m, {}));
    stun::Message e;
    e.type = stun::allocate_error;
    const uint8_t code[4] = {0, 0, 4, 1};
    e.add(stun::error_code_attribute, code, 4);
    e.add(stun::realm, "realm", 5);
    e.add(stun::nonce, "nonce", 5);
    write_seed(seeds, "challenge", stun::build_request(e, {1, 2, 3}));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stun::Message m;
    const bool message = stun::is_message(data, size);
    const bool parsed = stun::parse(data, size, m);
    if (parsed && !message) std::abort();
    if (!parsed) return 0;

    qznet::RawAddress address;
    for (uint16_t type :
         {stun::mapped_address, stun::xor_mapped_address, stun::xor_relayed_address, stun::xor_peer_address})
        if (m.read_address(type, address)) (void)qznet::normalize_address(qznet::address_text(address));
    (void)m.error_code();
    (void)m.text(stun::realm);
    (void)m.text(stun::nonce);

    const std::vector<uint8_t> again = stun::build_request(m, {});
    stun::Message back;
    if (!stun::parse(again.data(), again.size(), back) || back.type != m.type ||
        std::memcmp(back.transaction_id, m.transaction_id, 12) != 0 || back.attributes.size() != m.attributes.size())
        std::abort();
    for (size_t i = 0; i < m.attributes.size(); ++i)
        if (back.attributes[i].type != m.attributes[i].type || back.attributes[i].value != m.attributes[i].value)
            std::abort();
    return 0;
}
