#include "search/AddressText.h"

#include <QRegularExpression>

bool IsSearchText(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    // A full address stays one even with blanks in it, as the address box
    // itself shows them (http://host/a b).
    static const QRegularExpression fullAddress(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (fullAddress.match(text).hasMatch())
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
