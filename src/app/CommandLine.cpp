#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

bool IsOptionLike(const QString &argument)
{
    return argument.trimmed().startsWith(kDash);
}

// The single argument as the value of `-url`. Local paths are found the way
// the page's own address resolution finds them, only against the folder the
// user started us in.
QString AddressFromArgument(const QString &argument, const QString &workingDirectory)
{
    const QString trimmed = argument.trimmed();
    QString localFile;
    if (QDir::isAbsolutePath(trimmed)) {
        localFile = QDir::cleanPath(trimmed);
    } else if (QUrl(trimmed, QUrl::TolerantMode).isRelative()) {
        const QFileInfo relative(QDir(workingDirectory), trimmed);
        if (relative.exists())
            localFile = relative.absoluteFilePath();
    }
    if (!localFile.isEmpty())
        return QString::fromLatin1(QUrl::fromLocalFile(localFile).toEncoded());
    QString address = trimmed;
    return address.replace(kBlank, QLatin1String("%20"));
}

} // namespace

QString ArgumentText(const QStringList &argumentsWithoutProgram, const QString &workingDirectory)
{
    if (argumentsWithoutProgram.size() == 1) {
        const QString &argument = argumentsWithoutProgram.constFirst();
        if (!argument.trimmed().isEmpty() && !IsOptionLike(argument))
            return QStringLiteral("-url ") + AddressFromArgument(argument, workingDirectory);
    }
    return argumentsWithoutProgram.join(kBlank);
}

QString ArgumentText(const QStringList &argumentsWithoutProgram)
{
    return ArgumentText(argumentsWithoutProgram, QDir::currentPath());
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
                          "      lumbra 地址\n"
                          "\n"
                          "  -url 地址            以该地址作为第一个页面打开\n"
                          "  地址                 只有这一个参数且不以“-”开头时，同 -url 地址；\n"
                          "                       本地文件的路径或 file: 地址打开该文件\n"
                          "  -NewWindowFromTemp   打开另一个伦布拉窗口交给本窗口的地址\n"
                          "  --help               显示本帮助并退出\n"
                          "  --version            显示版本并退出\n");
}
