/* main.c - command line of lc */
#include <stdio.h>
#include <string.h>
#include "count.h"

/* Prints a count for each file named. An unreadable file is reported and skipped, and turns the
   exit status to 1. */
int main(int argc, char **argv)
{
    int i, failed = 0;
    long total = 0;
    for (i = 1; i < argc; i++) {
        long n = count_lines(argv[i]);
        if (n < 0) {
            fprintf(stderr, "lc: cannot read %s\n", argv[i]);
            failed = 1;
            continue;
        }
        printf("%8ld %s\n", n, argv[i]);
        total += n;
    }
    /* The total appears when two or more files were named, even if some failed. */
    if (argc > 2)
        printf("%8ld total\n", total);
    return failed;
}
