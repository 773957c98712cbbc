#include "support/StandInsOnPath.h"

#include "support/LumbraProcess.h"

#include <QFile>

CStandInsOnPath::CStandInsOnPath(const QStringList &programs)
    : m_programs(programs)
    , m_systemPath(qgetenv("PATH"))
{
    m_valid = m_folder.isValid();
    for (const QString &program : programs) {
        m_valid = m_valid
            && CLumbraProcess::writeRecordingStandIn(
                m_folder.path(), program, m_folder.filePath(program + QStringLiteral(".log")));
    }
    qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_systemPath);
}

CStandInsOnPath::~CStandInsOnPath()
{
    qputenv("PATH", m_systemPath);
}

QList<QStringList> CStandInsOnPath::Calls(const QString &program) const
{
    return CLumbraProcess::readRecordedCalls(m_folder.filePath(program + QStringLiteral(".log")));
}

void CStandInsOnPath::Forget()
{
    for (const QString &program : m_programs)
        QFile::remove(m_folder.filePath(program + QStringLiteral(".log")));
}
