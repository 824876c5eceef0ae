/*
 * Shows and edits a sheet's notes and opens its links. A transparent widget over the viewport
 * paints a red triangle at the top-right corner of each cell with a note. An event filter on the
 * sheet and on its viewport shows notes as tooltips and opens links on a Ctrl+left click. The
 * marker layer follows the viewport's geometry when the sheet resizes, shows or lays out again,
 * and repaints on scrolling and section resizes. A link either jumps to a sheet and cell in the
 * workbook or goes to the desktop, and only when its scheme is http, https or mailto.
 */
#include "app/sheetextras.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "editing/notecommand.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolTip>
#include <QUndoStack>

namespace {
// A transparent layer over the grid that paints the corners of cells with notes.
class NoteMarks : public QWidget
{
public:
    explicit NoteMarks(SheetWidget *sheet)
        : QWidget(sheet)
        , _sheet(sheet)
    {
        // Mouse events pass through to the grid below, so clicks, selection and the viewport's
        // tooltip handling still work.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_sheet->layout.notes.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(Qt::red));
        for (const SheetLayout::Note &note : _sheet->layout.notes) {
            // Notes lying past the sheet's current size have no cell to mark.
            if (note.row >= _sheet->rowCount() || note.col >= _sheet->columnCount())
                continue;
            const QRect cell = _sheet->visualRect(_sheet->model()->index(note.row, note.col));
            // Cells scrolled out of view give an invalid rect, or one outside the layer, and are
            // skipped.
            if (!cell.isValid() || !rect().intersects(cell))
                continue;
            const QPoint corner = cell.topRight();
            QPolygon triangle;
            // The triangle runs from 6 px left of the corner to 1 px right of it, then 7 px down,
            // filling the cell's top-right corner.
            triangle << corner + QPoint(-6, 0) << corner + QPoint(1, 0) << corner + QPoint(1, 7);
            painter.drawPolygon(triangle);
        }
    }

private:
    SheetWidget *_sheet;
};
} // namespace

SheetExtras::SheetExtras(SheetWidget *sheet)
    : QObject(sheet)
    , _sheet(sheet)
{
    setObjectName(QStringLiteral("sheetExtras"));
    // The sheet owns the layer; the QPointer becomes null if the layer is destroyed, which the
    // checks on _marks rely on.
    _marks = new NoteMarks(sheet);
    // Events on the sheet keep the layer placed; events on the viewport carry tooltips and mouse
    // presses.
    sheet->installEventFilter(this);
    sheet->viewport()->installEventFilter(this);
    const auto repaint = [this] {
        if (_marks)
            _marks->update();
    };
    connect(sheet->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(sheet->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(sheet->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(sheet->verticalHeader(), &QHeaderView::sectionResized, this, repaint);
    _place_marks();
}

void SheetExtras::_place_marks()
{
    if (!_marks)
        return;
    // The layer is a child of the sheet, so the viewport's geometry in the sheet's coordinates
    // lays it exactly over the cells; raise keeps it above the viewport.
    _marks->setGeometry(_sheet->viewport()->geometry());
    _marks->raise();
    _marks->update();
}

bool SheetExtras::may_open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so "HTTPS" passes too; an invalid URL or any other scheme is
    // refused.
    return url.isValid()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
               || scheme == QLatin1String("mailto"));
}

bool SheetExtras::open_link(int row, int col)
{
    // The first link stored for the cell decides; a cell without a link gives false.
    for (const SheetLayout::Link &link : _sheet->layout.links) {
        if (link.row != row || link.col != col)
            continue;
        if (link.url.isEmpty()) {
            // A place in the workbook: its sheet and cell.
            QString target = link.location;
            QString sheet_name;
            // Splitting at the last '!' keeps a quoted sheet name whole: "'Q''s'!B3" gives the
            // sheet Q's and the cell B3.
            const int bang = target.lastIndexOf(QLatin1Char('!'));
            if (bang >= 0) {
                sheet_name = target.left(bang);
                if (sheet_name.startsWith(QLatin1Char('\''))
                    && sheet_name.endsWith(QLatin1Char('\'')))
                    sheet_name = sheet_name.mid(1, sheet_name.size() - 2)
                                     .replace(QStringLiteral("''"), QStringLiteral("'"));
                target = target.mid(bang + 1);
            }
            QTabWidget *tabs = _sheet->parent_window->tab_widget;
            SheetWidget *destination = _sheet;
            // A matching visible tab becomes current; if several match, the last one wins. With no
            // sheet name, or no match, the cell is looked up on this sheet.
            for (int index = 0; index < tabs->count() && !sheet_name.isEmpty(); ++index) {
                if (tabs->tabText(index) == sheet_name && tabs->isTabVisible(index)) {
                    destination = qobject_cast<SheetWidget *>(tabs->widget(index));
                    tabs->setCurrentIndex(index);
                }
            }
            // Dollar signs are dropped and only the first cell of a range counts, so "$A$1:$C$4"
            // moves to A1.
            const QStringList cells = target.remove(QLatin1Char('$')).split(QLatin1Char(':'));
            try {
                // cell_to_coords gives the column first; an exception from it makes the link count
                // as not followed.
                const auto [cell_col, cell_row] = AdvancedGridoraApp::cell_to_coords(cells.first());
                // A cell past the destination's current size moves nothing, yet the link still
                // counts as followed.
                if (destination && cell_row < destination->rowCount()
                    && cell_col < destination->columnCount())
                    destination->setCurrentCell(cell_row, cell_col);
            } catch (const std::exception &) {
                return false;
            }
            return true;
        }
        const QUrl url(link.url);
        if (!may_open(url)) {
            // The refusal is kept in last_refusal and shown in the status bar for 8000 ms.
            last_refusal = QStringLiteral("Ссылка «%1» не открыта: открываются только адреса "
                                          "http, https и mailto.")
                               .arg(link.url);
            if (_sheet->parent_window->status_bar)
                _sheet->parent_window->status_bar->showMessage(last_refusal, 8000);
            return false;
        }
        return QDesktopServices::openUrl(url);
    }
    return false;
}

void SheetExtras::edit_note()
{
    const int row = _sheet->currentRow();
    const int col = _sheet->currentColumn();
    if (row < 0 || col < 0)
        return;
    // The current note is the dialog's starting text; a cancel or an unchanged text pushes
    // nothing, so no empty undo step appears.
    const QString before = NoteCommand::note_of(_sheet, row, col);
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(
        _sheet->parent_window, QStringLiteral("Примечание"),
        QStringLiteral("Примечание к ячейке %1 (пустое удаляет его):")
            .arg(AdvancedGridoraApp::coords_to_cell(row, col)),
        before, &ok);
    if (!ok || text == before)
        return;
    _sheet->parent_window->undo_stack->push(new NoteCommand(_sheet, row, col, text));
}

bool SheetExtras::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _sheet) {
        // These events can change the viewport's geometry, so the layer is placed again; the event
        // itself still goes on.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show
            || event->type() == QEvent::LayoutRequest)
            _place_marks();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = _sheet->indexAt(help->pos());
        const QString note = index.isValid()
                                 ? NoteCommand::note_of(_sheet, index.row(), index.column())
                                 : QString();
        // Only a cell with a note takes over the tooltip; otherwise the event goes on to default
        // handling.
        if (!note.isEmpty()) {
            QToolTip::showText(help->globalPos(), note, _sheet->viewport());
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A Ctrl+left press on a cell with a link is consumed even when opening fails, so the
        // press does not also reach the grid.
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            const QModelIndex index = _sheet->indexAt(mouse->pos());
            for (const SheetLayout::Link &link : _sheet->layout.links) {
                if (index.isValid() && link.row == index.row() && link.col == index.column()) {
                    open_link(index.row(), index.column());
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
