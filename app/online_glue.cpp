#include "app/online_glue.h"

#include "app/pass_context.h"

// Placeholder until the glue lands.
void online_glue_frame(PassContext&, OnlineGlue&) {}
int32_t flag_index(const char*, size_t) { return -1; }
tr::line cpu_notice_line(const CpuNotice&) { return tr::line(); }
void open_online_page(PassContext&, bool) {}
