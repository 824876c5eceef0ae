/*
 * Loads Qt's Russian qtbase catalogue from Qt's translations directory and installs it on the
 * application.
 */
#include "app/russiantranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool RussianTranslations::install(QCoreApplication *application)
{
    // The unique_ptr frees the translator if loading fails; on success the application becomes its
    // parent.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        return false;
    // The application keeps it for as long as it runs.
    translator->setParent(application);
    return application->installTranslator(translator.release());
}
