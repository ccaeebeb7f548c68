#include "platform/error_number.h"

#include <boost/beast/core/error.hpp>

#include "platform/http_errors.h"
#include "platform/tls.h"

namespace platform::detail {

int error_number(IoWorker& worker, const boost::system::error_code& ec, bool timed_out, int otherwise) {
    if (timed_out) return http_error::timeout;
    if (worker.aborted()) return http_error::operation_cancelled;
    if (ec == boost::beast::error::timeout) return http_error::timeout;
    if (is_tls_error(ec)) return http_error::secure_failure;
    return otherwise;
}

}  // namespace platform::detail
