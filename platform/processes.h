// Processes of this machine: this program's own file, whether another process lives and which
// program it runs, and starting a program without a shell.
#pragma once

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
