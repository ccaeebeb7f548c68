// The watcher's live stream: the lobby pushes the players' frames as they come, first over a
// WebSocket and, when the lobby does not take one from this machine, in one long streamed GET
// whose body is a run of length-prefixed frames messages. While a stream feeds the viewer it
// asks for no frames; when the stream breaks it asks again until a new one is up.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/watch_release.h"

namespace {

constexpr double socket_quiet_ms = 45000;

}  // namespace

bool StreamRecords::take(const char* data, size_t size) {
    if (stream_.stop.load()) return false;
    buffer_.insert(buffer_.end(), data, data + size);
    size_t at = 0;
    bool go_on = true;
    while (buffer_.size() - at >= 4) {
        const uint8_t* p = buffer_.data() + at;
        const uint32_t length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (length > max_stream_record) {
            go_on = false;
            break;
        }
        if (buffer_.size() - at - 4 < length) break;
        if (length > 0) {
            std::lock_guard<std::mutex> lock(stream_.mutex);
            if (stream_.queue.size() > max_stream_waiting) {
                go_on = false;
                break;
            }
            stream_.queue.emplace_back(p + 4, p + 4 + length);
        }
        at += 4 + size_t(length);
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(at));
    return go_on;
}

void Online::stream_stop() {
    release_on_thread(watch_ws);
    if (stream) {
        stream->stop.store(true);
        stream.reset();
    }
    if (viewer) viewer->streaming = false;
}

void Online::stream_poll() {
    const double now = now_ms;
    const auto take = [&](const uint8_t* data, size_t size) {
        qznet::watch::WatchFrames frames;
        if (!viewer || !qznet::watch::read_frames(data, data + size, frames)) return false;
        viewer->take_frames(frames, now);
        watch_watchers = int32_t(std::min<uint32_t>(frames.watchers, 10000000));
        return true;
    };

    // 1. The WebSocket.
    if (watch_ws) {
        bool came = false;
        qznet::http::Socket::Message message;
        while (watch_ws && watch_ws->pop(message)) {
            came = true;
            if (message.binary) {
                if (take(reinterpret_cast<const uint8_t*>(message.data.data()), message.data.size()))
                    watch_ws_data_ms = now;
                continue;
            }
            qznet::json::Value reply;
            if (!parse_json_reply(message.data.data(), message.data.size(), reply)) continue;
            if (reply["error"].str() == "off") return watch_failed(tr::line(tr::WATCH_OFF));
            watch_watchers = int32_t(std::clamp(reply["watchers"].number, 0.0, 10000000.0));
            watch_random = reply["random"].kind == 1 && reply["random"].boolean;
            read_match_id(reply["match"], lobby_match);
        }
        if (came) last_answer_ms = now;
        const int state = watch_ws->state();
        if (state == 2) {
            const int status = watch_ws->status();
            const std::string reason = status == 429 ? "wasn't taken (busy)" : "ended (" + watch_ws->error() + ")";
            online_log("watching: the WebSocket " + reason + ": asking over HTTPS meanwhile");
            release_on_thread(watch_ws);
            if (status == 101) {
                next_stream_ms = now + 3000;
            } else {
                watch_ws_refused = true;
            }
            if (viewer) viewer->streaming = false;
        } else if (state == 1) {
            if (viewer) viewer->streaming = now - watch_ws_data_ms < socket_quiet_ms;
            next_seen_ms = std::max(next_seen_ms, now + 15000);
        }
        return;
    }

    // 2. The streamed GET.
    if (stream) {
        std::deque<std::vector<uint8_t>> records;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            records.swap(stream->queue);
        }
        for (const std::vector<uint8_t>& record : records)
            if (!record.empty()) take(record.data(), record.size());
        if (!records.empty()) last_answer_ms = now;
        if (stream->done.load()) {
            const int32_t status = stream->status;
            next_stream_ms = now + (status == 429 ? 60000 : 3000);
            online_log("watching: the stream ended (" + std::to_string(status) + "): asking for the frames meanwhile");
            stream_stop();
        }
        return;
    }

    // 3. A new channel, from the frames already held.
    if (!viewer || !watch_live || now < next_stream_ms || viewer->state <= 1 || viewer->state == 5 || no_more_match)
        return;
    const std::string query = "?w=" + watch_code + "&m=" + hex64(followed_match) +
                              "&from=" + std::to_string(viewer->frames_held()) + "&s=" + watcher_id;
    if (watch_ws_refused) {
        stream = std::make_shared<Stream>();
        std::thread([shared = stream, url = lobby_url + "/v1/watch/live" + query] {
            StreamRecords records(*shared);
            const qznet::http::Result result = qznet::http::stream(
                url, [&records](const char* data, size_t size) { return records.take(data, size); }, 8000, 15000);
            shared->status = result.status;
            shared->done.exchange(true);
        }).detach();
        viewer->streaming = true;
    } else {
        watch_ws = std::make_shared<qznet::http::Socket>(lobby_url + "/v1/watch/ws" + query);
        watch_ws_data_ms = now;
    }
}
