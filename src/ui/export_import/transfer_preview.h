#pragma once

#include "transfer/transfer_file.h"
#include "transfer/transfer_import.h"

#include <QStringList>
#include <QWidget>

// What "설정 가져오기" would do, as the confirmation shows it: where the file comes from,
// then by bridge whether it is added (with the locks it gets), replaces a saved one (with
// how its locks change), is kept, is left out as a second copy of one bridge, or is
// refused for a control character in its address or name; then the power sequence, the
// schedules, the per-bridge options (with those left out or refused) and the settings.
// Never a relay key.
class TransferPreview : public QWidget {
    Q_OBJECT
public:
    TransferPreview(const TransferFile::Content &content, const TransferImport::Plan &plan,
                    QWidget *parent = nullptr);

    // The lines shown, in order (what a screen reader reads, one label each).
    static QStringList lines(const TransferImport::Plan &plan);
    // "QX7D 0.3.9 · 2026년 12월 20일 10:00 · BOOTH-1에서 내보냄"
    static QString origin(const TransferFile::Content &content);
};
