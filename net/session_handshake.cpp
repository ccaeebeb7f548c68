#include <algorithm>

#include "net/session.h"

namespace qznet {
namespace {

constexpr int datagrams_per_poll = 64;
constexpr double resend_ms = 100;
constexpr double answer_gap_ms = 200;
constexpr int max_answers = 10;
constexpr uint32_t piece_window = 32;
constexpr double inputs_gap_ms = 50;

const char* const interrupted_text = "Connection interrupted";
const char* const guest_gave_up_text =
    "Couldn't reach the host: check the address, and that the host's game is waiting.";
const char* const host_gave_up_text = "Your opponent couldn't finish connecting.";

uint32_t chunks_for(uint64_t size) { return uint32_t((size + chunk_bytes - 1) >> 10); }

// What the host says of a guest it refuses: `theirs` is the guest's version, cleaned.
std::string host_refusal_text(uint8_t reason, const std::string& theirs, const std::string& own) {
    switch (reason) {
    case 1: return "Your opponent has " + theirs + ", you have " + own + ": you both need the same version.";
    case 2: return "Your opponent is playing another game.";
    default: return "Your game files (the ROM) aren't the same as your opponent's.";
    }
}

// What the guest says of a refusal it receives: `theirs` is the host's version, cleaned.
std::string guest_refusal_text(uint8_t reason, const std::string& theirs, const std::string& own) {
    switch (reason) {
    case 1: return "The host has " + theirs + ", you have " + own + ": you both need the same version.";
    case 2: return "The host is playing another game.";
    case 3: return "Your game files (the ROM) aren't the same as the host's.";
    default: return "The host couldn't take you.";
    }
}

}  // namespace

Session::Session(Link* link_in, Game& game_in, const Config& config_in, const Options& options_in, bool host_in,
                 std::vector<uint8_t> settings_in)
    : link(link_in), game(&game_in), config(config_in), options(options_in), host(host_in) {
    config.name = printable(config.name, 10);
    config.tag = printable(config.tag, 32);
    options.input_delay = std::clamp(options.input_delay, 0, 15);
    options.max_rollback = std::clamp(options.max_rollback, 1, 30);
    options.hash_interval = std::max(options.hash_interval, 1);
    ring.resize(size_t(options.max_rollback) + 2);
    ring_frame.assign(ring.size(), no_frame);
    if (host) {
        settings = std::move(settings_in);
        settings_size = uint32_t(std::min<uint64_t>(settings.size(), UINT32_MAX));
        chunk_count = chunks_for(settings_size);
    } else {
        session_id = options.session_id != 0 ? options.session_id : random_session_id();
        id_known = true;
    }
}

void Session::write_log(const std::string& line) const {
    if (log) log(line);
}

bool Session::next_event(Event& out) {
    if (events.empty()) return false;
    out = std::move(events.front());
    events.pop_front();
    return true;
}

void Session::send(const std::vector<uint8_t>& bytes) {
    link->send(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    last_send = now;
}

bool Session::receive(const std::vector<char>& datagram) {
    if (datagram.size() < header_size) return false;
    Reader reader(datagram.data(), datagram.size());
    reader.position += 4;
    const uint8_t type = reader.u8();
    const uint64_t id = reader.u64();
    if (id_known) {
        if (id != session_id) return false;
    } else if (type != uint8_t(Msg::hello) || (options.session_id != 0 && id != options.session_id)) {
        return false;
    }
    if (type == uint8_t(Msg::hello))
        on_hello(reader, id);
    else
        dispatch(reader, type);
    return true;
}

void Session::poll(double now_ms) {
    now = now_ms;
    if (connect_since == 0) connect_since = last_heard = now != 0 ? now : 1e-9;
    if (restart_timers) {
        restart_timers = false;
        connect_since = last_heard = now;
    }

    std::vector<char> datagram;
    for (int i = 0; i < datagrams_per_poll && phase != 2; ++i) {
        if (!link->receive(datagram)) break;
        if (datagram.size() < 4 || !std::equal(datagram.begin(), datagram.begin() + 4, datagram_magic)) continue;
        if (!receive(datagram)) continue;
        last_heard = now;
        if (interrupted) {
            interrupted = false;
            events.push_back({2, ""});
        }
    }
    if (phase == 2) return;

    if (phase == 1) {
        if (now - last_heard > options.lost_ms) {
            end(lost, "The connection to your opponent was lost.");
            return;
        }
        if (!interrupted && now - last_heard > options.interrupted_ms) {
            interrupted = true;
            events.push_back({1, interrupted_text});
        }
        if (now - last_send >= inputs_gap_ms) send_inputs();
        return;
    }

    if (!host) {
        if (now - connect_since > options.give_up_ms) {
            end(no_connection, guest_gave_up_text);
            return;
        }
        if (now - last_resend < resend_ms) return;
        if (chunk_count != 0 || !peer_name.empty()) {
            if (started)
                send_ready();
            else
                send_ack();
        } else {
            send_hello();
        }
        return;
    }

    if (peer_name.empty()) return;  // before any hello the host waits without limit
    if (now - connect_since > options.give_up_ms) {
        end(no_connection, host_gave_up_text);
        return;
    }
    if (now - last_resend < resend_ms || started) return;
    if (acked) {
        if (now - window_since >= std::max(2 * rtt, 300.0)) {
            send_chunks(received, received + piece_window);
            window_since = now;
        }
    } else if (answers < max_answers && now - last_resend >= answer_gap_ms) {
        send_answer();
    }
}

void Session::dispatch(Reader& reader, uint8_t type) {
    switch (Msg(type)) {
    case Msg::answer:
        if (!host && phase == 0 && chunk_count == 0 && !started) on_answer(reader);
        break;
    case Msg::refusal:
        if (!host && phase == 0) on_refusal(reader);
        break;
    case Msg::chunk:
        if (!host && phase == 0 && chunk_count != 0 && !started) on_chunk(reader);
        break;
    case Msg::ack:
        if (host && phase == 0 && !started) on_ack(reader);
        break;
    case Msg::ready:
        if (host && !peer_name.empty()) on_ready(reader);
        break;
    case Msg::start:
        if (!host && started) begin_match();
        break;
    case Msg::inputs:
        if (!host && started && phase == 0) begin_match();
        if (phase == 1) on_inputs(reader);
        break;
    case Msg::leave: on_leave(reader); break;
    default: break;  // a hello reaches on_hello; types 0 and above 9 mean nothing
    }
}

// --- the host's side ---------------------------------------------------------------------------

void Session::on_hello(Reader& reader, uint64_t hello_id) {
    if (!host || phase != 0) return;
    const uint16_t protocol = reader.u16();
    const std::string game_text = reader.text();
    const std::string version = reader.text();
    const uint64_t rom_hash = reader.u64();
    const std::string name = printable(reader.text(), 10);
    if (!reader.ok || reader.left() == 0) return;
    reader.u8();  // the sender's input delay: present, not used
    std::string tag;
    if (reader.left() != 0) {
        tag = printable(reader.text(), 32);
        if (!reader.ok) tag.clear();
    }

    if (protocol != protocol_version || version != config.version) return refuse(1, hello_id, version);
    if (game_text != config.game) return refuse(2, hello_id, version);
    if (rom_hash != config.rom_hash) return refuse(3, hello_id, version);

    if (!id_known) {
        session_id = hello_id;
        id_known = true;
        token = random_session_id();
        link->lock();
        connect_since = now;
        peer_name = name.empty() ? "PLAYER 2" : name;
        peer_tag = tag;
        write_log("a player's hello: " + peer_name + (tag.empty() ? "" : " (" + tag + ")") + "; sending the settings");
    }
    if (!acked && answers < max_answers && (answers == 0 || now - last_resend >= resend_ms)) send_answer();
}

void Session::refuse(uint8_t reason, uint64_t hello_id, const std::string& peer_version) {
    std::vector<uint8_t> refusal = put_header(uint8_t(Msg::refusal), hello_id);
    put_u8(refusal, reason);
    put_text(refusal, config.version);
    send(refusal);
    send(refusal);
    end(refused, host_refusal_text(reason, clean_version(peer_version), config.version));
}

void Session::send_answer() {
    std::vector<uint8_t> answer = put_header(uint8_t(Msg::answer), session_id);
    put_text(answer, config.name);
    put_u32(answer, settings_size);
    put_u32(answer, chunk_count);
    put_u64(answer, token);
    if (!config.tag.empty()) put_text(answer, config.tag);
    send(answer);
    ++answers;
    last_resend = now;
}

uint32_t Session::send_chunks(uint32_t from, uint32_t to) {
    const uint32_t stop = std::min(to, chunk_count);
    for (uint32_t i = from; i < stop; ++i) {
        const uint64_t at = uint64_t(i) * chunk_bytes;
        const uint32_t length = uint32_t(std::min<uint64_t>(chunk_bytes, settings_size - at));
        std::vector<uint8_t> chunk = put_header(uint8_t(Msg::chunk), session_id);
        put_u32(chunk, i);
        put_u16(chunk, uint16_t(length));
        chunk.insert(chunk.end(), settings.begin() + std::ptrdiff_t(at),
                     settings.begin() + std::ptrdiff_t(at + length));
        send(chunk);
    }
    last_resend = now;
    return stop;
}

void Session::on_ack(Reader& reader) {
    const uint32_t n = reader.u32();
    const uint64_t ack_token = reader.u64();
    if (!reader.ok || ack_token != token) return;
    if (!acked) {
        acked = true;
        if (n <= chunk_count) received = std::max(received, n);
        window_since = now;
        send_chunks(received, received + piece_window);
        return;
    }
    if (n <= received || n > chunk_count) return;
    const uint32_t from = std::max<uint32_t>(n, received + piece_window);
    received = n;
    window_since = now;
    send_chunks(from, n + piece_window);
}

void Session::on_ready(Reader& reader) {
    if (!acked) {
        const uint64_t ready_token = reader.u64();
        if (!reader.ok || ready_token != token) return;
        acked = true;
    }
    if (!started) {
        write_log("the player's game is ready: starting this one");
        started = true;
        game->peer_text(peer_tag);
        if (!game->start(settings)) {
            end(refused, "The game couldn't start.");
            return;
        }
    }
    begin_match();
    send(put_header(uint8_t(Msg::start), session_id));
}

// --- the guest's side --------------------------------------------------------------------------

void Session::send_hello() {
    std::vector<uint8_t> hello = put_header(uint8_t(Msg::hello), session_id);
    put_u16(hello, protocol_version);
    put_text(hello, config.game);
    put_text(hello, config.version);
    put_u64(hello, config.rom_hash);
    put_text(hello, config.name);
    put_u8(hello, uint8_t(options.input_delay));
    if (!config.tag.empty()) put_text(hello, config.tag);
    send(hello);
    last_resend = now;
}

void Session::send_ack() {
    std::vector<uint8_t> ack = put_header(uint8_t(Msg::ack), session_id);
    put_u32(ack, received);
    put_u64(ack, token);
    send(ack);
    last_resend = now;
}

void Session::send_ready() {
    std::vector<uint8_t> ready = put_header(uint8_t(Msg::ready), session_id);
    put_u64(ready, token);
    send(ready);
    last_resend = now;
}

void Session::on_answer(Reader& reader) {
    const std::string name = printable(reader.text(), 10);
    const uint32_t size = reader.u32();
    const uint32_t count = reader.u32();
    const uint64_t answer_token = reader.u64();
    if (!reader.ok || size > options.max_settings || count != chunks_for(size)) return;
    std::string tag;
    if (reader.left() != 0) {
        tag = printable(reader.text(), 32);
        if (!reader.ok) tag.clear();
    }
    peer_tag = tag;
    token = answer_token;
    link->lock();
    peer_name = name.empty() ? "PLAYER 1" : name;
    write_log("the host answered (" + peer_name + "): its settings, " + std::to_string(size) + " bytes");
    settings_size = size;
    chunk_count = count;
    settings.assign(size, 0);
    got.assign(count, false);
    if (count == 0) {
        start_guest_game();
        return;
    }
    received = 0;
    send_ack();
}

void Session::on_refusal(Reader& reader) {
    const uint8_t reason = reader.u8();
    const std::string version = reader.text();
    if (!reader.ok) return;
    end(refused, guest_refusal_text(reason, clean_version(version), config.version));
}

void Session::on_chunk(Reader& reader) {
    const uint32_t index = reader.u32();
    if (!reader.ok || reader.left() < 2) return;
    const uint16_t length = reader.u16();
    if (reader.left() < length || index >= chunk_count) return;
    const uint64_t at = uint64_t(index) * chunk_bytes;
    if (at + length > settings_size) return;
    std::copy(reader.position, reader.position + length, settings.begin() + std::ptrdiff_t(at));
    got[index] = true;
    while (received < chunk_count && got[received]) ++received;
    send_ack();
    if (received == chunk_count) {
        write_log("the host's settings all here: starting the game");
        start_guest_game();
    }
}

void Session::start_guest_game() {
    started = true;
    game->peer_text(peer_tag);
    if (!game->start(settings)) {
        fail_start();
        return;
    }
    restart_timers = true;
    send_ready();
}

// --- both sides ----------------------------------------------------------------------------------

void Session::on_leave(Reader& reader) {
    if (reader.left() != 0) peer_leave_reason = reader.u8();
    end(opponent_left, "Your opponent left the match.");
}

void Session::begin_match() {
    if (phase != 0) return;
    write_log("the match begins (input delay " + std::to_string(options.input_delay) + ")");
    phase = 1;
    local_inputs.assign(size_t(options.input_delay), 0);
    for (std::vector<uint8_t>& slot : ring) game->save(slot);
    events.push_back({0, peer_name});
}

void Session::end(int32_t reason, const std::string& text) {
    if (phase == 2) return;
    write_log("ended: " + text);
    end_reason = reason;
    phase = 2;
    events.push_back({3, text});
}

void Session::leave(uint8_t reason) {
    if (phase == 2) return;
    std::vector<uint8_t> bye = put_header(uint8_t(Msg::leave), session_id);
    if (reason != 0) put_u8(bye, reason);
    for (int i = 0; i < 3; ++i) send(bye);
    end(you_left, "You left the match.");
}

void Session::fail_start() {
    const std::vector<uint8_t> bye = put_header(uint8_t(Msg::leave), session_id);
    for (int i = 0; i < 3; ++i) send(bye);
    end(refused, "The game couldn't start from the host's settings.");
}

}  // namespace qznet
