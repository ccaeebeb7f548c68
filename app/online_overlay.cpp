#include "app/online_glue.h"

#include "app/pass_context.h"

// Placeholder until the overlay lands.
void glue_match_start_banner(PassContext&, OnlineGlue&, int32_t) {}
void glue_room_page(PassContext&, OnlineGlue&, uint64_t) {}
void glue_overlay(PassContext&, OnlineGlue&, int32_t, uint64_t) {}
void glue_online_page(PassContext&, OnlineGlue&, uint64_t) {}
