// Search addresses: the built-in engines' prefixes and the UTF-8
// percent-encoding of a query appended to them.
#pragma once

#include <QString>

inline const QString BaiduSearchPrefix = QStringLiteral("https://www.baidu.com/s?ie=UTF-8&wd=");
inline const QString BingSearchPrefix = QStringLiteral("https://www.bing.com/search?q=");
inline const QString GoogleSearchPrefix = QStringLiteral("https://www.google.com/search?q=");
inline const QString SogouSearchPrefix = QStringLiteral("https://www.sogou.com/web?query=");

// Copied unchanged by EncodeQuery; so that an address typed into the search
// box passes through, and & and = reach the engine as separators.
inline const QString QuerySafeCharacters
    = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:/.?_-=&");

// Every character not in safeCharacters (QuerySafeCharacters when empty) as
// its UTF-8 bytes, each "%XX" with uppercase digits; a lone surrogate as
// U+FFFD.
QString EncodeQuery(const QString &text, const QString &safeCharacters = QString());

// The address of a search for `query`, given the stored SearchEngine value:
// "default" means Baidu, anything else is the prefix exactly as stored.
QString SearchAddress(const QString &searchEngineSetting, const QString &query);
