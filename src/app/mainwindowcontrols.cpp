#include "app/mainwindowcontrols.h"

#include "core/mainpanel.h"
#include "core/options.h"
#include "widgets/windowutil.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <iterator>

namespace {

const char *const kLimeLabelStyle = "color: #00ff00; background: transparent;";
const char *const kSongLabelStyle = "color: #00ff00; background: #000000;";

// The media-type buttons and the value each one stands for; ids of the group.
struct MediaTypeButton
{
    const char *name;
    const char *caption;
    const char *value;
    int x;
    int width;
};
const MediaTypeButton kMediaTypes[] = {
    {"rball", "全部", "a", 238, 46},
    {"rbmp3", "MP3", "mp3", 286, 46},
    {"rbwma", "WMA", "wma", 333, 52},
    {"rbrm", "RM", "rm", 0, 0}, // never shown: the RM choice is state only
};

QLabel *makeLimeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(WindowUtil::uiFont(12));
    label->setStyleSheet(QLatin1String(kLimeLabelStyle));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                        const QString &hint, const QRect &place)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

MainWindowControls::MainWindowControls(MainPanel &panel, Options &options,
                                       MainWindowActions &actions, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_options(options), m_actions(actions)
{
    setObjectName(QStringLiteral("centralPanel"));
    setFixedSize(387, 111);
    buildInfoPanel();
    buildRequestArea();
    buildTransportRow();

    connect(&m_panel, &MainPanel::changed, this, &MainWindowControls::refresh);
    // The song label shows a new status line at once, not on the next change.
    connect(&m_panel, &MainPanel::statusLineChanged, m_songLabel, &QLabel::setText);
    connect(&m_options, &Options::changed, this, &MainWindowControls::refreshOptions);
    refresh();
    refreshOptions();
}

void MainWindowControls::buildInfoPanel()
{
    auto *backdrop = new QFrame(this);
    backdrop->setObjectName(QStringLiteral("AdvStringGrid1"));
    backdrop->setGeometry(8, 1, 225, 62);
    backdrop->setStyleSheet(QStringLiteral("background: #000000; border: 1px solid #404040;"));
    backdrop->setEnabled(false);

    m_timeLabel = makeLimeLabel(this, "lbltime", m_panel.timeText(), 8, 8);
    m_playStateLabel = makeLimeLabel(this, "lblplaystate", m_panel.playStateText(), 8, 24);
    // The song label keeps its first caption until the status line is written.
    const bool written = m_panel.statusLine() != MainPanel().statusLine();
    m_songLabel = makeLimeLabel(this, "lblstate",
                                written ? m_panel.statusLine()
                                        : QStringLiteral("歌曲信息/TVL－Link II   "),
                                8, 38);
    m_songLabel->setStyleSheet(QLatin1String(kSongLabelStyle));
    m_songLabel->setAutoFillBackground(true);
    m_songLabel->setFixedSize(201, 20);
}

void MainWindowControls::buildRequestArea()
{
    m_requestBox = new QComboBox(this);
    m_requestBox->setObjectName(QStringLiteral("Combo"));
    m_requestBox->setEditable(true);
    // The history is kept by the search action, never by the box itself, and
    // the text is searched exactly as typed, so no completion either.
    m_requestBox->setInsertPolicy(QComboBox::NoInsert);
    m_requestBox->setCompleter(nullptr);
    m_requestBox->setGeometry(240, 1, 140, 21);
    m_requestBox->setToolTip(QStringLiteral("提示：填入歌名或歌手关键字即可。再单击点歌按钮来播放。"));
    m_requestBox->setAccessibleName(QStringLiteral("输入歌名或歌手名"));
    connect(m_requestBox, &QComboBox::editTextChanged, this,
            &MainWindowControls::onEditTextChanged);
    connect(m_requestBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { runAction(m_actions.request); });

    m_mediaTypes = new QButtonGroup(this);
    int id = 0;
    for (const MediaTypeButton &type : kMediaTypes) {
        auto *button = new QRadioButton(QString::fromUtf8(type.caption), this);
        button->setObjectName(QLatin1String(type.name));
        if (type.width > 0)
            button->setGeometry(type.x, 24, type.width, 17);
        else
            button->hide();
        m_mediaTypes->addButton(button, id++);
    }
    m_mediaTypes->button(1)->setChecked(true);
    connect(m_mediaTypes, &QButtonGroup::idClicked, this, [this](int clicked) {
        const QString value = QLatin1String(kMediaTypes[clicked].value);
        if (m_actions.mediaTypeChosen)
            runAction([this, value] { m_actions.mediaTypeChosen(value); });
    });

    m_requestButton = makeButton(this, "btnmain", m_panel.requestButtonCaption(),
                                 QStringLiteral("点播歌曲后直接自动播放。"), {240, 42, 43, 22});
    m_requestButton->setCursor(Qt::PointingHandCursor);
    connect(m_requestButton, &QPushButton::clicked, this, [this] { runAction(m_actions.request); });

    QPushButton *search = makeButton(this, "Button3", QStringLiteral("搜索"),
                                     QStringLiteral("搜索后，您需要到候选地址中双击一个地址来播放。"),
                                     {288, 42, 43, 22});
    connect(search, &QPushButton::clicked, this, [this] { runAction(m_actions.searchOnly); });

    QPushButton *download = makeButton(this, "downloadbutton", QStringLiteral("下载"),
                                       QStringLiteral("下载当前正在播放的歌曲"), {336, 42, 43, 22});
    connect(download, &QPushButton::clicked, this, [this] { runAction(m_actions.download); });
}

QAbstractButton *MainWindowControls::addPictureButton(
    const char *name, int x, int icon, const QString &hint,
    MainWindowActions::Command MainWindowActions::*command)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(x, 83, 33, 20);
    button->setToolTip(hint);
    // Without a caption, the hint is what screen readers announce.
    button->setAccessibleName(hint);
    connect(button, &QToolButton::clicked, this, [this, command] { runAction(m_actions.*command); });
    return button;
}

void MainWindowControls::buildTransportRow()
{
    m_positionBar = new QScrollBar(Qt::Horizontal, this);
    m_positionBar->setObjectName(QStringLiteral("sbpos"));
    m_positionBar->setGeometry(8, 67, 371, 9);
    m_positionBar->setPageStep(1);
    connect(m_positionBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_applyingPanel && m_actions.positionChanged)
            runAction([this, value] { m_actions.positionChanged(value); });
    });
    // While the user drags, the panel's position waits; it is drawn on release.
    connect(m_positionBar, &QScrollBar::sliderReleased, this, &MainWindowControls::refresh);

    addPictureButton("btnpre", 8, QStyle::SP_MediaSkipBackward, QStringLiteral("上一首"),
                     &MainWindowActions::previous);
    addPictureButton("btnplay", 40, QStyle::SP_MediaPlay, QStringLiteral("播放"),
                     &MainWindowActions::play);
    addPictureButton("btnpause", 72, QStyle::SP_MediaPause, QStringLiteral("暂停"),
                     &MainWindowActions::pause);
    addPictureButton("btnstop", 104, QStyle::SP_MediaStop, QStringLiteral("停止"),
                     &MainWindowActions::stop);
    addPictureButton("btnnext", 136, QStyle::SP_MediaSkipForward, QStringLiteral("下一首"),
                     &MainWindowActions::next);
    addPictureButton("Button9", 168, QStyle::SP_DirOpenIcon, QStringLiteral("打开本地音乐文件"),
                     &MainWindowActions::openMusicFiles);

    QPushButton *change = makeButton(this, "btnchange", QStringLiteral("换址"),
                                     QStringLiteral("点错、连接不上或不能稳定播放，请尝试它的下一地址"),
                                     {201, 83, 40, 20});
    connect(change, &QPushButton::clicked, this, [this] { runAction(m_actions.addressSwitch); });

    m_repeatButton = makeButton(this, "btnloop", QStringLiteral("重复"), QString(),
                                {240, 83, 40, 20});
    m_repeatButton->setCheckable(true);
    connect(m_repeatButton, &QPushButton::clicked, this, [this] {
        runAction(m_actions.repeat);
        // The button shows the option, not its own toggled state.
        refreshOptions();
    });

    m_volumeBar = new QScrollBar(Qt::Horizontal, this);
    m_volumeBar->setObjectName(QStringLiteral("sbvol"));
    m_volumeBar->setGeometry(288, 85, 90, 17);
    m_volumeBar->setRange(0, 100);
    m_volumeBar->setPageStep(1);
    m_volumeBar->setToolTip(QStringLiteral("音量调节"));
    m_volumeBar->setAccessibleName(QStringLiteral("音量调节"));
    connect(m_volumeBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_applyingPanel && m_actions.volumeChanged)
            runAction([this, value] { m_actions.volumeChanged(value); });
    });
}

void MainWindowControls::refresh()
{
    m_applyingPanel = true;
    if (m_timeLabel->text() != m_panel.timeText()) {
        m_timeLabel->setText(m_panel.timeText());
        m_timeLabel->adjustSize();
    }
    if (m_playStateLabel->text() != m_panel.playStateText()) {
        m_playStateLabel->setText(m_panel.playStateText());
        m_playStateLabel->adjustSize();
    }
    if (m_requestButton->text() != m_panel.requestButtonCaption())
        m_requestButton->setText(m_panel.requestButtonCaption());

    if (!m_positionBar->isSliderDown()) {
        m_positionBar->setRange(0, m_panel.positionMaximum());
        m_positionBar->setValue(m_panel.position());
    }
    m_volumeBar->setValue(m_panel.volume());
    refreshRequestBox();
    m_applyingPanel = false;
}

void MainWindowControls::refreshRequestBox()
{
    const QStringList history = m_panel.requestHistory();
    const QString text = m_panel.requestText();
    const bool historyChanged = history != m_seenHistory;
    const bool textChanged = text != m_seenRequestText;
    if (!historyChanged && !textChanged)
        return;
    m_seenHistory = history;
    m_seenRequestText = text;

    // Refilling the list moves the edit text; what is being typed stays unless
    // the panel itself brought a new text.
    const QString shown = textChanged ? text : m_requestBox->currentText();
    if (historyChanged) {
        m_requestBox->clear();
        m_requestBox->addItems(history);
    }
    if (m_requestBox->currentText() != shown)
        m_requestBox->setEditText(shown);
}

void MainWindowControls::onEditTextChanged(const QString &text)
{
    if (m_applyingPanel || !m_actions.requestTextEdited)
        return;
    runAction([this, text] { m_actions.requestTextEdited(text); });
}

void MainWindowControls::refreshOptions()
{
    const bool on = m_options.repeatSong;
    if (m_repeatButton->isChecked() != on)
        m_repeatButton->setChecked(on);
    const QString style = on ? QStringLiteral("color: #ff0000;") : QStringLiteral("color: #000000;");
    if (m_repeatButton->styleSheet() != style)
        m_repeatButton->setStyleSheet(style);
}

void MainWindowControls::showMediaType(const QString &value)
{
    for (int i = 0; i < int(std::size(kMediaTypes)); ++i) {
        if (value == QLatin1String(kMediaTypes[i].value)) {
            m_mediaTypes->button(i)->setChecked(true);
            return;
        }
    }
}

QString MainWindowControls::shownMediaType() const
{
    const int id = m_mediaTypes->checkedId();
    return id < 0 ? QString() : QLatin1String(kMediaTypes[id].value);
}
