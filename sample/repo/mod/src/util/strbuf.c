/* strbuf.c - a growable string (imported from libtiny 0.3) */
#include <stdlib.h>
#include <string.h>
#include "strbuf.h"

/* Appends n bytes and a terminator; returns -1 with the string unchanged when memory runs out. */
int strbuf_append(struct strbuf *sb, const char *s, size_t n)
{
    /* The extra 1 is the terminator: len 60 and n 10 need 71, so a cap of 64 doubles to 128. */
    if (sb->len + n + 1 > sb->cap) {
        size_t cap = sb->cap ? sb->cap * 2 : 64;
        char *p;
        while (cap < sb->len + n + 1)
            cap *= 2;
        /* Kept in p first, so a failed realloc does not lose the old buffer. */
        p = realloc(sb->buf, cap);
        if (p == NULL)
            return -1;
        sb->buf = p;
        sb->cap = cap;
    }
    memcpy(sb->buf + sb->len, s, n);
    sb->len += n;
    sb->buf[sb->len] = '\0';
    return 0;
}
