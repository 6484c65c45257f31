#pragma once

#include "base/result.h"
#include "transfer/transfer_file.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// "설정 내보내기" and qx7dctl export: the registry and the files beside it, each read under
// its lock as every reader does, gathered into one TransferFile.
class TransferExport {
public:
    struct Gathered {
        TransferFile::Content content;
        // Why nothing can be exported (the registry cannot be read in full), in English;
        // empty when content holds the computer's setup.
        QString failure;
        // Files beside the registry that are there but hold no JSON object: left out.
        QStringList skipped;
        // How many of the bridges carry a relay key.
        int keys = 0;
    };
    // The files of the registry's folder, as they are now. settings.json without its
    // "window" member: a window's place belongs to the computer it was on.
    static QCoro::Task<Gathered> gather();

    // Writes the export to path, replacing what is there in one step, readable by its
    // owner only. Fails, with the reason in English, when it could not be written.
    static QCoro::Task<Result<void>> write(QString path, QByteArray bytes);
};
