// libFuzzer target: the session's filter and dispatch on hostile datagrams, at each stage of a
// match. The first byte picks the stage: a host waiting for hellos, a guest that has said hello,
// or a guest and a host in their match (made by a real handshake over an in-memory wire). Then
// records follow: a control byte, a u16 length and that many bytes. With the control's bit 0 the
// bytes go out after a header of the magic, the type in bits 1 to 4 and the match's session id,
// so that they pass the filter and reach the handlers; without it they go out as they are. Bit 5
// runs a frame after the datagram. Time moves 7 ms a record. Nothing may read or write outside a
// buffer (AddressSanitizer watches), and the session's own limits must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/session.h"
#include "tests/net/netplay_fakes.h"

namespace {

using qz3test::FakeGame;
using qz3test::ScriptLink;
using qznet::Session;

Session::Config config() {
    Session::Config c;
    c.game = "fake";
    c.version = "v1";
    c.rom_hash = 5;
    c.name = "FUZZ";
    return c;
}

void check_limits(const Session& s) {
    if (s.peer_hashes.size() > 64 || s.own_hashes.size() > 64 || s.own_leads.size() > 60 ||
        s.remote_inputs.size() > uint64_t(s.frames) + 30 + 26 || s.settings.size() > s.options.max_settings ||
        s.peer_name.size() > 10 || s.peer_tag.size() > 32 || s.phase < 0 || s.phase > 2)
        std::abort();
}

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A record whose body follows a header made by the target.
void record(std::vector<uint8_t>& out, qznet::Msg type, const std::vector<uint8_t>& datagram, bool frame) {
    out.push_back(uint8_t(1 | (uint8_t(type) << 1) | (frame ? 0x20 : 0)));
    const size_t body = datagram.size() - qznet::header_size;
    out.push_back(uint8_t(body));
    out.push_back(uint8_t(body >> 8));
    out.insert(out.end(), datagram.begin() + qznet::header_size, datagram.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("QZ3_FUZZ_SEEDS");
    if (seeds == nullptr) return 0;
    std::vector<uint8_t> host = {0};
    record(host, qznet::Msg::hello, qz3test::hello_datagram(0, 2, "fake", "v1", 5, "SEED", true, "tag"), false);
    write_seed(seeds, "host-hello", host);

    std::vector<uint8_t> guest = {1};
    std::vector<uint8_t> answer = qznet::put_header(uint8_t(qznet::Msg::answer), 0);
    qznet::put_text(answer, "HOST");
    qznet::put_u32(answer, 1500);
    qznet::put_u32(answer, 2);
    qznet::put_u64(answer, 7);
    record(guest, qznet::Msg::answer, answer, false);
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> chunk = qznet::put_header(uint8_t(qznet::Msg::chunk), 0);
        qznet::put_u32(chunk, i);
        qznet::put_u16(chunk, uint16_t(i == 0 ? 1024 : 476));
        chunk.resize(chunk.size() + (i == 0 ? 1024 : 476), uint8_t(i));
        record(guest, qznet::Msg::chunk, chunk, false);
    }
    record(guest, qznet::Msg::start, qznet::put_header(uint8_t(qznet::Msg::start), 0), true);
    write_seed(seeds, "guest-pieces", guest);

    std::vector<uint8_t> match = {2};
    for (uint32_t f = 0; f < 20; ++f) {
        qz3test::InputsFields fields;
        fields.have = f;
        fields.frames = f;
        fields.first = f;
        fields.inputs = {uint16_t(f * 3), uint16_t(f * 5)};
        fields.hash_frame = f % 7 == 0 ? f : qznet::no_frame;
        fields.hash = f * 0x1234567ull;
        record(match, qznet::Msg::inputs, qz3test::inputs_datagram(0, fields), true);
    }
    write_seed(seeds, "match-inputs", match);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int stage = data[0] % 3;
    ++data, --size;

    ScriptLink script;
    FakeGame game, other_game;
    qz3test::Wire wire(1);
    std::unique_ptr<Session> other;
    std::unique_ptr<Session> target;
    double now = 1000;
    if (stage == 0) {
        target =
            std::make_unique<Session>(&script, game, config(), Session::Options{}, true, std::vector<uint8_t>(3000, 1));
    } else if (stage == 1) {
        target = std::make_unique<Session>(&script, game, config(), Session::Options{}, false, std::vector<uint8_t>{});
    } else {
        // A real handshake first; then the fuzzer's datagrams reach the guest beside the host's.
        target =
            std::make_unique<Session>(&wire.ends[1], game, config(), Session::Options{}, false, std::vector<uint8_t>{});
        other = std::make_unique<Session>(&wire.ends[0], other_game, config(), Session::Options{}, true,
                                          std::vector<uint8_t>(1500, 2));
        for (int i = 0; i < 200 && (target->phase != 1 || other->phase != 1); ++i) {
            wire.clock = now += 10;
            other->poll(now);
            target->poll(now);
        }
        if (target->phase != 1 || other->phase != 1) std::abort();
    }
    target->poll(now);

    while (size >= 3) {
        const uint8_t control = data[0];
        size_t length = size_t(data[1]) | size_t(data[2]) << 8;
        data += 3, size -= 3;
        if (length > size) length = size;
        std::vector<uint8_t> datagram;
        if (control & 1) {
            datagram = qznet::put_header(uint8_t((control >> 1) & 15), target->session_id);
        }
        datagram.insert(datagram.end(), data, data + length);
        data += length, size -= length;

        if (stage == 2) {
            wire.inbox[1].push_back({wire.clock, wire.order++, std::vector<char>(datagram.begin(), datagram.end())});
        } else {
            script.push(datagram);
        }
        now += 7;
        wire.clock = now;
        if (other) other->poll(now);
        target->poll(now);
        if (control & 0x20) {
            target->advance(uint16_t(control));
            if (other) other->advance(uint16_t(control >> 2));
        }
        check_limits(*target);
        script.sent.clear();
    }
    return 0;
}
