#include "search/Search.h"

#include "config/Config.h"

#include <array>

namespace {

void AppendPercentEncoded(QString &result, char32_t codePoint)
{
    static const char digits[] = "0123456789ABCDEF";
    unsigned char bytes[4];
    int count;
    if (codePoint < 0x80) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        count = 1;
    } else if (codePoint < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 2;
    } else if (codePoint < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        count = 4;
    }
    for (int i = 0; i < count; ++i) {
        result.append(QLatin1Char('%'));
        result.append(QLatin1Char(digits[bytes[i] >> 4]));
        result.append(QLatin1Char(digits[bytes[i] & 0x0F]));
    }
}

// The default set is asked about on every search, so it gets a table.
bool IsDefaultSafe(char16_t unit)
{
    static const auto table = [] {
        std::array<bool, 128> safe {};
        for (QChar c : QuerySafeCharacters)
            safe[c.unicode()] = true;
        return safe;
    }();
    return unit < 128 && table[unit];
}

} // namespace

QString EncodeQuery(const QString &text, const QString &safeCharacters)
{
    const bool defaultSet = safeCharacters.isEmpty();
    const auto isSafe
        = [&](QChar unit) { return defaultSet ? IsDefaultSafe(unit.unicode()) : safeCharacters.contains(unit); };
    QString result;
    result.reserve(text.size() * 3);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const QChar low = text.at(i + 1);
            // A pair is one character: safe only if the set holds that pair.
            if (!defaultSet && safeCharacters.contains(QStringView(text).mid(i, 2)))
                result.append(unit).append(low);
            else
                AppendPercentEncoded(result, QChar::surrogateToUcs4(unit, low));
            ++i;
        } else if (isSafe(unit)) {
            result.append(unit);
        } else {
            AppendPercentEncoded(result, unit.isSurrogate() ? char32_t(0xFFFD) : char32_t(unit.unicode()));
        }
    }
    return result;
}

QString SearchAddress(const QString &searchEngineSetting, const QString &query)
{
    const QString &prefix = searchEngineSetting == kDefaultConfigValue ? BaiduSearchPrefix : searchEngineSetting;
    return prefix + EncodeQuery(query);
}
