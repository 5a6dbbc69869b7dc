/*
 * Settles which language the interface uses, scanning the preference list in order when the
 * setting leaves it open.
 */
#include "core/AppLanguage.h"

#include <QLocale>

QStringList systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

AppLanguage resolved(AppLanguage language, const QStringList &preferredLanguages)
{
    if (language != AppLanguage::system) {
        return language;
    }
    for (const QString &tag : preferredLanguages) {
        const QString lowered = tag.toLower();
        // Only the lowered prefix counts, so "zh-CN" and "ZH-Hant" both match.
        if (lowered.startsWith(QLatin1String("zh"))) {
            return AppLanguage::chinese;
        }
        if (lowered.startsWith(QLatin1String("en"))) {
            return AppLanguage::english;
        }
    }
    return AppLanguage::english;
}
