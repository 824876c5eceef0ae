#include "app/hugepageheap.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
// "always" or "madvise": malloc's request is then honoured; "never" would make a restart useless.
enum class Offered { never, always, on_request };

Offered huge_pages_offered()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    if (line.find("[always]") != std::string::npos)
        return Offered::always;
    if (line.find("[madvise]") != std::string::npos)
        return Offered::on_request;
    return Offered::never;
}
} // namespace

void HugePageHeap::restart_with_huge_pages(char **argv, const char *program)
{
#if defined(__linux__) && defined(__GLIBC__)
    const char *current = std::getenv("GLIBC_TUNABLES");
    // Whoever set malloc's huge pages, the user or this program's first start, has the last word.
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return;
    const Offered offered = huge_pages_offered();
    if (offered == Offered::never)
        return;
    const std::string previous = current ? current : "";
    std::string value = previous.empty() ? setting() : previous + ':' + setting();
    // A choice of arenas in the environment has the last word too.
    if (offered == Offered::on_request
        && previous.find("glibc.malloc.arena_max") == std::string::npos)
        value += std::string(":") + one_arena();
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
