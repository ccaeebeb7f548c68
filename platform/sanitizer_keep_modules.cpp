// Linked into the programs and tests of the address-sanitizer build only (cmake/Qz3Options.cmake).
// LeakSanitizer reads the stacks of what is left allocated when the process ends; by then SDL has
// let go of the GL and Vulkan drivers it loaded, and a frame inside a module no longer loaded
// reads "unknown module", which the suppressions (they name the drivers' modules) cannot match.
// Letting go of a module here keeps it loaded: its frames keep their module's name.
extern "C" int dlclose(void*) { return 0; }
