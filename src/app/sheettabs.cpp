/*
 * Shows the sheets' tabs as a read workbook describes them and reads their state back for a save.
 * show_read_tabs sets each tab's colour marker and visibility, then picks the current tab;
 * layout_to_save lays the tab's present visibility and selection over the collected layout.
 * hidden_sheets, ask_to_show and show_sheet bring a hidden sheet back, finding it by its tab text.
 */
#include "app/sheettabs.h"

#include "app/sheetlayoutview.h"
#include "app/sheetwidget.h"
#include "files/workbookdata.h"

#include <QColor>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

void SheetTabs::show_tab_color(QTabWidget *tabs, int index, const QString &rgb)
{
    if (rgb.isEmpty()) {
        tabs->setTabIcon(index, QIcon());
        return;
    }
    // A gray-outlined 12×12 square filled with the colour; the text is taken as hex digits after a
    // '#'.
    QPixmap marker(12, 12);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setPen(QColor(Qt::darkGray));
    painter.setBrush(QColor(QLatin1Char('#') + rgb));
    painter.drawRect(0, 0, 11, 11);
    painter.end();
    tabs->setTabIcon(index, QIcon(marker));
}

void SheetTabs::show_read_tabs(QTabWidget *tabs, const WorkbookData &workbook)
{
    // Only indices that both the workbook and the tab widget have are set.
    for (int index = 0; index < workbook.sheets.size() && index < tabs->count(); ++index) {
        const SheetLayout &layout = workbook.sheets.at(index).layout;
        show_tab_color(tabs, index, layout.tab_color);
        tabs->setTabVisible(index, layout.visibility == SheetLayout::Visibility::visible);
    }
    // An active index outside the tabs leaves the current tab as it is.
    if (workbook.active_sheet < 0 || workbook.active_sheet >= tabs->count())
        return;
    // A file may name a hidden sheet as the active one; the nearest shown sheet opens instead,
    // the next one first.
    const int count = tabs->count();
    // Example: active sheet 3 hidden, 4 hidden, 2 shown: distance 1 tries 4, then 2, and opens 2.
    for (int distance = 0; distance < count; ++distance) {
        for (const int index :
             {workbook.active_sheet + distance, workbook.active_sheet - distance}) {
            if (index >= 0 && index < count && tabs->isTabVisible(index)) {
                tabs->setCurrentIndex(index);
                return;
            }
        }
    }
}

SheetLayout SheetTabs::layout_to_save(QTabWidget *tabs, int index)
{
    auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index));
    if (!sheet)
        return SheetLayout();
    SheetLayout layout = SheetLayoutView::collect(sheet);
    // A shown tab always saves as visible; a hidden tab keeps any non-visible state its layout
    // already had, else becomes hidden.
    if (tabs->isTabVisible(index))
        layout.visibility = SheetLayout::Visibility::visible;
    else if (layout.visibility == SheetLayout::Visibility::visible)
        layout.visibility = SheetLayout::Visibility::hidden;
    layout.selected = index == tabs->currentIndex();
    return layout;
}

QStringList SheetTabs::hidden_sheets(QTabWidget *tabs)
{
    QStringList names;
    for (int index = 0; index < tabs->count(); ++index)
        if (!tabs->isTabVisible(index))
            names.append(tabs->tabText(index));
    return names;
}

void SheetTabs::show_sheet(QTabWidget *tabs, const QString &name)
{
    for (int index = 0; index < tabs->count(); ++index) {
        // Only the first hidden tab with this name is shown; a name matching only shown tabs does
        // nothing.
        if (tabs->tabText(index) != name || tabs->isTabVisible(index))
            continue;
        tabs->setTabVisible(index, true);
        // Keeps the stored layout's visibility in step with the tab.
        if (auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index)))
            sheet->layout.visibility = SheetLayout::Visibility::visible;
        tabs->setCurrentIndex(index);
        return;
    }
}

void SheetTabs::ask_to_show(QTabWidget *tabs, QWidget *parent)
{
    const QStringList names = hidden_sheets(tabs);
    if (names.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Показать лист"),
                                 QStringLiteral("В книге нет скрытых листов."));
        return;
    }
    bool chosen = false;
    const QString name
        = QInputDialog::getItem(parent, QStringLiteral("Показать лист"),
                                QStringLiteral("Скрытые листы:"), names, 0, false, &chosen);
    // A cancelled dialog leaves chosen false and shows nothing.
    if (chosen)
        show_sheet(tabs, name);
}
