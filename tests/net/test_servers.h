// Servers that the online code's tests start for themselves on 127.0.0.1: a certificate
// authority made for the run, nginx with plain and TLS ports, and the Python servers of
// net_test_server.py. Each object stops its server when it goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qz3test {

// Runs a program (no shell) and waits for it; true when it exits with 0.
bool run_program(const std::vector<std::string>& argv, std::string& error);

// A started program whose standard output comes through a pipe. Its standard input is a pipe
// too, closed when the object goes, so a server that watches it ends even if we die.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, std::string& error);
    // One line of its output, without the line end; false after `timeout_ms` or at its end.
    bool read_line(std::string& line, int timeout_ms);
    bool running();
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string pending_;
};

// A certificate authority and the certificates signed or not signed by it, in `folder`.
struct TestCertificates {
    std::filesystem::path ca;           // the authority's certificate (what the client trusts)
    std::filesystem::path server_cert;  // for localhost and 127.0.0.1, signed by the authority
    std::filesystem::path server_key;
    std::filesystem::path wrong_cert;  // signed by the authority, for another name only
    std::filesystem::path wrong_key;
    std::filesystem::path stranger_cert;  // for localhost and 127.0.0.1, signed by itself
    std::filesystem::path stranger_key;

    bool make(const std::filesystem::path& folder, std::string& error);
};

// nginx serving `folder`/html: plain and TLS (the good certificate) on the same content, and
// two TLS ports with the wrong-name and the self-signed certificates.
class Nginx {
public:
    bool start(const std::filesystem::path& folder, const TestCertificates& certificates, std::string& error);
    void stop() { process_.stop(); }

    int plain_port = 0;
    int tls_port = 0;
    int wrong_name_port = 0;
    int stranger_port = 0;
    std::filesystem::path html;

private:
    ChildProcess process_;
};

// net_test_server.py in its http mode.
class PyHttpServer {
public:
    bool start(std::string& error);
    int port = 0;

private:
    ChildProcess process_;
};

// net_test_server.py in its ws mode, appending its events to `log`.
class PyWsServer {
public:
    bool start(const std::filesystem::path& log, const TestCertificates* certificates, std::string& error);
    int port = 0;
    int tls_port = 0;

private:
    ChildProcess process_;
};

// tools/lobby_standin.py: the lobby's paths on a plain and a TLS port (the good certificate of
// `certificates`, or one of its own without them), steered through its /standin/ paths.
class LobbyStandin {
public:
    bool start(const TestCertificates* certificates, std::string& error);
    void stop() { process_.stop(); }

    // "http://127.0.0.1:PORT" and "https://localhost:PORT".
    std::string url() const;
    std::string tls_url() const;

    // Replaces what some paths answer: {"online": ..., "turn": ..., "players": n, ...}.
    bool set(const std::string& json, std::string& error);
    // Scripts the next answers of a path: {"path": ..., "status": ..., "fault": ..., ...}.
    bool script(const std::string& json, std::string& error);
    // Empties the log and the scripts.
    bool clear(std::string& error);
    // The requests and messages received so far, one JSON object each.
    bool log(std::string& json_array, std::string& error);

    int port = 0;
    int tls_port = 0;

private:
    bool control(const std::string& method, const std::string& path, const std::string& body, std::string& answer,
                 std::string& error);
    ChildProcess process_;
};

// A port on 127.0.0.1 that was free a moment ago.
int free_port();

// Waits until `text` appears in the file at `path`; false after `timeout_ms` (times the
// sanitizer's slowdown).
bool wait_for_text(const std::filesystem::path& path, const std::string& text, int timeout_ms);

}  // namespace qz3test
