// What the command needs from the operating system, behind one small interface
// with a backend per system (system_linux.cpp, system_win32.cpp) that the build
// chooses. Every text here is UTF-8; the Windows backend turns file names and
// console text into UTF-16 at the edge.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// The command proper, given its arguments in UTF-8 without the program name
// (defined in main.cpp; the backend's entry point calls it).
int run(const std::vector<std::string>& arguments);

// The number of processors this process may run on (its affinity), at least 1.
unsigned usable_processors() noexcept;

// Opens a file by its UTF-8 name with an fopen mode ("rb", "wb"); null with
// errno set on failure.
FILE* open_file(const std::string& name, const char* mode);

// The size of the open file when it is a regular file, else 0.
uint64_t regular_file_size(FILE* file);

// Whether the stream is a terminal (a console on Windows).
bool is_terminal(FILE* stream);

// Writes UTF-8 text to stdout or stderr: to a Windows console as UTF-16, else as
// the bytes themselves. Flushes the other stream first so that the order holds.
void write_text(FILE* stream, const std::string& utf8);

// The message of an errno value.
std::string error_text(int error);

// The folder of a status channel when none is given: the variable TEMP (any
// case); on Linux then TMPDIR, then /tmp.
std::string default_status_folder();

// Sets (or, with a null value, removes) an environment variable.
void set_environment(const std::string& name, const char* value);

// Creates a new folder below the temporary folder; empty on failure.
std::string make_temporary_folder(const std::string& prefix);

// This process's id, for messages.
unsigned long process_id() noexcept;

// Starts this program again with the given arguments; the returned handle is
// waited for with wait_for_process. Negative on failure.
intptr_t start_self(const std::vector<std::string>& arguments);

// Waits for a process started by start_self; its exit status, or -1.
int wait_for_process(intptr_t process);

}  // namespace cli
