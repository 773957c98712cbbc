// Everything an in-process test of a window with a page needs: private
// settings, data and cache folders, and the program's engine profile, torn
// down in the order the engine requires.
#pragma once

#include <QTemporaryDir>

#include <memory>

class QWebEngineProfile;

class CEngineTestFixture {
public:
    CEngineTestFixture();
    ~CEngineTestFixture();

    QWebEngineProfile *Profile() const { return m_profile.get(); }
    QString SettingsFolder() const;
    QString ConfigFile() const;
    // Writes the settings file by hand, as a user with an editor would.
    void WriteConfigText(const QByteArray &text) const;

private:
    QTemporaryDir m_homes;
    std::unique_ptr<QWebEngineProfile> m_profile;
};
