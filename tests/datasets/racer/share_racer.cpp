// One machine fetching a shared data set: waits until the start file appears,
// then fetches the share folder (argument 1) into the local folder (argument
// 2) as operator argument 3 and exits with the fetch's result + 10.

#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString share = QString::fromLocal8Bit(argv[1]);
    const QString local = QString::fromLocal8Bit(argv[2]);
    SystemDef.OPCODE = QString::fromLocal8Bit(argv[3]).toInt();
    SystemDef.OPNAME = QStringLiteral("担当%1").arg(SystemDef.OPCODE);
    const QString start = QString::fromLocal8Bit(argv[4]);
    for (int i = 0; i < 1000 && !QFileInfo::exists(start); ++i)
        QThread::msleep(5);
    TDataInfomation info;
    const int32_t result = info.DataDownLoad(share, local, 1);
    std::printf("%d\n", result);
    return result + 10;
}
