// The subcommands. Each takes its own argv (argv[0] is the subcommand's name)
// and returns the exit status: 0 success, 1 a negative answer, 2 bad usage or
// failure.
#pragma once

namespace cli {

int run_conv(int argc, char** argv);
int run_journal(int argc, char** argv);
int run_status(int argc, char** argv);
int run_path(int argc, char** argv);
int run_args(int argc, char** argv);
int run_date(int argc, char** argv);
int run_hex(int argc, char** argv);
int run_amount(int argc, char** argv);
int run_demo(int argc, char** argv);

}  // namespace cli
