/* oldcount.c - the first line counter, replaced by src/count.c */
#include <stdio.h>
int main(void) { int c, n = 0; while ((c = getchar()) != EOF) n += c == '\n'; printf("%d\n", n); return 0; }
