// Internal to platform/: opening TCP and TLS streams within time limits.
#pragma once

#include <cstdint>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "platform/http_session.h"
#include "platform/io_worker.h"

namespace platform::detail {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// Resolves `host` and connects `stream` to the first address that answers.
bool connect_tcp(IoWorker& worker, boost::beast::tcp_stream& stream, const std::string& host, uint16_t port,
                 const HttpTimeouts& timeouts, int& error);

// The TLS handshake on a connected stream, with the certificate checked for `host`.
bool handshake_tls(IoWorker& worker, TlsStream& stream, const std::string& host, int timeout_ms, int& error);

}  // namespace platform::detail
