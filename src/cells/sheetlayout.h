#pragma once

#include "cells/tabledefinition.h"

#include <QString>
#include <QStringList>
#include <QVector>

// How a sheet is laid out and what it keeps beside its cells, in the units the workbook format
// uses: column widths in characters of the default font's widest digit, row heights in points.
// The file's own numbers are kept, so that a column nobody touched is written back exactly as it
// was read; the view shows them in pixels through the conversions below.
struct SheetLayout
{
    // A cell range, inclusive, from 0.
    struct Range
    {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;

        bool contains(int row, int col) const
        {
            return row >= top && row <= bottom && col >= left && col <= right;
        }
        bool overlaps(const Range &other) const
        {
            return top <= other.bottom && other.top <= bottom && left <= other.right
                   && other.left <= right;
        }
        bool operator==(const Range &other) const
        {
            return top == other.top && left == other.left && bottom == other.bottom
                   && right == other.right;
        }
    };

    // Columns first to last sharing one width (negative: the default width).
    struct Columns
    {
        int first = 0;
        int last = 0;
        double width = -1;
        bool hidden = false;
    };
    // A row of its own height (negative: the default height).
    struct Row
    {
        int row = 0;
        double height = -1;
        bool hidden = false;
    };
    // A note of a cell.
    struct Note
    {
        int row = 0;
        int col = 0;
        QString author;
        QString text;
    };
    // A link of a cell: a target outside the workbook (`url`) or a place in it (`location`).
    struct Link
    {
        int row = 0;
        int col = 0;
        QString url;
        QString location;
        QString tooltip;
    };
    // A rule on what cells may take, as the file describes it.
    struct Validation
    {
        QString type;
        QString operator_name;
        QString ranges;
        QString formula1;
        QString formula2;
        bool allow_blank = false;
        bool hide_drop_down = false;
        bool show_input = false;
        bool show_error = false;
        QString error_style;
        QString prompt_title;
        QString prompt;
        QString error_title;
        QString error;
    };
    // A conditional format's rule, its look kept as the file's differential style.
    struct ConditionalRule
    {
        QString ranges;
        QString type;
        QString operator_name;
        QString formula;
        QString formula2;
        int priority = 1;
        bool stop = false;
        // The style the rule shows: fill and font colours as RRGGBB texts, bold and italic.
        QString fill_color;
        QString font_color;
        bool bold = false;
        bool italic = false;
        // The rest of the differential style: an underline ("single", "double", ...), a line
        // through, each edge's line style and RRGGBB colour, and a number format code.
        QString underline;
        bool strike = false;
        struct Edge
        {
            QString style;
            QString color;
            bool operator==(const Edge &other) const
            {
                return style == other.style && color == other.color;
            }
        };
        Edge left_edge;
        Edge right_edge;
        Edge top_edge;
        Edge bottom_edge;
        QString number_format;

        // What the kinds of rule other than cellIs and expression say besides their formulas.
        QString text;        // containsText, notContainsText, beginsWith, endsWith
        QString time_period; // timePeriod: today, last7Days, ...
        int rank = 0;        // top10
        bool percent = false;
        bool bottom = false;
        bool above_average = true; // aboveAverage
        bool equal_average = false;
        int std_dev = 0;

        // A point of a colour scale, data bar or icon set: its kind (min, max, num, percent,
        // percentile, formula) and value as the file writes them; gte is false where an icon
        // starts above the value rather than at it.
        struct Threshold
        {
            QString type;
            QString value;
            bool gte = true;
        };
        QVector<Threshold> thresholds;
        // The colours of a colour scale's points, or the bar of a data bar, as ARGB texts.
        QStringList colors;
        // dataBar: the shortest and longest bar in per cent of the cell's width; negative where
        // the file gives none (10 and 90).
        int min_length = -1;
        int max_length = -1;
        bool show_value = true; // dataBar, iconSet
        QString icon_set;       // iconSet, such as "3TrafficLights1"
        bool reverse = false;
        bool icon_percent = true;
    };
    enum class Visibility { visible, hidden, very_hidden };

    // sheetFormatPr's defaultColWidth (with the cell's margins, as column widths) and
    // baseColWidth (characters without them); negative where the file names none.
    double default_column_width = -1;
    double base_column_width = -1;
    double default_row_height = -1;
    QVector<Columns> columns;
    QVector<Row> rows;
    QVector<Range> merges;
    // Rows above and columns left of the split that stay in view, and the first scrolled cell.
    int frozen_rows = 0;
    int frozen_columns = 0;
    int scrolled_top = 0;
    int scrolled_left = 0;
    Visibility visibility = Visibility::visible;
    // RRGGBB, or empty for none.
    QString tab_color;
    bool selected = false;
    QVector<Note> notes;
    QVector<Link> links;
    QVector<Validation> validations;
    QVector<ConditionalRule> conditional_rules;
    // The autofilter's range, or none.
    bool has_autofilter = false;
    Range autofilter;
    // The sheet's tables, in the file's order.
    QVector<TableDefinition> tables;

    // The format's bounds on a column width (characters) and a row height (points).
    static constexpr double max_column_width = 255;
    static constexpr double max_row_height = 409;
    // The widest digit of the format's default font (Calibri 11) at 96 dpi, in pixels.
    static constexpr int default_digit_width = 7;
    // The width of a column of no width of its own when the file names no default.
    static constexpr double standard_column_width = 8.43;
    static constexpr double standard_row_height = 15;

    // A width as files hold it (characters, with the cell's margins) in pixels, and back.
    static int width_pixels(double width, int digit_width = default_digit_width);
    static double file_width(int pixels, int digit_width = default_digit_width);
    // The default column width of a file (characters without margins, as sheetFormatPr's
    // defaultColWidth and baseColWidth hold it) in pixels.
    static int default_width_pixels(double characters, int digit_width = default_digit_width);
    static int height_pixels(double points);
    static double file_height(int pixels);
};
