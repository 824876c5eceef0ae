#include "app/hugepageheap.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
// "always" or "madvise": malloc's request is then honoured; "never" would make a restart useless.
bool huge_pages_offered()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[always]") != std::string::npos
           || line.find("[madvise]") != std::string::npos;
}
} // namespace

void HugePageHeap::restart_with_huge_pages(char **argv, const char *program)
{
#if defined(__linux__) && defined(__GLIBC__)
    const char *current = std::getenv("GLIBC_TUNABLES");
    // Whoever set malloc's huge pages, the user or this program's first start, has the last word.
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return;
    if (!huge_pages_offered())
        return;
    const std::string previous = current ? current : "";
    const std::string value = previous.empty() ? setting() : previous + ':' + setting();
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    ::execv(program ? program : "/proc/self/exe", argv);
    // The restart failed: go on without, and leave the environment as it came.
    if (current)
        ::setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
    (void)program;
#endif
}
