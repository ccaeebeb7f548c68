#include "app/update_start.h"

void start_update_check(FrontEnd&, RunParts&, MainLoop&, int64_t) {}
