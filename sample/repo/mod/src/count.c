/* count.c - counting lines */
#include <stdio.h>
#include "count.h"

/* Counts LF bytes, so an unterminated last line is left out: "a\nb" gives 1. */
long count_lines(const char *path)
{
    FILE *f = fopen(path, "rb");
    long n = 0;
    /* An int keeps EOF distinct from the byte 0xFF. */
    int c;
    if (f == NULL)
        return -1;
    while ((c = getc(f)) != EOF)
        if (c == '\n')
            n++;
    fclose(f);
    return n;
}
