/* Prints the checksum that the benchmark image must leave in D0. */
#include <stdio.h>

#include "bench.h"

int main(void)
{
    printf("0x%08X\n", (unsigned)bench_main());
    return 0;
}
