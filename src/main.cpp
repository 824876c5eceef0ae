#include "app/advancedgridoraapp.h"
#include "app/russiantranslations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RussianTranslations::install(&app);
    AdvancedGridoraApp window;
    window.show();
    return app.exec();
}
