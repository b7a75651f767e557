#ifndef COUNT_H
#define COUNT_H

/* Number of LF bytes in the file, or -1 if it cannot be read. */
long count_lines(const char *path);

#endif
