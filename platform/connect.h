// Internal to platform/: opening TCP and TLS streams within time limits, and the mapping of
// system and library failures onto the numbers of platform/http_errors.h.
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

// The error number for a failed operation: a time limit, an abort, a TLS failure, or else
// `otherwise`, the number of the phase that failed.
int error_number(IoWorker& worker, const boost::system::error_code& ec, bool timed_out, int otherwise);

}  // namespace platform::detail
