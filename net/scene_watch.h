// A watcher of the game's round counters, which the online driver uses to follow a fight: the
// game RAM bytes of player 1's and player 2's rounds won and the fight state are latched once
// they have stayed the same for 31 frames, and rounds and fights are counted from the changes.
#pragma once

#include <cstdint>

#include "board/tarsus.h"

namespace qz3net {

// The two round counters and the fight state's low two bits; false when the description names
// no such bytes.
bool read_scene(const tk::Tarsus& board, uint8_t out[3]);

struct SceneWatch {
    int32_t wins[2] = {};     // fights won by player 1 and player 2
    int32_t rounds[2] = {};   // rounds won in fights that began 0 to 0 in fight state 3
    int32_t round_count = 0;  // every round won by either player
    uint8_t last[2] = {};     // the latched round counters
    uint8_t pending[3] = {};  // the values being watched for stability
    uint8_t fight_state = 0;  // the latched fight state
    bool counting = false;    // the current fight is being counted
    uint32_t stable = 0;      // frames for which `pending` has stayed the same

    void update(const tk::Tarsus& board);
    void feed(const uint8_t values[3]);
};

}  // namespace qz3net
