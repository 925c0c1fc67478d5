#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The skin engine: a skin file ("*.skn") is a Qt style sheet that gives every
// window of the application its look. Lives on the user-interface thread.
class SkinManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Skin files larger than this are refused, so that a wrong choice (a device,
    // a huge file) cannot exhaust memory.
    static constexpr qint64 MaximumFileSize = 4 * 1024 * 1024;

    // Makes path the current skin path, then, when a file exists under it,
    // reads it and applies it to the whole application. With no file there,
    // the skin of the same file name in ownSkinFolder() is applied when there
    // is one: a program folder copied elsewhere keeps its look although the
    // settings name the old folder's skin. The current path stays path all the
    // same, so the settings keep the value they hold until the user chooses
    // another skin. With neither file the look stays as it is. A file that
    // exists but cannot be read, or is too large, leaves the look as it is and
    // throws std::runtime_error; the path is current all the same, so it is
    // saved at closing.
    void load(const QString &path);

    // The program's own skin folder, with "/" at its end: the folder of the
    // running executable followed by "skin/", unless set.
    QString ownSkinFolder() const;
    void setOwnSkinFolder(const QString &folder);

    QString currentPath() const { return m_currentPath; }
    // The caption of the menu item "当前皮肤": "当前皮肤:" followed by the file
    // name of the current path (the text after its last "/", "\" or ":").
    QString caption() const;

    // The "选择皮肤..." flow after its dialog: an empty chosen path (the dialog
    // was cancelled) changes nothing and returns false; any other path is
    // loaded as the skin (as load() does, failures included) and gives true.
    bool choose(const QString &chosenPath);

signals:
    // The current path changed; the caption follows it.
    void currentPathChanged(const QString &path);

private:
    QString m_currentPath;
    QString m_ownSkinFolder; // empty: beside the executable
};

namespace SkinDialog {

// Shows the skin dialog (title "选择皮肤", filter "皮肤文件(*.skn)", starting in
// programDir + "skin/") modally; returns the chosen file, or an empty text when
// it was cancelled.
QString ask(QWidget *parent, const QString &programDir);

} // namespace SkinDialog
