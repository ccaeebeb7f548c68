#include "net/build_identity.h"

#include <string>

#include "net/build_revision.h"
#include "net/update_check.h"

namespace update_check {

const char* build_identity() {
    static const std::string text = std::string(build_version) + " " + QZ3_BUILD_DATE + " " + QZ3_BUILD_REVISION;
    return text.c_str();
}

}  // namespace update_check
