#pragma once

#include <QString>

#include <cstdint>

class AdvancedGridoraApp;
class SheetWidget;
struct SheetData;

// The window's side of opening and saving: a read workbook becomes tabs and items, and the tabs
// become a written file, with a busy cursor while it lasts and a message box when it fails.
class WorkbookFiles
{
public:
    // Where the time of the last open and save went, for the benchmark.
    struct Timings
    {
        std::int64_t inflate_ns = 0;
        std::int64_t read_ns = 0;
        std::int64_t items_ns = 0;
        std::int64_t recalculation_ns = 0;
        // Collecting the cells and handing them to the writer.
        std::int64_t cells_ns = 0;
        std::int64_t close_ns = 0;
        std::int64_t verify_ns = 0;
        std::int64_t sync_ns = 0;
    };

    // Steps after the path is known: read, replace the tabs, recalculate, take the path.
    static void open(AdvancedGridoraApp &window, const QString &path);
    // Writes every tab in tab order to the path.
    static void save(AdvancedGridoraApp &window, const QString &path);
    // Puts a read sheet's values into a new sheet as items, every cell of its grid one item.
    static void fill_sheet(AdvancedGridoraApp &window, SheetWidget *table, const SheetData &data);

    static Timings &last_timings();
};
