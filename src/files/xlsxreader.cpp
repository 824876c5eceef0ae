/*
 * Turns an opened package into WorkbookData. The workbook part names the sheets, the defined names
 * and the parts its relationships point to; then the theme, shared strings and styles fill the
 * shared tables before each sheet is read in the file's order. When asked, and when the part is
 * small enough, a sheet first goes the short way through PlainSheetReader over the whole part.
 * Otherwise, or when that way gives up, it goes through StreamingSheetReader with the budgets
 * rolled back. The text and cell budgets, the table names and the looks from the styles live in
 * one Reader and span all sheets, so read_sheet() must run before read_sheet_parts() for each
 * sheet, which uses and then clears what it left.
 */
#include "files/xlsxreader.h"

#include "cells/tracing.h"
#include "files/layoutpartsreader.h"
#include "files/numberformats.h"
#include "files/plainsheetreader.h"
#include "files/sharedstringsreader.h"
#include "files/sheetbuilder.h"
#include "files/streamingsheetreader.h"
#include "files/tablepartreader.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"
#include "files/xlsxpackage.h"
#include "files/xlsxstylesheet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace {
// Sheet parts up to this size are read whole for the short way; larger ones stream.
constexpr std::int64_t plain_part_limit = std::int64_t(256) << 20;

// Reads the workbook part, the tables that cells refer to, and every sheet in order.
class Reader
{
public:
    Reader(XlsxPackage &package, XlsxReader::SheetReading reading)
        : _package(package)
        , _reading(reading)
    {}

    WorkbookData run();
    // Read back by read_package() into Timings once run() has finished.
    int plain_sheets() const { return _plain_sheets; }
    bool short_shared_strings() const { return _short_shared_strings; }

private:
    void read_shared_strings(const QString &part);
    void read_theme(const QString &part);
    void read_styles(const QString &part);
    void read_sheet(const QString &part, SheetData *sheet);
    // The sheet's links' targets, notes and conditional formats' looks, from the parts its
    // relationships name.
    void read_sheet_parts(const QString &part, SheetData *sheet);

    // Borrowed: read_package() owns the package for the whole life of the Reader.
    XlsxPackage &_package;
    XlsxReader::SheetReading _reading;
    int _plain_sheets = 0;
    bool _short_shared_strings = false;
    // Filled by run() from the theme, shared strings and styles before any sheet is built; every
    // SheetBuilder reads it.
    SheetBuilder::Tables _tables;
    XlsxStyleSheet _style_sheet;
    // Workbook-wide counts that carry from one sheet to the next; read_sheet() copies both before
    // the short way so that a failed attempt can be undone.
    SheetBuilder::WorkbookCells _cells;
    SheetBuilder::TextBudget _text_characters;
    QVector<LayoutPartsReader::Look> _looks;
    // What the sheet part's layout names by index or id, kept from its reading.
    QStringList _link_ids;
    QVector<int> _rule_styles;
    // The tables' names read so far, lower-cased: they are the workbook's, one of each.
    QSet<QString> _table_names;
};

void Reader::read_shared_strings(const QString &part)
{
    // Only when SharedStringsReader answers true is the general parse below skipped.
    if (_reading == XlsxReader::SheetReading::plain_short_way
        && SharedStringsReader::read(_package, part, &_tables.shared_strings, &_text_characters)) {
        _short_shared_strings = true;
        return;
    }
    // Not required: a workbook whose shared strings part is missing still opens, with an empty
    // table.
    _package.parse_part(part, false, [&](QXmlStreamReader &xml) {
        QString text;
        // in_item keeps t elements outside an si from adding text, and text gathers every t of one
        // si, so rich-text runs join into one string; a t inside rPh would also lie within the si,
        // which is why rPh is skipped whole.
        bool in_item = false;
        while (XlsxPackage::next(xml, part)) {
            if (xml.isStartElement()) {
                if (XlsxPackage::name_is(xml, "si")) {
                    in_item = true;
                    text.clear();
                } else if (in_item && XlsxPackage::name_is(xml, "t")) {
                    // The entry number counts from 1: the item being read is the one after those
                    // already appended.
                    XlsxPackage::read_text(xml, part, &text, [&] {
                        XlsxMessages::long_shared_string(_tables.shared_strings.size() + 1);
                    });
                } else if (XlsxPackage::name_is(xml, "rPh")) {
                    // Phonetic hints are no part of the text.
                    XlsxPackage::skip(xml, part);
                }
            } else if (xml.isEndElement() && XlsxPackage::name_is(xml, "si")) {
                in_item = false;
                // Checked before appending, so the table never holds more than max_shared_strings
                // entries.
                if (_tables.shared_strings.size() >= XlsxLimits::max_shared_strings)
                    XlsxMessages::too_many_shared_strings();
                // Measured after decoding, so the length limit applies to the text as cells will
                // hold it.
                QString decoded = XlsxCellValue::decode_escapes(text);
                if (decoded.size() > XlsxLimits::max_cell_text)
                    XlsxMessages::long_shared_string(_tables.shared_strings.size() + 1);
                // Each entry is counted once, here, however many cells show it.
                _text_characters.count(decoded.size());
                _tables.shared_strings.append(decoded);
            }
        }
    });
}

void Reader::read_theme(const QString &part)
{
    // The package's next() is handed in so that the style sheet's walk is bounded and checked like
    // every other part.
    _package.parse_part(part, false, [&](QXmlStreamReader &xml) {
        _style_sheet.read_theme(xml,
                                [&](QXmlStreamReader &x) { return XlsxPackage::next(x, part); });
    });
}

void Reader::read_styles(const QString &part)
{
    _package.parse_part(part, false, [&](QXmlStreamReader &xml) {
        _style_sheet.read_styles(xml,
                                 [&](QXmlStreamReader &x) { return XlsxPackage::next(x, part); });
    });
    // Copied after the parse, so the tables hold what the style sheet has once this part is read.
    _tables.date_kinds = _style_sheet.date_kinds();
    _tables.style_indexes = _style_sheet.style_indexes();
    _tables.styles = _style_sheet.styles();
    // A second reading of the same styles part; conditional rules name these looks by index in
    // read_sheet_parts().
    _looks = LayoutPartsReader::read_looks(_package, part);
}

WorkbookData Reader::run()
{
    // The last officeDocument relationship of the root wins; types are matched by their ending, so
    // the namespace in front of it does not matter.
    QString main_part;
    for (const XlsxPackage::Relationship &relationship :
         _package.relationships(QStringLiteral("_rels/.rels")))
        if (relationship.type.endsWith(QLatin1String("/officeDocument")))
            main_part = relationship.target;
    // A package without that relationship still opens when the usual workbook part is there.
    if (main_part.isEmpty() && _package.locate(QStringLiteral("xl/workbook.xml")) >= 0)
        main_part = QStringLiteral("xl/workbook.xml");
    if (main_part.isEmpty())
        XlsxMessages::no_workbook();

    struct SheetEntry
    {
        QString name;
        QString id;
        QString state;
    };
    int active_tab = 0;
    QVector<SheetEntry> entries_in_order;
    struct NameEntry
    {
        DefinedName name;
        int local_sheet;
    };
    QVector<NameEntry> names;
    // Required: without its workbook part nothing can be read.
    _package.parse_part(main_part, true, [&](QXmlStreamReader &xml) {
        while (XlsxPackage::next(xml, main_part)) {
            if (!xml.isStartElement())
                continue;
            if (XlsxPackage::name_is(xml, "workbookPr")) {
                const QString flag = XlsxPackage::attribute(xml, "date1904");
                // Both spellings of a true XML boolean are taken; anything else, absence included,
                // is false.
                _tables.date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
            } else if (XlsxPackage::name_is(xml, "sheet")) {
                // Checked before appending, so a sheet entry past max_sheets fails the whole read.
                if (entries_in_order.size() >= XlsxLimits::max_sheets)
                    XlsxMessages::too_many_sheets();
                entries_in_order.append({XlsxPackage::attribute(xml, "name"),
                                         XlsxPackage::attribute(xml, "id"),
                                         XlsxPackage::attribute(xml, "state")});
            } else if (XlsxPackage::name_is(xml, "workbookView")) {
                // A missing or unreadable activeTab reads as 0, and a negative one is raised to 0.
                active_tab = std::max(0, XlsxPackage::attribute(xml, "activeTab").toInt());
            } else if (XlsxPackage::name_is(xml, "definedName")) {
                NameEntry entry;
                entry.name.name = XlsxPackage::attribute(xml, "name");
                const QString hidden = XlsxPackage::attribute(xml, "hidden");
                entry.name.hidden = hidden == QLatin1String("1") || hidden == QLatin1String("true");
                bool numbered = false;
                // numbered tells a missing or non-numeric localSheetId from a real 0; without one
                // the name is workbook-wide (-1), and a negative number also ends up workbook-wide
                // below.
                entry.local_sheet = XlsxPackage::attribute(xml, "localSheetId").toInt(&numbered);
                if (!numbered)
                    entry.local_sheet = -1;
                // readElementText() leaves the parser on the definedName's end element, so the
                // loop goes on with the next token.
                entry.name.formula = xml.readElementText(QXmlStreamReader::SkipChildElements);
                // Names without a name are dropped, and those past max_defined_names are dropped
                // quietly instead of failing the read.
                if (!entry.name.name.isEmpty() && names.size() < XlsxLimits::max_defined_names)
                    names.append(std::move(entry));
            }
        }
    });
    if (entries_in_order.isEmpty())
        XlsxMessages::no_sheets();

    // Maps relationship ids to resolved part names; each sheet entry finds its part here through
    // its id.
    const QHash<QString, XlsxPackage::Relationship> parts
        = _package.relationships(XlsxPackage::relationships_part_of(main_part));
    // The styles name the theme's colours, so the theme comes first.
    for (const XlsxPackage::Relationship &relationship : parts)
        if (relationship.type.endsWith(QLatin1String("/theme")))
            read_theme(relationship.target);
    // QHash order is arbitrary, so shared strings and styles may come in either order; neither
    // reads what the other sets.
    for (const XlsxPackage::Relationship &relationship : parts) {
        if (relationship.type.endsWith(QLatin1String("/sharedStrings")))
            read_shared_strings(relationship.target);
        else if (relationship.type.endsWith(QLatin1String("/styles")))
            read_styles(relationship.target);
    }

    WorkbookData workbook;
    workbook.sheets.reserve(entries_in_order.size());
    for (int index = 0; index < entries_in_order.size(); ++index) {
        const SheetEntry &entry = entries_in_order.at(index);
        if (entry.name.isEmpty())
            XlsxMessages::unnamed_sheet();
        // Compared ignoring case, so Sheet1 and SHEET1 fail as duplicates; the name of a sheet
        // skipped below still counts.
        for (int earlier = 0; earlier < index; ++earlier)
            if (entries_in_order.at(earlier).name.compare(entry.name, Qt::CaseInsensitive) == 0)
                XlsxMessages::duplicate_sheet(entry.name);
        // As other spreadsheet programs do, the rest of the workbook opens without a sheet that
        // has no cells to read: its part is missing, or it is a chart or macro sheet.
        const auto relationship = parts.constFind(entry.id);
        if (relationship == parts.constEnd()
            || !relationship->type.endsWith(QLatin1String("/worksheet"))
            || _package.locate(relationship->target) < 0) {
            workbook.skipped_sheets.append(entry.name);
            continue;
        }
        SheetData sheet;
        sheet.name = entry.name;
        // Before the cells: a sheet may add styles of its own, such as the text format that keeps
        // a text reading as a number a text.
        sheet.styles = _tables.styles;
        // read_sheet() leaves the link ids and rule styles that read_sheet_parts() uses, so the
        // two run in this order for each sheet.
        read_sheet(relationship->target, &sheet);
        read_sheet_parts(relationship->target, &sheet);
        if (entry.state == QLatin1String("hidden"))
            sheet.layout.visibility = SheetLayout::Visibility::hidden;
        else if (entry.state == QLatin1String("veryHidden"))
            sheet.layout.visibility = SheetLayout::Visibility::very_hidden;
        // active_tab counts the file's entries, skipped ones included, while active_sheet indexes
        // the sheets kept: with entries A (skipped) and B and activeTab 1, active_sheet becomes 0.
        // If the active entry is skipped, active_sheet keeps the value it had.
        if (index == active_tab)
            workbook.active_sheet = workbook.sheets.size();
        // The next sheet's builder starts from the positions of all earlier sheets, each counted
        // as at least the minimum sheet size, so a sheet of 5 rows counts as min_sheet_rows rows.
        _cells.positions_before
            += std::int64_t(std::max(sheet.row_count, XlsxLimits::min_sheet_rows))
               * std::max(sheet.column_count, XlsxLimits::min_sheet_columns);
        workbook.sheets.append(std::move(sheet));
    }
    if (workbook.sheets.isEmpty())
        XlsxMessages::no_readable_sheets(workbook.skipped_sheets);
    // A sheet's own name counts its sheets in the file's order, those left out included; a name
    // of a sheet that was left out goes with it.
    for (NameEntry &entry : names) {
        // A localSheetId past the last entry drops the name.
        if (entry.local_sheet >= entries_in_order.size())
            continue;
        if (entry.local_sheet >= 0) {
            entry.name.scope = entries_in_order.at(entry.local_sheet).name;
            if (workbook.skipped_sheets.contains(entry.name.scope))
                continue;
        }
        workbook.defined_names.append(std::move(entry.name));
    }
    // A hidden sheet is never the one shown: the first visible one stands in for it.
    if (workbook.sheets.at(workbook.active_sheet).layout.visibility
        != SheetLayout::Visibility::visible) {
        // If no sheet is visible, the active one stays as it is.
        for (int index = 0; index < workbook.sheets.size(); ++index) {
            if (workbook.sheets.at(index).layout.visibility == SheetLayout::Visibility::visible) {
                workbook.active_sheet = index;
                break;
            }
        }
    }
    workbook.default_font_name = _style_sheet.default_font_name();
    workbook.default_font_size = _style_sheet.default_font_size();
    return workbook;
}

void Reader::read_sheet(const QString &part, SheetData *sheet)
{
    if (_reading == XlsxReader::SheetReading::plain_short_way) {
        // Taken before read_whole() inflates the part, so a plain read that gives up can hand
        // those bytes back to the budget.
        const std::int64_t budget_before = _package.budget();
        // No bytes (the part is larger than plain_part_limit or the budget, missing, or broken)
        // sends the sheet straight to streaming with the budget as it was.
        if (const auto bytes = _package.read_whole(part, plain_part_limit)) {
            const SheetBuilder::TextBudget text_before = _text_characters;
            const SheetBuilder::WorkbookCells cells_before = _cells;
            SheetBuilder builder(sheet, _tables, &_cells, &_text_characters);
            PlainSheetReader plain(builder);
            // A false answer throws away what the plain read has put into the sheet and its
            // counts.
            if (plain.read(std::string_view(bytes->constData(), std::size_t(bytes->size())))) {
                ++_plain_sheets;
                // The layout names links and rule looks by id and index; read_sheet_parts()
                // resolves them for this sheet.
                _link_ids = builder.layout().link_ids();
                _rule_styles = builder.layout().rule_styles();
                return;
            }
            // The streaming reader starts again from nothing, with the same budgets.
            _package.restore_budget(budget_before);
            _text_characters = text_before;
            _cells = cells_before;
            // Rebuilt with only its name and the workbook styles, as run() set them, so the
            // streaming read sees nothing the plain read added.
            SheetData empty;
            empty.name = sheet->name;
            empty.styles = _tables.styles;
            *sheet = std::move(empty);
        }
    }
    SheetBuilder builder(sheet, _tables, &_cells, &_text_characters);
    // Inflates the part again from the package, within the restored budget.
    StreamingSheetReader::read(_package, part, builder);
    _link_ids = builder.layout().link_ids();
    _rule_styles = builder.layout().rule_styles();
}

void Reader::read_sheet_parts(const QString &part, SheetData *sheet)
{
    SheetLayout &layout = sheet->layout;
    const QString relationships_part = XlsxPackage::relationships_part_of(part);
    // Without a relationships part a sheet gets no notes or tables, and only links that point
    // inside the workbook survive.
    const bool has_relationships = _package.locate(relationships_part) >= 0;
    QHash<QString, XlsxPackage::Relationship> related;
    if (has_relationships)
        related = _package.relationships(relationships_part);
    // Links leaving the workbook are external relationships, which relationships() leaves out:
    // their targets come from the part's own text.
    QHash<QString, QString> external;
    // Parsed only when the sheet has links; every relationship goes into the map, but only the ids
    // the links name are looked up.
    if (!_link_ids.isEmpty() && has_relationships) {
        _package.parse_part(relationships_part, false, [&](QXmlStreamReader &xml) {
            while (XlsxPackage::next(xml, relationships_part))
                if (xml.isStartElement() && XlsxPackage::name_is(xml, "Relationship"))
                    external.insert(XlsxPackage::attribute(xml, "Id"),
                                    XlsxPackage::attribute(xml, "Target"));
        });
    }
    QVector<SheetLayout::Link> links;
    // Links and ids pair by index and the loop stops at the shorter list; a link whose id finds no
    // target and that has no location inside the workbook is dropped.
    for (int index = 0; index < layout.links.size() && index < _link_ids.size(); ++index) {
        SheetLayout::Link link = layout.links.at(index);
        const QString &id = _link_ids.at(index);
        if (!id.isEmpty())
            link.url = external.value(id);
        if (!link.url.isEmpty() || !link.location.isEmpty())
            links.append(link);
    }
    layout.links = links;
    // A rule whose look index is out of range keeps the look it was read with.
    for (int index = 0; index < layout.conditional_rules.size() && index < _rule_styles.size();
         ++index) {
        const int look = _rule_styles.at(index);
        if (look < 0 || look >= _looks.size())
            continue;
        _looks.at(look).apply_to(&layout.conditional_rules[index]);
    }
    // Every comments relationship of the sheet adds its notes to the layout.
    for (const XlsxPackage::Relationship &relationship : related)
        if (relationship.type.endsWith(QLatin1String("/comments")))
            LayoutPartsReader::read_notes(_package, relationship.target, &layout);
    // A table part that is broken, or named as an earlier table is, is left out alone.
    for (const XlsxPackage::Relationship &relationship : related) {
        // The table limit counts tables over the whole workbook, since _table_names is kept across
        // sheets.
        if (!relationship.type.endsWith(QLatin1String("/table"))
            || _table_names.size() >= XlsxLimits::max_tables)
            continue;
        std::optional<TableDefinition> table = TablePartReader::read(_package, relationship.target);
        // A broken table part (no table returned) or a name already used, ignoring case, skips
        // only that one table.
        if (!table || _table_names.contains(table->name.toLower()))
            continue;
        _table_names.insert(table->name.toLower());
        layout.tables.append(std::move(*table));
    }
    // Cleared so that the next sheet never sees this sheet's ids or rule styles.
    _link_ids.clear();
    _rule_styles.clear();
}

WorkbookData read_package(XlsxPackage package,
                          XlsxReader::Timings *timings,
                          XlsxReader::SheetReading reading,
                          const XlsxReader::Progress &progress,
                          const QElapsedTimer &clock)
{
    // Set before any part is read, so every read of this workbook reports to it.
    if (progress)
        package.set_progress(progress);
    Reader reader(package, reading);
    WorkbookData workbook = reader.run();
    // Recorded on every read, whether or not the caller asked for Timings.
    Tracing::record("open.inflate", package.inflate_ns());
    Tracing::record("open.read", clock.nsecsElapsed());
    if (timings) {
        timings->inflate_ns = package.inflate_ns();
        timings->plain_sheets = reader.plain_sheets();
        timings->short_shared_strings = reader.short_shared_strings();
        // Includes opening the package, since the caller started the clock before it.
        timings->total_ns = clock.nsecsElapsed();
    }
    return workbook;
}
} // namespace

WorkbookData XlsxReader::read(const QString &path,
                              Timings *timings,
                              SheetReading reading,
                              const Progress &progress)
{
    // Started before open_file(), so the archive's opening counts in open.read and total_ns.
    QElapsedTimer clock;
    clock.start();
    return read_package(XlsxPackage::open_file(path), timings, reading, progress, clock);
}

WorkbookData XlsxReader::read_bytes(const QByteArray &bytes,
                                    Timings *timings,
                                    SheetReading reading,
                                    const Progress &progress)
{
    QElapsedTimer clock;
    clock.start();
    return read_package(XlsxPackage::open_bytes(bytes), timings, reading, progress, clock);
}
