// What the online screens' tests share: a driver over a board that was never loaded, a session
// over a simulated wire when a case needs one, and readers of the screens' markup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/test_links.h"
#include "online/online.h"
#include "online/online_settings.h"

namespace screenstest {

struct Driver {
    Driver() {
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
    }
    // A session whose peer sent `peer` and whose game has `started` or not.
    qznet::Session& with_session(const std::string& peer, bool started) {
        online.session =
            std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                             qznet::Session::Options{}, online.is_host, std::vector<uint8_t>());
        online.session->peer_name = peer;
        online.session->started = started;
        return *online.session;
    }
    tk::Tarsus board;
    qznet::SimWire wire{{}, {}, 1};
    Online online{board};
    OnlineSettings settings;
};

// The steps of a screen as "LABEL state" joined by ", ": state one of waiting, now, done, bad.
std::string steps_of(const std::string& markup);
// The text between the first element of exactly these classes and its closing tag, or
// "<none>". Nested elements come out as markup.
std::string element_of(const std::string& markup, const std::string& classes);
// How often `part` occurs in `text`.
size_t count_of(const std::string& text, const std::string& part);
// Whether `first` occurs, and before `second` (which must occur too).
bool before(const std::string& text, const std::string& first, const std::string& second);

}  // namespace screenstest
