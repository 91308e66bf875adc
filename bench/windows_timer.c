/* windows_timer ROUNDS INPUT PROGRAM...: starts each program once a round,
   in an order rotated from round to round, with INPUT as its standard
   input and its output to NUL, and prints each program's median time from
   CreateProcess to its end, in milliseconds.  It runs inside Windows (or
   Wine), so that no launcher's start-up is timed with the programs. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double run_once(const char* program, const char* input)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE in = CreateFileA(input, GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, NULL);
    HANDLE out =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "windows_timer: cannot open %s or NUL\n", input);
        exit(1);
    }
    STARTUPINFOA startup = {sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process;
    char command[MAX_PATH + 2];
    snprintf(command, sizeof command, "\"%s\"", program);
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "windows_timer: cannot start %s (%lu)\n", program, GetLastError());
        exit(1);
    }
    WaitForSingleObject(process.hProcess, 60000);
    QueryPerformanceCounter(&end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(in);
    CloseHandle(out);
    return (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: windows_timer ROUNDS INPUT PROGRAM...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const int count = argc - 3;
    char** programs = argv + 3;
    double* times = calloc((size_t)(rounds * count), sizeof *times);
    /* Three rounds first, uncounted, for the system to have every DLL in
       its cache. */
    for (int round = -3; round < rounds; round++) {
        for (int k = 0; k < count; k++) {
            const int which = (k + (round < 0 ? 0 : round)) % count;
            const double ms = run_once(programs[which], argv[2]);
            if (round >= 0)
                times[which * rounds + round] = ms;
        }
    }
    for (int which = 0; which < count; which++) {
        qsort(times + which * rounds, (size_t)rounds, sizeof *times, by_value);
        const double median =
            rounds % 2
                ? times[which * rounds + rounds / 2]
                : (times[which * rounds + rounds / 2 - 1] + times[which * rounds + rounds / 2]) / 2;
        printf("%s %.3f\n", programs[which], median);
    }
    return 0;
}
