/* run_with_input FILE PROGRAM: runs PROGRAM with FILE as its standard input,
   by exec, in the same process.  Lets hyperfine time a piped dialogue
   without a shell, whose start-up it could only estimate. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: run_with_input FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0) {
        perror(argv[1]);
        return 1;
    }
    close(fd);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
