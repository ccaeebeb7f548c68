// Internal to platform/: the TLS client set-up shared by the HTTP requests and the WebSocket.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

namespace platform::detail {

// The client context that trusts the system's certificate authorities and, for tests, the extra
// authority in the PEM file that QZ3_TEST_CA_FILE names. Made once per distinct file and kept for
// the rest of the run (threads that outlive the caller may still use it). Null when it cannot be
// made.
std::shared_ptr<boost::asio::ssl::context> tls_client_context();

// Asks for the certificate of `host` on the connection: its name (SNI) in the hello when it is a
// name, and a check of the certificate against the name or the address. False when OpenSSL
// refuses the settings.
bool expect_host(SSL* ssl, const std::string& host);

// Whether an error code comes from the TLS layer (a handshake, certificate or record failure).
bool is_tls_error(const boost::system::error_code& ec);

}  // namespace platform::detail
