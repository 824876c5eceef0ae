#include "formula/cellsource.h"

#include "formula/serialdate.h"

double CellSource::now_default()
{
    return SerialDate::now();
}
