#include "app/picture_step.h"

#include "app/pass_context.h"

void picture_step(PassContext&) {}
void pass_statistics(PassContext&) {}
void pause_audio_with_menu(PassContext&) {}
void restart_title_statistics(PassContext&) {}
