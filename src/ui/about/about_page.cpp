#include "about/about_page.h"

#include "about/license_page.h"
#include "registry/device_store.h"
#include "settings/app_settings.h"
#include "shell/screen_stack.h"
#include "shell/still_shown.h"
#include "style/theme.h"
#include "update/update_check.h"
#include "widgets/buttons.h"
#include "widgets/list_row.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kMessageMs = 4000;

QString &commitText() {
    static QString commit;
    return commit;
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setWordWrap(true);
    Theme::tint(l, color);
    return l;
}

} // namespace

void AboutPage::setBuildCommit(const QString &commit) {
    commitText() = commit;
}

QString AboutPage::buildCommit() {
    return commitText().isEmpty() ? QStringLiteral("알 수 없음") : commitText();
}

QString AboutPage::dataFolder() {
    return QDir::toNativeSeparators(QFileInfo(DeviceStore::storeFile()).absolutePath());
}

const QList<AboutPage::Licence> &AboutPage::licences() {
    static const QList<Licence> all{
        {QStringLiteral("Qt 6"),
         QStringLiteral("GNU LGPL 3.0"),
         QStringLiteral("화면, 네트워크와 파일을 다루는 라이브러리"),
         {QStringLiteral(":/qx7d/licenses/LGPL-3.0.txt"),
          QStringLiteral(":/qx7d/licenses/GPL-3.0.txt")}},
        {QStringLiteral("QCoro"),
         QStringLiteral("MIT"),
         QStringLiteral("기다리는 작업을 차례대로 쓰게 하는 라이브러리"),
         {QStringLiteral(":/qx7d/licenses/QCoro-MIT.txt")}},
        {QStringLiteral("Material Icons"),
         QStringLiteral("Apache 2.0"),
         QStringLiteral("프로그램에 들어 있는 아이콘 글꼴"),
         {QStringLiteral(":/qx7d/MaterialIcons-LICENSE.txt")}},
    };
    return all;
}

// Resources of a static library are registered only when asked for.
static void loadLicences() {
    Q_INIT_RESOURCE(about_resources);
}

QString AboutPage::text(const Licence &licence) {
    loadLicences();
    QStringList parts;
    for (const QString &name : licence.files) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            parts.append(QString::fromUtf8(file.readAll()));
    }
    return parts.join(QStringLiteral("\n\n"));
}

AboutPage::AboutPage(AppSettings *settings, std::function<bool(const QUrl &)> open, QWidget *parent)
    : Screen(QStringLiteral("정보"), parent), _settings(settings), _open(std::move(open)) {
    if (!_open)
        _open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    const auto &r = Theme::roles();
    QWidget *column = setColumnBody(QMargins(16, 8, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    auto *icon = new QLabel(column);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setAccessibleName(QStringLiteral("QX7D 아이콘"));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *title = label(QStringLiteral("QX7D"), Theme::font(24, QFont::Bold), r.onSurface, column);
    title->setObjectName(QStringLiteral("aboutName"));
    names->addWidget(title);
    auto *version = label(QStringLiteral("버전 ") + QStringLiteral(QX7D_VERSION), Theme::font(15),
                          r.onSurfaceVariant, column);
    version->setObjectName(QStringLiteral("aboutVersion"));
    names->addWidget(version);
    names->addWidget(label(QStringLiteral("HM-4SV 전원 장치 관리"), Theme::font(14),
                           r.onSurfaceVariant, column));
    head->addLayout(names, 1);
    layout->addLayout(head);

    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(16);
    facts->setVerticalSpacing(8);
    const auto fact = [&](int row, const QString &name, const QString &value,
                          const QString &objectName) {
        facts->addWidget(label(name, Theme::font(14), r.onSurfaceVariant, column), row, 0,
                         Qt::AlignTop);
        QLabel *shown = label(value, Theme::font(14), r.onSurface, column);
        shown->setObjectName(objectName);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setAccessibleName(name + QStringLiteral(": ") + value);
        facts->addWidget(shown, row, 1);
    };
    QString qt = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    if (QLatin1String(qVersion()) != QLatin1String(QT_VERSION_STR))
        qt += QStringLiteral(" (Qt ") + QStringLiteral(QT_VERSION_STR) + QStringLiteral("로 빌드)");
    fact(0, QStringLiteral("실행 환경"), qt, QStringLiteral("aboutQt"));
    fact(1, QStringLiteral("빌드"), buildCommit(), QStringLiteral("aboutCommit"));
    fact(2, QStringLiteral("데이터 폴더"), dataFolder(), QStringLiteral("aboutFolder"));
    facts->setColumnStretch(1, 1);
    layout->addLayout(facts);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton *openFolder =
        Buttons::outlined(QStringLiteral("폴더 열기"), Icons::Name::FolderOpen, column);
    openFolder->setObjectName(QStringLiteral("aboutOpenFolder"));
    QPushButton *copyPath =
        Buttons::outlined(QStringLiteral("경로 복사"), Icons::Name::ContentCopy, column);
    copyPath->setObjectName(QStringLiteral("aboutCopyPath"));
    actions->addWidget(openFolder);
    actions->addWidget(copyPath);
    actions->addStretch(1);
    layout->addLayout(actions);
    connect(openFolder, &QPushButton::clicked, this, [this] { _openFolder(); });
    connect(copyPath, &QPushButton::clicked, this, [this] { _copyPath(); });

    _update = new QWidget(column);
    auto *update = new QVBoxLayout(_update);
    update->setContentsMargins(0, 8, 0, 0);
    update->setSpacing(8);
    update->addWidget(
        label(QStringLiteral("업데이트"), Theme::font(16, QFont::Bold), r.onSurface, _update));
    _updateNote = label(QString(), Theme::font(15, QFont::Medium), r.onSurface, _update);
    _updateNote->setObjectName(QStringLiteral("aboutUpdateNote"));
    update->addWidget(_updateNote);
    _updateSha = label(QString(), Theme::font(13), r.onSurfaceVariant, _update);
    _updateSha->setObjectName(QStringLiteral("aboutUpdateSha"));
    _updateSha->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    update->addWidget(_updateSha);
    auto *updateActions = new QHBoxLayout;
    updateActions->setSpacing(8);
    _updateOpen =
        Buttons::filled(QStringLiteral("내려받기 페이지 열기"), Icons::Name::OpenInNew, _update);
    _updateOpen->setObjectName(QStringLiteral("aboutUpdateOpen"));
    _updateCheck = Buttons::outlined(QStringLiteral("지금 확인"), Icons::Name::Refresh, _update);
    _updateCheck->setObjectName(QStringLiteral("aboutUpdateCheck"));
    _updateCopySha =
        Buttons::outlined(QStringLiteral("SHA-256 복사"), Icons::Name::ContentCopy, _update);
    _updateCopySha->setObjectName(QStringLiteral("aboutUpdateCopySha"));
    updateActions->addWidget(_updateOpen);
    updateActions->addWidget(_updateCopySha);
    updateActions->addWidget(_updateCheck);
    updateActions->addStretch(1);
    update->addLayout(updateActions);
    layout->addWidget(_update);
    connect(_updateOpen, &QPushButton::clicked, this, [this] { _openDownload(); });
    connect(_updateCheck, &QPushButton::clicked, this, [this] { checkForUpdate(); });
    connect(_updateCopySha, &QPushButton::clicked, this, [this] {
        if (const auto newer = _updateRecord.newerThan(QStringLiteral(QX7D_VERSION))) {
            QGuiApplication::clipboard()->setText(newer->sha256);
            showMessage(QStringLiteral("SHA-256을 복사했습니다."), kMessageMs);
        }
    });
    _redrawUpdate();

    layout->addSpacing(8);
    layout->addWidget(
        label(QStringLiteral("라이선스"), Theme::font(16, QFont::Bold), r.onSurface, column));
    layout->addWidget(label(QStringLiteral("QX7D에 함께 들어 있는 구성 요소와 그 라이선스입니다. "
                                           "누르면 전문을 봅니다."),
                            Theme::font(13), r.onSurfaceVariant, column));
    for (const Licence &licence : licences()) {
        auto *row = new ListRow(column);
        row->titleLabel()->setText(licence.part);
        row->addLine(label(licence.licence + QStringLiteral(" · ") + licence.how,
                           Theme::entryLineFont(), r.onSurfaceVariant, row));
        row->setAccessibleName(
            QStringLiteral("%1 라이선스: %2").arg(licence.part, licence.licence));
        layout->addWidget(row);
        connect(row, &ListRow::activated, this, [this, licence] {
            if (ScreenStack *screens = stack())
                screens->push(new LicensePage(licence.part, text(licence)));
        });
    }
    layout->addStretch(1);
    reloadUpdate();
}

QCoro::Task<void> AboutPage::reloadUpdate() {
    const StillShown shown(this);
    if (!_settings)
        co_return;
    co_await _settings->load();
    if (!shown || !_settings)
        co_return;
    _updateSettings = _settings->get<UpdateSettings>();
    _updateRecord = _settings->get<UpdateRecord>();
    _updateRead = true;
    _redrawUpdate();
    emit updateShown();
}

QCoro::Task<void> AboutPage::checkForUpdate() {
    if (_checking || !_updateSettings.feedUrl() || !_settings)
        co_return;
    _checking = true;
    _redrawUpdate();
    const StillShown shown(this);
    const UpdateRecord record = co_await UpdateCheck::runNow(_settings);
    if (!shown)
        co_return;
    _checking = false;
    _updateRecord = record;
    _redrawUpdate();
    if (!record.problem.isEmpty())
        showMessage(QStringLiteral("새 버전을 확인하지 못했습니다."), kMessageMs);
    emit updateShown();
}

void AboutPage::_openDownload() {
    const std::optional<UpdateFeed> newer = _updateRecord.newerThan(QStringLiteral(QX7D_VERSION));
    // Only a web page: whatever the file says, nothing else is handed to the desktop.
    if (!newer || !UpdateFeed::isWebAddress(newer->url))
        return;
    if (!_open(newer->url))
        showMessage(QStringLiteral("브라우저를 열 수 없습니다."), kMessageMs);
}

void AboutPage::_redrawUpdate() {
    const std::optional<UpdateFeed> newer = _updateRecord.newerThan(QStringLiteral(QX7D_VERSION));
    const bool feed = !_updateSettings.feed.isEmpty();
    _update->setVisible(_updateRead && (feed || newer));
    const QString checked = _updateRecord.checkedAt.isValid()
                                ? QStringLiteral(" (마지막 확인 %1)")
                                      .arg(_updateRecord.checkedAt.toLocalTime().toString(
                                          QStringLiteral("yyyy-MM-dd HH:mm")))
                                : QString();
    QString note;
    if (_checking)
        note = QStringLiteral("새 버전을 확인하는 중…");
    else if (newer)
        note = QStringLiteral("새 버전 ") + newer->version;
    else if (feed && !_updateSettings.feedUrl())
        note = QStringLiteral("업데이트 주소가 https 주소가 아니어서 확인할 수 없습니다.");
    else if (!_updateRecord.checkedAt.isValid())
        note = QStringLiteral("아직 확인하지 않았습니다.");
    else if (!_updateRecord.problem.isEmpty() && !_updateRecord.newest)
        note = QStringLiteral("새 버전을 확인하지 못했습니다.") + checked;
    else
        note = QStringLiteral("최신 버전입니다.") + checked;
    _updateNote->setText(note);
    _updateNote->setAccessibleName(note);
    _updateSha->setVisible(newer.has_value());
    if (newer) {
        // In groups of eight, so that it wraps on a narrow window and reads in steps; the
        // button copies it whole.
        QStringList groups;
        for (qsizetype at = 0; at < newer->sha256.size(); at += 8)
            groups.append(newer->sha256.mid(at, 8));
        _updateSha->setText(QStringLiteral("지금 버전 %1. 내려받은 파일의 SHA-256이 이 값과 같은지 "
                                           "확인한 뒤 설치하세요.\nSHA-256: %2")
                                .arg(QStringLiteral(QX7D_VERSION), groups.join(QLatin1Char(' '))));
        _updateSha->setAccessibleName(_updateSha->text());
    }
    _updateOpen->setVisible(newer.has_value());
    _updateCopySha->setVisible(newer.has_value());
    _updateCheck->setVisible(_updateSettings.feedUrl().has_value());
    _updateCheck->setEnabled(!_checking);
}

void AboutPage::_openFolder() {
    const QString folder = dataFolder();
    QDir().mkpath(folder);
    if (!_open(QUrl::fromLocalFile(folder)))
        showMessage(QStringLiteral("파일 관리자를 열 수 없습니다."), kMessageMs);
}

void AboutPage::_copyPath() {
    QGuiApplication::clipboard()->setText(dataFolder());
    showMessage(QStringLiteral("경로를 복사했습니다."), kMessageMs);
}
