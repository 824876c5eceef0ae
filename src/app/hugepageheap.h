#pragma once

// Puts the C library's heap into transparent huge pages. A big workbook is millions of small
// blocks; the kernel faults memory in 4 KB at a time, and for the 1M-cell workbook those faults
// (about 97,000) cost a fifth of opening and saving it. glibc's malloc asks for huge pages when
// its tunable says so, and it reads tunables only from the environment when a process starts:
// so the program starts itself once more with the setting added.
class HugePageHeap
{
public:
    // Restarts `program` (the running executable where null) with the same arguments and the
    // setting added to GLIBC_TUNABLES, unless the environment holds a choice about it already
    // (the restarted process does) or the system offers no huge pages. Returns only when there
    // was nothing to do or the restart failed; the process then goes on as it is.
    static void restart_with_huge_pages(char **argv, const char *program = nullptr);

    // The tunable that asks malloc for huge pages, as GLIBC_TUNABLES lists it.
    static const char *setting() { return "glibc.malloc.hugetlb=1"; }
};
