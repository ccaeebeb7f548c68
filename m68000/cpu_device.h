// The abstract base of a processor device: the hooks a debugger or the sound board installs, the
// slice contract (a cycle counter and the requested slice length) and the overridable operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cpu_device {
public:
    // One named value of the processor that a debugger could show.
    struct state_entry {
        int32_t id;
        std::string name;
        void* value;   // points into the device's record
        int32_t size;  // bytes
    };

    cpu_device() = default;
    cpu_device(const cpu_device&) = delete;
    cpu_device& operator=(const cpu_device&) = delete;
    virtual ~cpu_device() = default;

    virtual void start() {}
    virtual void reset() {}
    virtual int32_t min_cycles() const { return 1; }
    virtual int32_t max_cycles() const { return 1; }
    // Runs one slice: the caller sets cycles_requested and *cycle_counter to the slice length.
    virtual void run() = 0;
    virtual void set_input_line(int32_t line, int32_t state) { (void)line, (void)state; }
    // Slots that nothing in this system overrides or calls.
    virtual std::vector<state_entry> query_list() { return {}; }
    virtual void notify() {}
    virtual std::unique_ptr<cpu_device> make_handle() { return nullptr; }

    std::function<void(uint32_t address)> instruction_hook;           // before each instruction
    std::function<void(int32_t line, uint32_t pc)> acknowledge_hook;  // when an interrupt is taken
    std::vector<state_entry> state_entries;
    int32_t* cycle_counter = nullptr;  // cycles left in the running slice
    int32_t cycles_requested = 0;      // length of the running slice
    bool retry_access = false;         // re-issue the last bus access on resume (nothing sets it)
    uint32_t clock = 0;                // Hz
};
