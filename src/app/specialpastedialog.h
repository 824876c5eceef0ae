#pragma once

#include "app/specialpaste.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;

// The choice of a special paste: what to paste, whether to turn rows into columns and whether
// empty copied cells leave theirs alone.
class SpecialPasteDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SpecialPasteDialog(QWidget *parent);

    SpecialPaste::Options options() const;

private:
    QButtonGroup *_what = nullptr;
    QCheckBox *_transpose = nullptr;
    QCheckBox *_skip_empty = nullptr;
};
