#include "app/online_glue.h"

#include "app/pass_context.h"

// Placeholder until the match end lands.
void room2_match_over(PassContext&, OnlineGlue&) {}
void back_to_playing_alone(PassContext&, OnlineGlue&) {}
