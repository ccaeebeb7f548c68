#include "app/host_start.h"

#include "app/main_loop.h"
#include "app/run_parts.h"
#include "app/start_up.h"

bool start_host(FrontEnd&, MainLoop&, RunParts&, Game&, Online&, const GameTable&, int& exit_code) {
    exit_code = 1;
    return false;
}
