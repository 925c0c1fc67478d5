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
    // The command is a plain function of its own, not a pointer to a member:
    // GCC 12's vptr check miscompiles a call through a captured member
    // pointer (it reads the object from a register it never loaded), which
    // the sanitizer build then reports as a stack read.
    const auto addButton = [this, bar](const char *name, const QString &caption, int width,
                                       std::function<void()> command) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setFixedWidth(width);
        connect(button, &QPushButton::clicked, this,
                [this, command = std::move(command)] { m_errors.run(command); });
        bar->addWidget(button);
    };
    addButton("BitBtn1", QStringLiteral("导入点歌列表循环播放"), 265,
              [this] { m_actions.importHistory(); });
    addButton("BitBtn2", QStringLiteral("清空历史记录"), 89, [this] { m_actions.clearHistory(); });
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
