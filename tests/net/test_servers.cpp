#include "tests/net/test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sanitizer.h"

#ifndef QZ3_NET_TEST_SERVER
#error "QZ3_NET_TEST_SERVER names net_test_server.py"
#endif
#ifndef QZ3_LOBBY_STANDIN
#error "QZ3_LOBBY_STANDIN names tools/lobby_standin.py"
#endif

namespace qz3test {

namespace {

std::vector<char*> argument_vector(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

bool port_answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv, std::string& error) {
    pid_t pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        auto args = argument_vector(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = argv[0] + " failed";
        return false;
    }
    return true;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, std::string& error) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        auto args = argument_vector(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    out_ = out[0];
    in_ = in[1];
    return true;
}

bool ChildProcess::read_line(std::string& line, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

bool ChildProcess::running() {
    if (pid_ < 0) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
}

bool TestCertificates::make(const std::filesystem::path& folder, std::string& error) {
    ca = folder / "ca.pem";
    server_cert = folder / "server.pem";
    server_key = folder / "server.key";
    wrong_cert = folder / "wrong.pem";
    wrong_key = folder / "wrong.key";
    stranger_cert = folder / "stranger.pem";
    stranger_key = folder / "stranger.key";
    const std::filesystem::path ca_key = folder / "ca.key";
    const std::filesystem::path good_ext = folder / "good.ext";
    const std::filesystem::path wrong_ext = folder / "wrong.ext";
    if (!write_text(good_ext,
                    "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n") ||
        !write_text(wrong_ext,
                    "subjectAltName=DNS:wrong.test\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n")) {
        error = "couldn't write the certificate extensions";
        return false;
    }
    // Elliptic-curve keys: made in milliseconds, so every test process makes its own.
    auto self_signed = [&](const std::filesystem::path& key, const std::filesystem::path& cert,
                           const std::string& subject, const std::vector<std::string>& extensions) {
        std::vector<std::string> argv = {
            "openssl", "req",     "-x509",      "-newkey", "ec",          "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", key.string(), "-out",    cert.string(), "-days",    "2",
            "-subj",   subject};
        for (const std::string& e : extensions) {
            argv.push_back("-addext");
            argv.push_back(e);
        }
        return run_program(argv, error);
    };
    auto signed_by_ca = [&](const std::filesystem::path& key, const std::filesystem::path& cert,
                            const std::string& subject, const std::filesystem::path& ext) {
        std::filesystem::path request = cert.string() + ".csr";
        return run_program({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", key.string(), "-out", request.string(), "-subj", subject},
                           error) &&
               run_program(
                   {"openssl", "x509", "-req", "-in", request.string(), "-CA", ca.string(), "-CAkey", ca_key.string(),
                    "-CAcreateserial", "-out", cert.string(), "-days", "2", "-extfile", ext.string()},
                   error);
    };
    return self_signed(ca_key, ca, "/CN=qz3 test authority",
                       {"basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           signed_by_ca(server_key, server_cert, "/CN=localhost", good_ext) &&
           signed_by_ca(wrong_key, wrong_cert, "/CN=wrong.test", wrong_ext) &&
           self_signed(stranger_key, stranger_cert, "/CN=localhost", {"subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

bool pid_file_holds(const std::filesystem::path& file, pid_t pid) {
    std::ifstream in(file);
    long long written = 0;
    return in >> written && written == pid;
}

}  // namespace

bool Nginx::start(const std::filesystem::path& folder, const TestCertificates& certificates, std::string& error) {
    html = folder / "html";
    std::filesystem::create_directories(html);
    std::filesystem::create_directories(folder / "temp");
    // Ports are picked free and then handed to nginx, so another process may take one in
    // between: a failed start tries again with new ones.
    for (int attempt = 0; attempt < 5; ++attempt) {
        plain_port = free_port();
        tls_port = free_port();
        wrong_name_port = free_port();
        stranger_port = free_port();
        std::string f = folder.string();
        std::ostringstream conf;
        if (geteuid() == 0) conf << "user root;\n";
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << f << "/nginx.pid;\n"
             << "error_log " << f << "/error.log;\nevents { worker_connections 128; }\n"
             << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
             << "  client_body_temp_path " << f << "/temp/body;\n  proxy_temp_path " << f << "/temp/proxy;\n"
             << "  fastcgi_temp_path " << f << "/temp/fcgi;\n  uwsgi_temp_path " << f << "/temp/uwsgi;\n"
             << "  scgi_temp_path " << f << "/temp/scgi;\n  keepalive_timeout 30s;\n"
             << "  server {\n    listen 127.0.0.1:" << plain_port << ";\n"
             << "    listen 127.0.0.1:" << tls_port << " ssl;\n    server_name localhost;\n"
             << "    ssl_certificate " << certificates.server_cert.string() << ";\n"
             << "    ssl_certificate_key " << certificates.server_key.string() << ";\n"
             << "    root " << html.string() << ";\n"
             << "    location = /echo { return 200 \"$request_method $request_uri|$http_content_type|"
                "$http_user_agent|$http_content_length|$http_accept\"; }\n"
             << "    location = /connection { return 200 \"$connection\"; }\n"
             << "    location = /missing { return 404 \"not here\\n\"; }\n"
             << "    location = /broken { return 500 \"server broke\\n\"; }\n"
             << "    location = /moved { return 301 /hello.txt; }\n"
             << "    location = /found { return 302 /hello.txt; }\n"
             << "    location = /temporary { return 307 /hello.txt; }\n"
             << "    location = /to-plain { return 302 http://127.0.0.1:" << plain_port << "/hello.txt; }\n"
             << "    location = /to-tls { return 302 https://localhost:" << tls_port << "/hello.txt; }\n"
             << "  }\n"
             << "  server {\n    listen 127.0.0.1:" << wrong_name_port << " ssl;\n"
             << "    ssl_certificate " << certificates.wrong_cert.string() << ";\n"
             << "    ssl_certificate_key " << certificates.wrong_key.string() << ";\n"
             << "    root " << html.string() << ";\n  }\n"
             << "  server {\n    listen 127.0.0.1:" << stranger_port << " ssl;\n"
             << "    ssl_certificate " << certificates.stranger_cert.string() << ";\n"
             << "    ssl_certificate_key " << certificates.stranger_key.string() << ";\n"
             << "    root " << html.string() << ";\n  }\n}\n";
        if (!write_text(folder / "nginx.conf", conf.str())) {
            error = "couldn't write nginx.conf";
            return false;
        }
        const std::filesystem::path pid_file = folder / "nginx.pid";
        std::error_code ignored;
        std::filesystem::remove(pid_file, ignored);
        if (!process_.start({"/usr/sbin/nginx", "-p", f, "-c", f + "/nginx.conf", "-e", f + "/error.log"}, error)) {
            return false;
        }
        // nginx writes its pid file only once it holds every port. While it retries a port that
        // another process holds, the ports it has already bound answer, and so does the other
        // process on its own: answers alone would take that process for ours.
        for (int wait = 0; wait < 300 && process_.running(); ++wait) {
            if (pid_file_holds(pid_file, process_.pid()) && port_answers(plain_port) && port_answers(tls_port) &&
                port_answers(wrong_name_port) && port_answers(stranger_port)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        process_.stop();
    }
    std::ifstream log(folder / "error.log");
    std::stringstream text;
    text << log.rdbuf();
    error = "nginx didn't start: " + text.str();
    return false;
}

bool PyHttpServer::start(std::string& error) {
    if (!process_.start({"/usr/bin/python3", QZ3_NET_TEST_SERVER, "http"}, error)) return false;
    std::string line;
    if (!process_.read_line(line, 10000) || line.rfind("http ", 0) != 0) {
        error = "the Python HTTP server didn't start";
        return false;
    }
    port = std::stoi(line.substr(5));
    return true;
}

bool PyWsServer::start(const std::filesystem::path& log, const TestCertificates* certificates, std::string& error) {
    std::vector<std::string> argv = {"/usr/bin/python3", QZ3_NET_TEST_SERVER, "ws", log.string()};
    if (certificates) {
        argv.push_back(certificates->server_cert.string());
        argv.push_back(certificates->server_key.string());
    }
    if (!process_.start(argv, error)) return false;
    std::string line;
    if (!process_.read_line(line, 10000) || line.rfind("ws ", 0) != 0) {
        error = "the Python WebSocket server didn't start";
        return false;
    }
    port = std::stoi(line.substr(3));
    if (certificates) {
        if (!process_.read_line(line, 10000) || line.rfind("wss ", 0) != 0) {
            error = "the Python WebSocket server didn't start its TLS port";
            return false;
        }
        tls_port = std::stoi(line.substr(4));
    }
    return true;
}

bool LobbyStandin::start(const TestCertificates* certificates, std::string& error) {
    std::vector<std::string> argv = {"/usr/bin/python3", QZ3_LOBBY_STANDIN};
    if (certificates) {
        argv.insert(argv.end(),
                    {"--cert", certificates->server_cert.string(), "--key", certificates->server_key.string()});
    }
    if (!process_.start(argv, error)) return false;
    std::string line;
    if (!process_.read_line(line, 20000) || line.rfind("http ", 0) != 0) {
        error = "the stand-in lobby didn't start";
        return false;
    }
    port = std::stoi(line.substr(5));
    if (!process_.read_line(line, 20000) || line.rfind("https ", 0) != 0) {
        error = "the stand-in lobby didn't start its TLS port";
        return false;
    }
    tls_port = std::stoi(line.substr(6));
    return true;
}

std::string LobbyStandin::url() const { return "http://127.0.0.1:" + std::to_string(port); }

std::string LobbyStandin::tls_url() const { return "https://localhost:" + std::to_string(tls_port); }

bool LobbyStandin::set(const std::string& json, std::string& error) {
    std::string answer;
    return control("POST", "/standin/set", json, answer, error);
}

bool LobbyStandin::script(const std::string& json, std::string& error) {
    std::string answer;
    return control("POST", "/standin/script", json, answer, error);
}

bool LobbyStandin::clear(std::string& error) {
    std::string answer;
    return control("POST", "/standin/clear", "", answer, error);
}

bool LobbyStandin::log(std::string& json_array, std::string& error) {
    return control("GET", "/standin/log", "", json_array, error);
}

// A plain blocking exchange of our own: the client's HTTP layer is what the tests try, and it
// refuses every request once the program is quitting.
bool LobbyStandin::control(const std::string& method, const std::string& path, const std::string& body,
                           std::string& answer, std::string& error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        error = "couldn't reach the stand-in lobby";
        return false;
    }
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string reply;
    char buffer[4096];
    for (ssize_t got; sent && (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, size_t(got));
    close(fd);
    const size_t head_end = reply.find("\r\n\r\n");
    if (!sent || head_end == std::string::npos || reply.compare(0, 12, "HTTP/1.1 200") != 0) {
        error = "the stand-in lobby refused " + path + ": " + reply;
        return false;
    }
    answer = reply.substr(head_end + 4);
    return true;
}

bool wait_for_text(const std::filesystem::path& path, const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(timeout_ms) * sanitizer_slowdown);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path);
        std::stringstream content;
        content << file.rdbuf();
        if (content.str().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace qz3test
