#include "app/CommandLine.h"

namespace {

const QChar kDash = QLatin1Char('-');
const QChar kBlank = QLatin1Char(' ');

void ApplyOption(const QString &field, CommandLineOptions &options)
{
    const qsizetype blank = field.indexOf(kBlank);
    const QString name = blank < 0 ? field : field.left(blank);
    const QString value = blank < 0 ? QString() : field.mid(blank + 1);

    if (name == QLatin1String("url"))
        options.addressOption = value;
    else if (name == QLatin1String("NewWindowFromTemp"))
        ++options.newWindowFromTempCount;
    else if (name == QLatin1String("-help"))
        options.showHelp = true;
    else if (name == QLatin1String("-version"))
        options.showVersion = true;
}

bool StartsOption(const QString &text, qsizetype i)
{
    return text.at(i) == kDash && (i == 0 || text.at(i - 1) == kBlank);
}

} // namespace

QString ArgumentText(const QStringList &argumentsWithoutProgram)
{
    return argumentsWithoutProgram.join(kBlank);
}

CommandLineOptions ParseCommandLine(const QString &argumentText)
{
    CommandLineOptions options;
    qsizetype fieldStart = -1;
    for (qsizetype i = 0; i <= argumentText.size(); ++i) {
        const bool atEnd = i == argumentText.size();
        if (!atEnd && !StartsOption(argumentText, i))
            continue;
        if (fieldStart >= 0)
            ApplyOption(argumentText.mid(fieldStart, i - fieldStart), options);
        fieldStart = i + 1;
    }
    return options;
}

QString CommandLineHelpText()
{
    return QStringLiteral("用法：lumbra [-url 地址] [-NewWindowFromTemp]\n"
                          "\n"
                          "  -url 地址            以该地址作为第一个页面打开\n"
                          "  -NewWindowFromTemp   打开另一个伦布拉窗口交给本窗口的地址\n"
                          "  --help               显示本帮助并退出\n"
                          "  --version            显示版本并退出\n");
}
