/*
 * Records and restores how header sections look: of reads one section, read does so for a list in
 * order, and show applies a saved list back to the same sections, so that deleted rows and columns
 * come back as they were.
 */
#include "editing/sectionlook.h"

#include <QHeaderView>
#include <QSignalBlocker>

SectionLook SectionLook::of(QHeaderView *header, int section)
{
    SectionLook look;
    look.hidden = header->isSectionHidden(section);
    if (!look.hidden) {
        look.size = header->sectionSize(section);
        return look;
    }
    // A hidden section reports no size; it keeps the one it had, shown for a moment.
    const QSignalBlocker blocker(header);
    // Signals stay blocked, so the header's listeners never see this brief unhiding.
    header->setSectionHidden(section, false);
    look.size = header->sectionSize(section);
    header->setSectionHidden(section, true);
    return look;
}

QVector<SectionLook> SectionLook::read(QHeaderView *header, const QVector<int> &sections)
{
    QVector<SectionLook> looks;
    looks.reserve(sections.size());
    for (const int section : sections)
        looks.append(of(header, section));
    return looks;
}

void SectionLook::show(QHeaderView *header,
                       const QVector<int> &sections,
                       const QVector<SectionLook> &looks)
{
    // Pairs stop at the shorter list; a section past the header's current count is passed over,
    // for example section 12 on a header of 10.
    for (int i = 0; i < sections.size() && i < looks.size(); ++i) {
        if (sections[i] >= header->count())
            continue;
        header->resizeSection(sections[i], looks[i].size);
        header->setSectionHidden(sections[i], looks[i].hidden);
    }
}
