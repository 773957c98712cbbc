// Time per call of the two operations on every search and every settings
// read: encoding a long mixed query, and reading one key of a large file.
#include "config/Config.h"
#include "search/Search.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString MixedQuery(int length)
{
    static const QString pieces[] = { QStringLiteral("北京"), QStringLiteral(" weather "), QStringLiteral("天气预报"),
        QStringLiteral("a+b=c&d"), QStringLiteral("伦布拉"), QStringLiteral("100% ~") };
    QString query;
    for (int i = 0; query.size() < length; ++i)
        query += pieces[i % std::size(pieces)];
    return query.left(length);
}

void EncodeQueryMixed(benchmark::State &state)
{
    const QString query = MixedQuery(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeQuery(query));
}
BENCHMARK(EncodeQueryMixed);

void ReadConfigValueLargeFile(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QDir().mkpath(QFileInfo(ConfigPath()).absolutePath());
    QFile file(ConfigPath());
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    file.write("; a large hand-made file\n[Other]\n");
    for (int i = 0; i < 197; ++i)
        file.write(QByteArray("Key") + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n");
    file.write("[Settings]\nSetupWizard=true\nHomePage=default\nSearchEngine=https://www.bing.com/search?q=\n");
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadConfigValue(kSettingsSection, QStringLiteral("SearchEngine")));
}
BENCHMARK(ReadConfigValueLargeFile);

} // namespace

BENCHMARK_MAIN();
