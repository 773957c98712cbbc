#include "support/EngineTestFixture.h"

#include "browser/BrowserProfile.h"
#include "config/Config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineProfile>

CEngineTestFixture::CEngineTestFixture()
{
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString folder = m_homes.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    m_profile = CreateBrowserProfile();
}

CEngineTestFixture::~CEngineTestFixture() = default;

QString CEngineTestFixture::SettingsFolder() const
{
    return QFileInfo(ConfigPath()).absolutePath();
}

QString CEngineTestFixture::ConfigFile() const
{
    return ConfigPath();
}

void CEngineTestFixture::WriteConfigText(const QByteArray &text) const
{
    QDir().mkpath(SettingsFolder());
    QFile file(ConfigFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}
