// Runs one program and reports what bench/run measures of it: the time from
// just before it starts to its end, and its peak resident memory.
//
//   veltrask_bench_spawn PROGRAM [ARGUMENT...]
//
// Prints "<microseconds> <peak RSS in KiB> <exit status>" on standard output;
// the program's own standard output goes to standard error. A process's peak
// RSS (ru_maxrss) counts the memory of the process it was forked from and,
// across exec, of the image it replaced: this small program is the one that
// forks, so the figure is the program's own and not that of the large process
// that runs the measurements. Exit status 0 when the program could be run and
// waited for (whatever its own status), 2 otherwise.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long us = (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%lld %ld %d\n", us, usage.ru_maxrss, code);
  return 0;
}
