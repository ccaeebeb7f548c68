// Internal to platform/: the mapping of system and library failures onto the numbers of
// platform/http_errors.h.
#pragma once

#include <boost/system/error_code.hpp>

#include "platform/io_worker.h"

namespace platform::detail {

// The error number for a failed operation: a time limit, an abort, a TLS failure, or else
// `otherwise`, the number of the phase that failed.
int error_number(IoWorker& worker, const boost::system::error_code& ec, bool timed_out, int otherwise);

}  // namespace platform::detail
