#pragma once

#include "core/userdialogs.h"
#include "widgets/fontcolourdialog.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

// Tunvale's dialogs as Qt dialogs and message boxes, modal over parent, or over
// the active window when parent is null or has gone. Besides what the actions ask
// for (UserDialogs), windows may ask for a font and its colour here. A file dialog given no
// folder opens in the folder last used for the same filter (open and save
// alike), else in the user's home; the folder browser in the folder last
// chosen, else in the home. No dialog ever opens in a folder of a pseudo file
// system (proc, sysfs, devtmpfs and the like), whose files may block a reader
// for good: the home stands in for it. A name saved without an extension gets
// the suffix the caller gave, or, once the user chose a filter in the dialog,
// that filter's (see saveSuffix).
class QtUserDialogs final : public UserDialogs
{
public:
    explicit QtUserDialogs(QWidget *parent = nullptr) : m_parent(parent) {}

    // folder itself when it is an existing folder on a real file system, else
    // the user's home.
    static QString usableFolder(const QString &folder);
    // The extension (without ".") for a name saved under nameFilter ("Text
    // (*.a *.b)"): defaultSuffix when the filter lists it or lists no plain
    // extension ("*", "*.*"), else the filter's first extension.
    static QString saveSuffix(const QString &nameFilter, const QString &defaultSuffix);

    void setParent(QWidget *parent) { m_parent = parent; }

    QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                  bool several, const QString &title = {}) override;
    QString chooseFileToSave(const QString &filter, const QString &defaultSuffix,
                             const QString &proposedName, const QString &title) override;
    QString chooseFolder(const QString &title) override;
    bool askYesNo(const QString &text, const QString &caption = {}) override;
    void showMessage(const QString &text) override;
    void showError(const QString &text) override;

    // The font dialog with a colour, starting from initial; nothing when
    // cancelled.
    std::optional<FontChoice> chooseFontAndColour(const FontChoice &initial);

private:
    QWidget *owner() const;
    QString startFolder(const QString &filter) const;
    void remember(const QString &filter, const QString &chosenPath, bool isFolder = false);

    QPointer<QWidget> m_parent;
    QHash<QString, QString> m_lastFolders; // by filter; the folder browser under ""
};
