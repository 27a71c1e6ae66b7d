/* The least a program can do to print the transcript: the bytes are fixed at build time and go
   out in one write(2) per end of line, the way the program hands them to the system. */
#include <stddef.h>
#include <unistd.h>

#include "transcript.inc" /* kTranscript and kLineEnds, made from the golden transcript */

int main(void)
{
    size_t start = 0;
    for (size_t i = 0; i < sizeof kLineEnds / sizeof kLineEnds[0]; ++i) {
        if (write(STDOUT_FILENO, kTranscript + start, kLineEnds[i] - start) < 0) {
            return 1;
        }
        start = kLineEnds[i];
    }
    return 0;
}
