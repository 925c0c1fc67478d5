#include "playlist/historywindow.h"

#include "core/errorsink.h"
#include "playlist/historyactions.h"
#include "playlist/historymodel.h"
#include "widgets/textgridview.h"
#include "widgets/windowutil.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int ClientWidth = 363;
constexpr int ClientHeight = 340;
constexpr int RowHeight = 21;
constexpr int Gap = 3;
} // namespace

HistoryWindow::HistoryWindow(HistoryModel &history, HistoryActions &actions, ErrorSink &errors,
                             QWidget *parent)
    : QWidget(parent, WindowUtil::fixedWindowFlags()),
      m_actions(actions),
      m_errors(errors)
{
    // Only closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("历史记录（双击歌曲可播放）"));
    setObjectName(QStringLiteral("frmhistory"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(Gap, Gap, Gap, 0);
    bar->setSpacing(Gap);
    const auto addButton = [this, bar](const char *name, const QString &caption, int width,
                                       void (HistoryActions::*command)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setFixedWidth(width);
        connect(button, &QPushButton::clicked, this, [this, command] {
            m_errors.run([this, command] { (m_actions.*command)(); });
        });
        bar->addWidget(button);
    };
    addButton("BitBtn1", QStringLiteral("导入点歌列表循环播放"), 265,
              &HistoryActions::importHistory);
    addButton("BitBtn2", QStringLiteral("清空历史记录"), 89, &HistoryActions::clearHistory);
    bar->addStretch(1);
    layout->addLayout(bar);

    m_grid = new TextGridView(&history, this);
    m_grid->setObjectName(QStringLiteral("SGH"));
    m_grid->setAccessibleName(QStringLiteral("历史记录"));
    m_grid->setRowHeight(RowHeight);
    m_grid->setColumnsResizable(true);
    layout->addWidget(m_grid, 1);

    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int row = index.row();
        m_errors.run([this, row] { m_actions.playHistoryEntry(row); });
    });
    connect(&actions, &HistoryActions::hideRequested, this, &QWidget::hide);

    setFixedSize(ClientWidth, ClientHeight);
}
