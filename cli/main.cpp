// SPDX-License-Identifier: BSD-2-Clause
// The process entry: checks the argument count, prints the banner, reads the
// arguments and runs exactly one of the two modes.
#include "cli/command_line.hpp"
#include "process/ending.hpp"
#include "process/output.hpp"
#include "process/start.hpp"
#include "table/generate/generate.hpp"
#include "table/list/range_printer.hpp"

using namespace zerka::internal;

int main(int argc, char** argv)
{
    start_process();
    const char* program = argv[0] != nullptr ? argv[0] : "";
    if (argc < 2 || argc > 5)
        usage(program);

    print("zerka  %s   (qv)\n", VERSION_TEXT);

    if (argv[1][0] == '-' && argv[1][1] == 'p') {
        const std::int32_t cols = parse_cols(argv[1] + 2);
        if (argc < 4)
            usage(program);
        const std::uint32_t min = parse_bound(program, argv[2]);
        const std::uint32_t max = parse_bound(program, argv[3]);
        if (min > max)
            usage(program);
        const char* path = argc == 5 ? argv[4] : DEFAULT_TABLE_FILE;
        print_table_range(min, max, path, cols);
    } else {
        const std::uint32_t max = parse_bound(program, argv[1]);
        const char* path = argc == 3 ? argv[2] : DEFAULT_TABLE_FILE;
        generate_table(max, path);
    }
    end_process(STATUS_OK);
}
