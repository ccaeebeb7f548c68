#include "app/run/run_parts.h"

#include "app/files/nvram.h"
#include "app/game/boot_state.h"
#include "app/loop/recording.h"
#include "display/gpu_path.h"
#include "menu/game_menu.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

RunParts::RunParts() = default;
RunParts::~RunParts() = default;
