#include "editing/sectionlook.h"

#include <QHeaderView>
#include <QSignalBlocker>

QVector<SectionLook> SectionLook::read(QHeaderView *header, const QVector<int> &sections)
{
    QVector<SectionLook> looks;
    looks.reserve(sections.size());
    const QSignalBlocker blocker(header);
    for (const int section : sections) {
        SectionLook look;
        look.hidden = header->isSectionHidden(section);
        // A hidden section reports no size; it keeps the one it had, shown for a moment.
        if (look.hidden)
            header->setSectionHidden(section, false);
        look.size = header->sectionSize(section);
        if (look.hidden)
            header->setSectionHidden(section, true);
        looks.append(look);
    }
    return looks;
}

void SectionLook::show(QHeaderView *header,
                       const QVector<int> &sections,
                       const QVector<SectionLook> &looks)
{
    for (int i = 0; i < sections.size() && i < looks.size(); ++i) {
        if (sections[i] >= header->count())
            continue;
        header->resizeSection(sections[i], looks[i].size);
        header->setSectionHidden(sections[i], looks[i].hidden);
    }
}
