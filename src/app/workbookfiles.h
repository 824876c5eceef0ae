#pragma once

#include <QString>

#include <functional>

class AdvancedGridoraApp;
class FileProgress;
struct CsvFormat;
class SheetWidget;
struct SheetData;

// The window's side of opening and saving: a read workbook becomes tabs and items, and the tabs
// become a written file, with a busy cursor while it lasts and a message box when it fails.
class WorkbookFiles
{
public:
    // Steps after the path is known: read, build the new sheets out of sight, recalculate them,
    // and only then put them in place of the old ones and take the path. False when the file
    // could not be read or the user cancelled; the window is then left as it was. Sheets the
    // file holds no cells of are left out, and a message box says which.
    static bool open(AdvancedGridoraApp &window, const QString &path);
    // Writes every tab in tab order to the path; false when nothing could be written.
    static bool save(AdvancedGridoraApp &window, const QString &path);
    // The same without message boxes: true on success; false with the reason in `failure`, or
    // with an empty `failure` when the user cancelled. `skipped`: the sentence naming the sheets
    // left out, or an empty text.
    // A text file (is_text_file()) is read in `text_format`, or as guessed from its start when
    // none is given; the window then has no file of its own to save to, so that Save asks for a
    // workbook name instead of writing a workbook under the text file's name.
    static bool open_quietly(AdvancedGridoraApp &window,
                             const QString &path,
                             QString *failure,
                             QString *skipped = nullptr,
                             const CsvFormat *text_format = nullptr);
    // The sentence a save adds after its notice when formulas that read other workbooks went into
    // the file as their values.
    static QString kept_values_note();
    // .csv, .tsv and .txt files, which open through the text import.
    static bool is_text_file(const QString &path);
    // Writes the values of the sheet at `index` of the tabs as shown, as a delimited text file;
    // the workbook's own file and its saved state stay as they were.
    static bool save_sheet_as_text(AdvancedGridoraApp &window,
                                   int index,
                                   const QString &path,
                                   const CsvFormat &format,
                                   QString *failure);
    // What a save leaves in the sheets. `released`, for a process that ends once the file is
    // written: each row's items are deleted as soon as the writer has their cells, and the sheets
    // are left empty, whether the save succeeds or not.
    enum class SavedCells { kept, released };
    static bool save_quietly(AdvancedGridoraApp &window,
                             const QString &path,
                             QString *failure,
                             SavedCells saved = SavedCells::kept);
    // Puts a read sheet's values into a new sheet as items, one for every cell with a value or
    // a style.
    static void fill_sheet(AdvancedGridoraApp &window,
                           SheetWidget *table,
                           const SheetData &data,
                           FileProgress *progress = nullptr);

    // Whether the file at a path is a legacy .xls workbook (by its first bytes), which a save must
    // never overwrite in another format.
    static bool is_legacy_file(const QString &path);

    // Where tests make an open fail on purpose: after the read, after a sheet's items are made,
    // and while the new sheets are recalculated.
    enum class OpenStage { read, items, recalculation };
    static std::function<void(OpenStage)> &open_fault_for_tests();
};
