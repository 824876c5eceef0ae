#include "app/advancedgridoraapp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AdvancedGridoraApp window;
    window.show();
    return app.exec();
}
