#include "app/pass_tail.h"

#include "app/pass_context.h"

void pass_saves(PassContext&) {}
int quit_run(PassContext&, const std::vector<std::string>&) { return 0; }
