#pragma once

#include "settings/relay_server_settings.h"

#include <QString>
#include <QWidget>
#include <functional>

class NumberField;
class QLabel;
class QPushButton;
class TextField;

// "원격 연결" in "설정": the relay server that remote-ready bridges are reached through
// when the local network does not answer, its port, and the certificate file it must
// present (chosen with a file dialog, or typed, and cleared with a button). A field whose
// environment variable is set shows the value in force, cannot be edited and says which
// variable sets it. While the host is the built-in placeholder, the group says that
// remote reach does not work until a relay server is named.
//
// An edit ends as the focus leaves its field, or with Enter: a value that breaks its
// rules is refused with the reason under the field (also its accessible description);
// a good one that differs becomes settings() and edited() is emitted.
class RelayGroup : public QWidget {
    Q_OBJECT
public:
    // Asks for a certificate file, starting from current; empty when none was chosen.
    using Choose = std::function<QString(QWidget *over, const QString &current)>;

    explicit RelayGroup(QWidget *parent = nullptr);

    // Shows what the settings file names, with what the environment sets over it.
    void setSettings(const RelayServerSettings &settings);
    const RelayServerSettings &settings() const { return _settings; }
    void setChooser(Choose choose) { _choose = std::move(choose); }
    // Ends the edits under way, as leaving their fields does.
    void finishEdits();

    // What the group's note says.
    QString note() const;

signals:
    void edited();

private:
    void _onHost();
    void _onPort();
    void _onCertificate();
    void _chooseCertificate();
    void _take(const RelayServerSettings &next);
    void _showNote();

    RelayServerSettings _settings;
    Choose _choose;
    QLabel *_note;
    TextField *_host;
    QLabel *_hostNote;
    QString _hostShown;
    NumberField *_port;
    QLabel *_portNote;
    TextField *_certificate;
    QLabel *_certificateNote;
    QString _certificateShown;
    QPushButton *_chooseButton;
    QPushButton *_clearButton;
};
