#pragma once

#include <functional>

// Gives the memory of workbooks that are gone back to the system. glibc's malloc keeps freed
// blocks for the process to reuse: after New replaces a million cells, hundreds of megabytes stay
// resident until the process ends. Asked to trim, it returns every free page at once.
class HeapTrim
{
public:
    // Trims once the event loop has deleted what waits to be deleted (the sheets a workbook
    // drops go that way). A request made before an earlier one has run takes its place, so the
    // steps of one operation trim once, after all of them.
    static void request();

    // Runs right after each trim: tests see there what was gone by then.
    static std::function<void()> &trim_hook_for_tests();
};
