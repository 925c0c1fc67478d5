#include "app/mainwindowcontrols.h"

#include "core/mainpanel.h"
#include "core/options.h"
#include "widgets/picturebutton.h"
#include "widgets/slidebar.h"
#include "widgets/windowutil.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>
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

// The request box's starting text is real text, not a placeholder; while the box
// still holds it, focusing or clicking into the box selects it all, so that
// what the user types replaces it.
class StartingTextSelector final : public QObject
{
public:
    // The box hands its own focus to its line edit directly, past any
    // filter of the edit, so both are watched.
    StartingTextSelector(QComboBox *box, const QString &startingText)
        : QObject(box), m_box(box), m_edit(box->lineEdit()), m_startingText(startingText)
    {
        box->installEventFilter(this);
        m_edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == m_edit || watched == m_box) && (type == QEvent::FocusIn || type == QEvent::MouseButtonRelease)
            && m_edit->text() == m_startingText && !m_edit->hasSelectedText()) {
            // Queued: the click that gave the focus places the cursor after
            // the focus event and would clear the selection again.
            QMetaObject::invokeMethod(m_edit, &QLineEdit::selectAll, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox *m_box;
    QLineEdit *m_edit;
    QString m_startingText;
};

QLabel *makeLimeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Titles and addresses from pages, lists and the bus are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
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

MainWindowControls::MainWindowControls(MainPanel &panel, const Options &options,
                                       CommandMap &commands, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_options(options), m_commands(commands)
{
    setObjectName(QStringLiteral("centralPanel"));
    setFixedSize(387, 111);
    buildInfoPanel();
    buildRequestArea();
    buildTransportRow();
    connectPanel();
    addKeys();
}

MainWindowControls::~MainWindowControls()
{
    disconnect(m_focusWatch);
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
    m_songLabel = makeLimeLabel(this, "lblstate",
                                m_panel.statusLineWritten()
                                    ? m_panel.statusLine()
                                    : QStringLiteral("歌曲信息/TVL－Link II   "),
                                8, 38);
    m_songLabel->setStyleSheet(QLatin1String(kSongLabelStyle));
    m_songLabel->setAutoFillBackground(true);
    m_songLabel->setFixedSize(201, 20);
    // A long status line is cut at the label's edge; hovering shows all of it.
    WindowUtil::showCutTextOnHover(m_songLabel);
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
    showRequestHistory(m_panel.requestHistory());
    new StartingTextSelector(m_requestBox, QStringLiteral("输入歌名或歌手名"));
    // Typed or picked from the list: the panel holds what the box shows.
    connect(m_requestBox, &QComboBox::editTextChanged, &m_panel, &MainPanel::setRequestText);
    connect(m_requestBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_commands.run(CommandMap::Request); });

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
    // The choice follows the buttons however one was chosen (a click, a key, a
    // screen reader's toggle action); showMediaType's own changes are not choices.
    connect(m_mediaTypes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_showingMediaType)
            m_commands.run(CommandMap::ChooseMediaType, QLatin1String(kMediaTypes[id].value));
    });

    m_requestButton = makeButton(this, "btnmain", m_panel.requestButtonCaption(),
                                 QStringLiteral("点播歌曲后直接自动播放。"), {240, 42, 43, 22});
    m_requestButton->setCursor(Qt::PointingHandCursor);
    connect(m_requestButton, &QPushButton::clicked, this,
            [this] { m_commands.run(CommandMap::Request); });

    QPushButton *search = makeButton(this, "Button3", QStringLiteral("搜索"),
                                     QStringLiteral("搜索后，您需要到候选地址中双击一个地址来播放。"),
                                     {288, 42, 43, 22});
    connect(search, &QPushButton::clicked, this,
            [this] { m_commands.run(CommandMap::SearchOnly); });

    QPushButton *download = makeButton(this, "downloadbutton", m_panel.downloadButtonCaption(),
                                       QStringLiteral("下载当前正在播放的歌曲"), {336, 42, 43, 22});
    connect(download, &QPushButton::clicked, this,
            [this] { m_commands.run(CommandMap::Download); });
    connect(&m_panel, &MainPanel::downloadButtonCaptionChanged, download,
            &QPushButton::setText);
}

QAbstractButton *MainWindowControls::addPictureButton(const char *name, int x, int icon,
                                                      const QString &hint,
                                                      CommandMap::Command command)
{
    const auto picture = static_cast<QStyle::StandardPixmap>(icon);
    QToolButton *button = nullptr;
    if (picture == QStyle::SP_DirOpenIcon) {
        // The folder keeps the style's own colours, which stand out on any face.
        button = new QToolButton(this);
        button->setIcon(PictureButton::builtInIcon(picture));
        button->setIconSize(QSize(16, 16));
    } else {
        // The transport glyphs take the skin's caption colour.
        button = new PictureButton(picture, this);
    }
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 83, 33, 20);
    button->setToolTip(hint);
    // Without a caption, the hint is what screen readers announce.
    button->setAccessibleName(hint);
    connect(button, &QToolButton::clicked, this, [this, command] { m_commands.run(command); });
    return button;
}

void MainWindowControls::buildTransportRow()
{
    auto *positionBar = new SlideBar(this);
    positionBar->setWheelStep(SeekStep); // seconds
    // A click in the groove goes to the point clicked.
    positionBar->setJumpOnClick(true);
    m_positionBar = positionBar;
    m_positionBar->setObjectName(QStringLiteral("sbpos"));
    m_positionBar->setGeometry(8, 67, 371, 9);
    // A click on a bar takes the keys from the request box, so its arrows seek.
    m_positionBar->setFocusPolicy(Qt::StrongFocus);
    // Only the user's actions on the bar are commands (clicks, drags, wheel,
    // keys); the panel's own moves of it are not.
    connect(m_positionBar, &QScrollBar::actionTriggered, this, [this] {
        m_commands.run(CommandMap::Seek, m_positionBar->sliderPosition());
    });
    // While the user drags, the panel's position waits; it is drawn on release.
    connect(m_positionBar, &QScrollBar::sliderReleased, this,
            [this] { m_positionBar->setValue(m_panel.position()); });

    using Command = CommandMap::Command;
    addPictureButton("btnpre", 8, QStyle::SP_MediaSkipBackward, QStringLiteral("上一首"),
                     Command::Previous);
    addPictureButton("btnplay", 40, QStyle::SP_MediaPlay, QStringLiteral("播放"), Command::Play);
    addPictureButton("btnpause", 72, QStyle::SP_MediaPause, QStringLiteral("暂停"),
                     Command::Pause);
    addPictureButton("btnstop", 104, QStyle::SP_MediaStop, QStringLiteral("停止"), Command::Stop);
    addPictureButton("btnnext", 136, QStyle::SP_MediaSkipForward, QStringLiteral("下一首"),
                     Command::Next);
    addPictureButton("Button9", 168, QStyle::SP_DirOpenIcon, QStringLiteral("打开本地音乐文件"),
                     Command::OpenMusicFiles);

    QPushButton *change = makeButton(this, "btnchange", QStringLiteral("换址"),
                                     QStringLiteral("点错、连接不上或不能稳定播放，请尝试它的下一地址"),
                                     {201, 83, 40, 20});
    connect(change, &QPushButton::clicked, this,
            [this] { m_commands.run(CommandMap::AddressSwitch); });

    m_repeatButton = makeButton(this, "btnloop", QStringLiteral("重复"), QString(),
                                {240, 83, 40, 20});
    m_repeatButton->setCheckable(true);
    // Whatever turned the button (a click, a key, a screen reader's toggle
    // action) asks for the option; showRepeat's own changes already match it.
    connect(m_repeatButton, &QPushButton::toggled, this, [this](bool on) {
        if (on == m_options.isOn(Options::RepeatSong))
            return;
        m_commands.run(CommandMap::ToggleOption, QVariant::fromValue(Options::RepeatSong));
        // The button shows the option, not its own toggled state.
        showRepeat(m_options.isOn(Options::RepeatSong));
    });

    auto *volumeBar = new SlideBar(this);
    volumeBar->setWheelStep(5);
    m_volumeBar = volumeBar;
    m_volumeBar->setObjectName(QStringLiteral("sbvol"));
    m_volumeBar->setGeometry(288, 85, 90, 17);
    m_volumeBar->setRange(0, 100);
    m_volumeBar->setFocusPolicy(Qt::StrongFocus);
    m_volumeBar->setToolTip(QStringLiteral("音量调节"));
    m_volumeBar->setAccessibleName(QStringLiteral("音量调节"));
    connect(m_volumeBar, &QScrollBar::actionTriggered, this, [this] {
        m_commands.run(CommandMap::SetVolume, m_volumeBar->sliderPosition());
        showVolumeTip();
    });
}

void MainWindowControls::showVolumeTip()
{
    // Beside the handle, while it moves; the bar's own hint comes back on hover.
    const QString text = QStringLiteral("音量：%1").arg(m_volumeBar->sliderPosition());
    const int span = std::max(1, m_volumeBar->maximum() - m_volumeBar->minimum());
    const int x = m_volumeBar->width() * (m_volumeBar->sliderPosition() - m_volumeBar->minimum())
        / span;
    QToolTip::showText(m_volumeBar->mapToGlobal(QPoint(x, -m_volumeBar->height())), text,
                       m_volumeBar);
}

void MainWindowControls::addKeys()
{
    const auto focusRequestBox = [this] {
        m_requestBox->setFocus(Qt::ShortcutFocusReason);
        m_requestBox->lineEdit()->selectAll();
    };
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, focusRequestBox);

    const struct {
        Qt::Key key;
        std::function<void()> step;
    } arrows[] = {
        {Qt::Key_Left, [this] { stepPosition(-SeekStep); }},
        {Qt::Key_Right, [this] { stepPosition(SeekStep); }},
        {Qt::Key_Up, [this] { stepVolume(VolumeStep); }},
        {Qt::Key_Down, [this] { stepVolume(-VolumeStep); }},
    };
    for (const auto &arrow : arrows) {
        auto *shortcut = new QShortcut(QKeySequence(arrow.key), this);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, arrow.step);
        m_arrowKeys.append(shortcut);
    }
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { followFocus(now); });
    followFocus(QApplication::focusWidget());
}

void MainWindowControls::followFocus(QWidget *now)
{
    // The request box edits with its arrows, the media-type buttons choose.
    const bool ownArrows = now
        && (now == m_requestBox || m_requestBox->isAncestorOf(now)
            || qobject_cast<QRadioButton *>(now));
    for (QShortcut *shortcut : m_arrowKeys)
        shortcut->setEnabled(!ownArrows);
}

void MainWindowControls::stepPosition(int seconds)
{
    const int target = std::clamp(m_positionBar->value() + seconds, m_positionBar->minimum(),
                                  m_positionBar->maximum());
    m_commands.run(CommandMap::Seek, target);
}

void MainWindowControls::stepVolume(int step)
{
    const int volume = std::clamp(m_volumeBar->value() + step, 0, 100);
    m_commands.run(CommandMap::SetVolume, volume);
    showVolumeTip();
}

void MainWindowControls::connectPanel()
{
    const auto follow = [this](QLabel *label, void (MainPanel::*changed)(const QString &)) {
        connect(&m_panel, changed, label, [label](const QString &text) {
            label->setText(text);
            label->adjustSize();
        });
    };
    follow(m_timeLabel, &MainPanel::timeTextChanged);
    follow(m_playStateLabel, &MainPanel::playStateTextChanged);
    connect(&m_panel, &MainPanel::statusLineChanged, m_songLabel, &QLabel::setText);
    connect(&m_panel, &MainPanel::requestButtonCaptionChanged, m_requestButton,
            &QPushButton::setText);
    connect(&m_panel, &MainPanel::requestTextChanged, this, [this](const QString &text) {
        if (m_requestBox->currentText() != text)
            m_requestBox->setEditText(text);
    });
    connect(&m_panel, &MainPanel::requestHistoryChanged, this,
            &MainWindowControls::showRequestHistory);

    m_positionBar->setRange(0, m_panel.positionMaximum());
    m_positionBar->setValue(m_panel.position());
    connect(&m_panel, &MainPanel::positionMaximumChanged, this, [this](int seconds) {
        if (!m_positionBar->isSliderDown())
            m_positionBar->setMaximum(seconds);
    });
    connect(&m_panel, &MainPanel::positionChanged, this, [this](int seconds) {
        if (!m_positionBar->isSliderDown())
            m_positionBar->setValue(seconds);
    });
    m_volumeBar->setValue(m_panel.volume());
    connect(&m_panel, &MainPanel::volumeChanged, m_volumeBar, &QScrollBar::setValue);

    showRepeat(m_options.isOn(Options::RepeatSong));
    connect(&m_options, &Options::changed, this, [this](Options::Option option, bool on) {
        if (option == Options::RepeatSong)
            showRepeat(on);
    });
}

void MainWindowControls::showRequestHistory(const QStringList &history)
{
    // Refilling the list would move the edit text; the box keeps showing the
    // panel's text, which is also what is being typed.
    const QSignalBlocker blocker(m_requestBox);
    m_requestBox->clear();
    m_requestBox->addItems(history);
    m_requestBox->setEditText(m_panel.requestText());
}

void MainWindowControls::showRepeat(bool on)
{
    // Red while single-song repeat is on. While off the skin names the colour
    // (a rule for QPushButton#btnloop), black when it names none.
    m_repeatButton->setChecked(on);
    m_repeatButton->setStyleSheet(on ? QStringLiteral("color: #ff0000;") : QString());
    if (!on) {
        QPalette palette = m_repeatButton->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        m_repeatButton->setPalette(palette);
    }
}

void MainWindowControls::showMediaType(const QString &value)
{
    for (int i = 0; i < int(std::size(kMediaTypes)); ++i) {
        if (value == QLatin1String(kMediaTypes[i].value)) {
            m_showingMediaType = true;
            m_mediaTypes->button(i)->setChecked(true);
            m_showingMediaType = false;
            return;
        }
    }
}

QString MainWindowControls::shownMediaType() const
{
    const int id = m_mediaTypes->checkedId();
    return id < 0 ? QString() : QLatin1String(kMediaTypes[id].value);
}
