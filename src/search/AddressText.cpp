#include "search/AddressText.h"

bool IsSearchText(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    for (const QChar c : { QLatin1Char('.'), QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('\\') }) {
        if (text.contains(c))
            return false;
    }
    return text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}
