#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons, the file and colour dialogs) in Russian, from the translations
// the system installs beside Qt.
class RussianTranslations
{
public:
    // False when the system lacks them; Qt's texts then stay English.
    static bool install(QCoreApplication *application);
};
