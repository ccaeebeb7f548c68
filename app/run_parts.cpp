#include "app/run_parts.h"

#include "app/boot_state.h"
#include "app/nvram.h"
#include "app/recording.h"
#include "display/gpu_path.h"
#include "menu/game_menu.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

RunParts::RunParts() = default;
RunParts::~RunParts() = default;
