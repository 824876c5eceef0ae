#pragma once

#include "app/selectivepaste.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;

// The choice of a selective paste: what to paste, whether to turn rows into columns and whether
// empty copied cells leave theirs alone.
class SelectivePasteDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectivePasteDialog(QWidget *parent);

    SelectivePaste::Options options() const;

private:
    QButtonGroup *_what = nullptr;
    QCheckBox *_transpose = nullptr;
    QCheckBox *_skip_empty = nullptr;
};
