// Qt's own texts (standard buttons, file dialogs) in Japanese, so that the whole program speaks one language.
#pragma once

// Installs Qt's Japanese translation (qtbase_ja.qm from Qt's translations folder) into the running
// application, whatever the locale. Call once, after the application object is made. False when the
// translation is not installed: Qt's texts then stay in English.
bool LoadQtTranslations();
