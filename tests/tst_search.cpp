// Search addresses and the encoding of a query, checked against the table of
// known answers and against an independent encoder on random text.
#include "search/AddressText.h"
#include "search/Search.h"

#include <QRandomGenerator>
#include <QTest>

// Each check is driven by data: a _data slot fills the rows and the slot of the same name runs
// once per row; the comparison with the independent encoder draws its own inputs instead.
class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void encodeQuery_data();
    void encodeQuery();
    void encodeQueryWithOwnSafeCharacters_data();
    void encodeQueryWithOwnSafeCharacters();
    void encodeQueryMatchesIndependentEncoder();
    void searchAddress_data();
    void searchAddress();
    void typedTextIsSearchOrAddress_data();
    void typedTextIsSearchOrAddress();
};

// Rows cover UTF-8 of one to four bytes, the characters that pass as they are (letters, digits and
// : / . ? _ - = &), and broken surrogates. For example, é is U+00E9, whose two UTF-8 bytes C3 A9
// give %C3%A9.
void TestSearch::encodeQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("Chinese") << "中文"
                             << "%E4%B8%AD%E6%96%87";
    QTest::newRow("space") << "a b"
                           << "a%20b";
    QTest::newRow("plus") << "1+1"
                          << "1%2B1";
    QTest::newRow("percent") << "100%"
                             << "100%25";
    QTest::newRow("separators stay") << "x=1&y=2"
                                     << "x=1&y=2";
    QTest::newRow("two-byte") << "é"
                              << "%C3%A9";
    QTest::newRow("astral") << QString::fromUcs4(U"\U0001F600") << "%F0%9F%98%80";
    QTest::newRow("words with a blank") << "北京 天气"
                                        << "%E5%8C%97%E4%BA%AC%20%E5%A4%A9%E6%B0%94";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks at the ends are encoded") << " a "
                                                    << "%20a%20";
    QTest::newRow("address passes") << "https://a.example/x_y-z.html?q=1"
                                    << "https://a.example/x_y-z.html?q=1";
    QTest::newRow("tilde and hash") << "~#"
                                    << "%7E%23";
    QTest::newRow("control and DEL") << QStringLiteral("\t\x7f") << "%09%7F";
    QTest::newRow("NUL character") << QString(QChar(0)) << "%00";
    // A surrogate with no partner is encoded as U+FFFD, whose three bytes are EF BF BD; a low
    // before a high is two such lone halves, not a pair.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << "%EF%BF%BD";
    QTest::newRow("lone low surrogate then letter") << QString(QChar(0xDE00)) + QLatin1Char('a') << "%EF%BF%BDa";
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << "%EF%BF%BD%EF%BF%BD";
    QTest::newRow("last BMP character") << QString(QChar(0xFFFF)) << "%EF%BF%BF";
    QTest::newRow("highest code point") << QString::fromUcs4(U"\U0010FFFF") << "%F4%8F%BF%BF";
}

void TestSearch::encodeQuery()
{
    QFETCH(QString, query);
    // Passing a null safe string must give the same text as leaving the argument out.
    QTEST(EncodeQuery(query), "encoded");
    QTEST(EncodeQuery(query, QString()), "encoded");
}

// Given its own safe string, the encoder keeps only those characters, so even a letter is encoded:
// in "ab c" with "a" safe, b becomes %62, the blank %20 and c %63.
void TestSearch::encodeQueryWithOwnSafeCharacters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("safe");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("only a is safe") << "ab c"
                                    << "a"
                                    << "a%62%20%63";
    QTest::newRow("a Chinese safe character") << "中文"
                                              << "中"
                                              << "中%E6%96%87";
    // A safe character outside the BMP is kept whole, while the plain x after it becomes %78.
    QTest::newRow("a safe astral character") << QString::fromUcs4(U"\U0001F600x") << QString::fromUcs4(U"\U0001F600")
                                             << QString::fromUcs4(U"\U0001F600") + QStringLiteral("%78");
}

void TestSearch::encodeQueryWithOwnSafeCharacters()
{
    QFETCH(QString, query);
    QFETCH(QString, safe);
    QTEST(EncodeQuery(query, safe), "encoded");
}

namespace {

// Written from the rule, not from the encoder: one code point at a time,
// with the standard library's view of UTF-8.
QString OracleEncode(const QString &text)
{
    static const QByteArray safe = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:/.?_-=&";
    QString result;
    const QList<uint> codePoints = text.toUcs4(); // lone surrogates become U+FFFD
    for (uint codePoint : codePoints) {
        // The < 0x80 test matters because char() keeps only the low byte: without it U+0161 would
        // match 'a' and pass unencoded.
        if (codePoint < 0x80 && safe.contains(char(codePoint))) {
            result += QChar(codePoint);
            continue;
        }
        // The single code point becomes a string again and then one to four UTF-8 bytes; a lone
        // surrogate, already turned into U+FFFD, gives EF BF BD.
        const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1).toUtf8();
        // Each byte is written as two uppercase hex digits padded with zero, so a tab, 0x09, gives
        // %09 and not %9.
        for (unsigned char byte : bytes)
            result += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

// Makes 0 to 39 picks, each equally likely to be one of six kinds, so every sort of input the
// encoder must handle turns up often within the 5000 queries.
QString RandomQuery(QRandomGenerator &random)
{
    QString text;
    const int length = random.bounded(0, 40);
    for (int i = 0; i < length; ++i) {
        switch (random.bounded(6)) {
        case 0:
            // The upper bound of bounded() is excluded: this gives printable ASCII, 0x20 to 0x7E.
            text += QChar(random.bounded(0x20, 0x7F));
            break;
        case 1:
            text += QChar(random.bounded(0x4E00, 0x9FA6));
            break;
        case 2:
            // An astral pick adds two UTF-16 units, so the text can be longer in units than the
            // number of picks.
            text
                += QString::fromUcs4(std::array<char32_t, 1> { char32_t(random.bounded(0x10000, 0x110000)) }.data(), 1);
            break;
        case 3:
            // Two such picks in a row can form a valid pair, which both encoders must then read as
            // one astral character.
            text += QChar(random.bounded(0xD800, 0xE000)); // a lone surrogate, high or low
            break;
        case 4:
            // Code points from 0x80 to 0x7FF take exactly two bytes in UTF-8.
            text += QChar(random.bounded(0x80, 0x800));
            break;
        default:
            // Control characters, NUL included, all of which must be percent-encoded.
            text += QChar(random.bounded(0, 0x20));
            break;
        }
    }
    return text;
}

} // namespace

void TestSearch::encodeQueryMatchesIndependentEncoder()
{
    // A fixed seed draws the same queries on every run, so a failure repeats.
    QRandomGenerator random(20261217);
    for (int i = 0; i < 5000; ++i) {
        const QString query = RandomQuery(random);
        const QString expected = OracleEncode(query);
        if (EncodeQuery(query) != expected) {
            // On a mismatch the query is shown as hex UTF-16 units, since lone surrogates and
            // control characters do not print readably.
            QString units;
            for (QChar c : query)
                units += QString::number(c.unicode(), 16) + QLatin1Char(' ');
            QFAIL(qPrintable(
                QStringLiteral("query units: %1\nencoded: %2\nexpected: %3").arg(units, EncodeQuery(query), expected)));
        }
    }
}

// The setting is a prefix to which the encoded query is appended as it is, with no = added. Only
// the exact lowercase word default selects BaiduSearchPrefix; "Default" is itself taken as a
// prefix. An empty query gives the bare prefix, and an empty prefix gives the encoded query alone.
void TestSearch::searchAddress_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("address");
    QTest::newRow("default is Baidu") << "default"
                                      << "中文" << BaiduSearchPrefix + "%E4%B8%AD%E6%96%87";
    QTest::newRow("Baidu stored") << BaiduSearchPrefix << "中文" << BaiduSearchPrefix + "%E4%B8%AD%E6%96%87";
    QTest::newRow("Default in other case is a prefix") << "Default"
                                                       << "x"
                                                       << "Defaultx";
    QTest::newRow("Bing") << BingSearchPrefix << "a b"
                          << "https://www.bing.com/search?q=a%20b";
    QTest::newRow("Google") << GoogleSearchPrefix << "1+1"
                            << "https://www.google.com/search?q=1%2B1";
    QTest::newRow("Sogou") << SogouSearchPrefix << "x"
                           << "https://www.sogou.com/web?query=x";
    QTest::newRow("custom prefix without =") << "http://127.0.0.1:1/find"
                                             << "q"
                                             << "http://127.0.0.1:1/findq";
    QTest::newRow("empty prefix") << ""
                                  << "a b"
                                  << "a%20b";
    QTest::newRow("empty query") << "default"
                                 << "" << BaiduSearchPrefix;
}

void TestSearch::searchAddress()
{
    QFETCH(QString, setting);
    QFETCH(QString, query);
    QTEST(SearchAddress(setting, query), "address");
}

// The rows hold that plain words, even with blanks or a number like 1.5, are a search, while a
// dotted name, localhost in any case, a host with a port, an IP address, a path or text led by a
// scheme is an address; blank text is neither.
void TestSearch::typedTextIsSearchOrAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("search");
    const QList<QPair<const char *, bool>> cases = {
        { "天气", true },
        { "weather", true },
        { "北京 天气", true },
        { "what is 1.5", true },
        { "  two words  ", true },
        { "example.com", false },
        { "  example.com  ", false },
        { "例子.测试", false },
        { "https://example.com/a b", false },
        { "words about http://x", true },
        { "http://example.com/a%20b", false },
        { "localhost", false },
        { "LOCALHOST", false },
        { "localhost:8080", false },
        { "127.0.0.1", false },
        { "[::1]:80", false },
        { "intranet:8080", false },
        { "/home/user/page.html", false },
        { "about:blank", false },
        { "", false },
        { "   ", false },
    };
    // Each row is named by the typed text itself, so a failing case names its own input.
    for (const auto &[typed, search] : cases)
        QTest::newRow(typed) << QString::fromUtf8(typed) << search;
}

void TestSearch::typedTextIsSearchOrAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, search);
    QCOMPARE(IsSearchText(typed), search);
}

// Starts a QCoreApplication, which is all these text-only checks need.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
