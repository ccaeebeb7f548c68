// The terms under which two players' match is played, read from version tags, and the version
// texts that peers and the lobby compare. A version tag is the build's version followed by
// option tags: "+ostrel3" (or the older "+ostrel2", "+ostrel" in the Troupe Match edition),
// "+stage", "+1v1" (Troupe Match edition), and "+host1" for terms that play the host's options.
#pragma once

#include <cstdint>
#include <string>

namespace qz3net {

// Every release build meets others under this one version text; it is also part of the
// state-format id.
inline constexpr const char* netplay_version = "v0.1.7-online-preview";

struct Terms {
    bool on_host_options = false;  // the host's blob carries its options tail
    bool ostrel_on = false;        // Ostrel on the select
    uint8_t ostrel_variant = 0;    // 1 for an older version's Ostrel tag
    bool stage = false;            // stage select on
    int32_t team_mode = -1;        // -1 not given, 0 three against three, 1 one against one
};

// `terms` as the lobby reports them, `own` this side's version tag, `peer` the other side's;
// false for terms this side does not know.
bool same_game(const std::string& terms, const std::string& own, const std::string& peer, bool troupe_edition,
               Terms& out);

// Release versions (vX.Y.Z with an optional plain suffix) become netplay_version; development
// builds that name their commit (-N-gHEX) and every other text stay as they are.
std::string normalize_version(const std::string& version);
// The text up to its first "+", then "+host1".
std::string host_tagged_version(const std::string& version);

}  // namespace qz3net
