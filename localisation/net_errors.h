// The network layers report their failures as fixed English texts (each the English text of a
// NET_ id with its places filled). This maps such a text back to its id and arguments, so that
// it can be shown in the player's language.
#pragma once

#include <string>

#include "localisation/line.h"

namespace tr {

// The NET_ line that the text is, with each argument a raw piece cut out of it; a text that is
// not a known network failure comes back as a line without id holding a copy of it.
line from_net_error(const std::string& english);

}  // namespace tr
