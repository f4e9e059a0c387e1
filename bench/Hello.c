/* The cheapest C program that writes a line: what one report on standard output is held against,
   since starting any process costs about that much on its own. */
#include <stdio.h>

int main(void) {
    printf("hello, world\n");
    return 0;
}
