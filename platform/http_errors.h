// Error numbers of the HTTP layer. The online texts quote them in "(error N)", and players and
// the lobby's operators know them by these values, so failures on every system are reported
// with the same numbers.
#pragma once

namespace platform::http_error {

inline constexpr int timeout = 12002;   // a resolve, connect, send or receive took too long
inline constexpr int internal = 12004;  // the layer itself failed (no TLS set-up and the like)
inline constexpr int invalid_url = 12005;
inline constexpr int name_not_resolved = 12007;
inline constexpr int operation_cancelled = 12017;  // the request was aborted from another thread
inline constexpr int cannot_connect = 12029;       // refused or unreachable
inline constexpr int connection_error = 12030;     // reset, or closed before the answer was whole
inline constexpr int invalid_server_response = 12152;
inline constexpr int redirect_failed = 12156;  // too many redirects, or one that cannot be followed
inline constexpr int secure_failure = 12175;   // TLS failed: bad certificate, wrong host name, handshake

}  // namespace platform::http_error
