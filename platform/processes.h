// Processes of this machine: this program's own file, whether another process lives and which
// program it runs, and starting a program without a shell, also with a pipe on its standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The full path of this process's program file; empty when the system does not tell.
std::string own_program_path();
// The full path of the program file that the process runs, as the system names it; empty when
// the process is gone, is a zombie, or belongs to someone this process may not look at.
std::string program_of_process(long pid);
// Whether a process of that id exists and this process may signal it (it may be a zombie).
bool process_exists(long pid);
long own_process_id();

// Starts `program` with `arguments` (argument 0 first) and the current environment, through no
// shell; of this process's descriptors only the standard three are passed on. True when the
// new process started; it is not waited for.
bool start_program(const std::string& program, const std::vector<std::string>& arguments);

// A program started with a pipe on its standard input: the pipe's end that this process writes
// and the program's process id.
struct InputPipe {
    int fd = -1;
    long pid = -1;
    bool open() const { return fd >= 0; }
};

// Starts `program`, looked up on PATH when it names no folder, with `arguments` (argument 0
// first) and the current environment, through no shell; its standard input is a new pipe, its
// output and error are this process's. The pipe's end stays out of every other program that
// this process starts. False with `error` when the program could not be started.
bool start_program_with_input(const std::string& program, const std::vector<std::string>& arguments, InputPipe& pipe,
                              std::string& error);

// Writes all `size` bytes into the pipe, waiting while it is full. A reader that has gone never
// raises SIGPIPE here: the write fails instead. False with `error` on a failed write.
bool write_to_program(InputPipe& pipe, const void* data, size_t size, std::string& error);

// Closes the pipe, so that the program sees the end of its input, and waits for the program to
// end. Returns its exit code, or -1 when it was killed by a signal or was not running.
int finish_program(InputPipe& pipe);
