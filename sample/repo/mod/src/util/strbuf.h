/*
 * A growable byte string that stays NUL-terminated after each successful append.
 */
#ifndef STRBUF_H
#define STRBUF_H
#include <stddef.h>

/* All zeros is a valid empty string; the first append allocates. */
struct strbuf {
    char *buf;
    size_t len, cap;
};

int strbuf_append(struct strbuf *sb, const char *s, size_t n);

#endif
