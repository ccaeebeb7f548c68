// Internal to platform/: the HTTP operations over one kind of stream, written once for the plain
// and the TLS half (http_stream_plain.cpp, http_stream_tls.cpp), which each compile it for their
// own stream. Only those two files include it.
#pragma once

#include <memory>
#include <utility>

#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/http_stream.h"

namespace platform::detail {

template <class Stream>
class BasicHttpStream : public HttpStream {
public:
    // `keep` (a TLS context, or null) outlives the stream.
    template <class... Args>
    explicit BasicHttpStream(std::shared_ptr<void> keep, Args&&... args)
        : keep_(std::move(keep)), stream_(std::forward<Args>(args)...) {}

    void async_write(const HttpRequestMessage& request, IoWorker::Done done) override {
        boost::beast::http::async_write(stream_, request, [done](boost::system::error_code e, size_t) { done(e); });
    }
    void async_read_header(boost::beast::flat_buffer& buffer, HttpResponseParser& parser,
                           IoWorker::Done done) override {
        boost::beast::http::async_read_header(stream_, buffer, parser,
                                              [done](boost::system::error_code e, size_t) { done(e); });
    }
    void async_read_some(boost::beast::flat_buffer& buffer, HttpResponseParser& parser, IoWorker::Done done) override {
        boost::beast::http::async_read_some(stream_, buffer, parser,
                                            [done](boost::system::error_code e, size_t) { done(e); });
    }
    void cancel() override { boost::beast::get_lowest_layer(stream_).close(); }

protected:
    std::shared_ptr<void> keep_;
    Stream stream_;
};

}  // namespace platform::detail
