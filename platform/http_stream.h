// Internal to platform/: the stream under an HTTP connection, plain TCP or TLS. Beast's reading
// and writing of HTTP over each kind of stream is a long compile, so each kind has a file of its
// own (http_stream_plain.cpp, http_stream_tls.cpp) and they compile in parallel; the session's
// logic (http_session.cpp) sees only this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/http_session.h"
#include "platform/io_worker.h"

namespace boost::asio::ssl {
class context;
}

namespace platform::detail {

using HttpRequestMessage = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponseParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

class HttpStream {
public:
    virtual ~HttpStream() = default;

    // Connects to `host` (and for TLS shakes hands, checking its certificate), within the time
    // limits; blocks the caller.
    virtual bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                         int& error) = 0;

    // Started on the worker thread; each calls `done` once. The arguments must stay until then.
    virtual void async_write(const HttpRequestMessage& request, IoWorker::Done done) = 0;
    virtual void async_read_header(boost::beast::flat_buffer& buffer, HttpResponseParser& parser,
                                   IoWorker::Done done) = 0;
    virtual void async_read_some(boost::beast::flat_buffer& buffer, HttpResponseParser& parser,
                                 IoWorker::Done done) = 0;

    // Closes the socket, which ends a running operation. Worker thread.
    virtual void cancel() = 0;
};

std::unique_ptr<HttpStream> make_plain_http_stream(boost::asio::io_context& context);
// `tls` is kept as long as the stream.
std::unique_ptr<HttpStream> make_tls_http_stream(boost::asio::io_context& context,
                                                 std::shared_ptr<boost::asio::ssl::context> tls);

}  // namespace platform::detail
