#include "app/main_loop.h"

#include "app/pass_context.h"

void run_main_loop(PassContext&) {}
