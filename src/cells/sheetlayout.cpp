#include "cells/sheetlayout.h"

#include <algorithm>
#include <cmath>

int SheetLayout::width_pixels(double width, int digit_width)
{
    if (!(width > 0))
        return 0;
    width = std::min(width, max_column_width);
    // The format's own rule: the characters' share of pixels, the fraction rounded by the
    // 128/256 term, then cut to whole pixels.
    const double padded = (256.0 * width + std::trunc(128.0 / digit_width)) / 256.0;
    return int(std::trunc(padded * digit_width));
}

double SheetLayout::file_width(int pixels, int digit_width)
{
    if (pixels <= 0)
        return 0;
    // Whole 1/256 characters, the precision files keep.
    const double width = std::trunc(double(pixels) / digit_width * 256.0) / 256.0;
    return std::min(width, max_column_width);
}

int SheetLayout::default_width_pixels(double characters, int digit_width)
{
    // The margins of a cell: two pixels each side and one of grid line, rounded up to a
    // multiple of eight as the format rounds default widths.
    const int pixels = int(std::trunc(characters * digit_width + 5));
    return (pixels + 7) / 8 * 8;
}

int SheetLayout::height_pixels(double points)
{
    if (!(points > 0))
        return 0;
    return int(std::lround(std::min(points, max_row_height) * 96.0 / 72.0));
}

double SheetLayout::file_height(int pixels)
{
    if (pixels <= 0)
        return 0;
    return std::min(pixels * 0.75, max_row_height);
}
