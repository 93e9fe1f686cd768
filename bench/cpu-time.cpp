// Runs a program with its output discarded and prints its CPU seconds (user +
// system, to the microsecond) and its peak resident memory in KiB, as
// "seconds kib". The benchmark scripts build it on the fly: GNU time gives
// CPU time only to the hundredth of a second, a tenth of a small assembly.
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cpu-time PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const pid_t Child = fork();
    if (Child == 0) {
        const int Quiet = open("/dev/null", O_WRONLY);
        dup2(Quiet, 1);
        dup2(Quiet, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    if (Child < 0 || wait4(Child, &Status, 0, &Usage) < 0) {
        std::perror("cpu-time");
        return 2;
    }
    const double Seconds = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %ld\n", Seconds, Usage.ru_maxrss);
    return 0;
}
