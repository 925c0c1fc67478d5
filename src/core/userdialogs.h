#pragma once

#include <QString>
#include <QStringList>

// The dialogs and message boxes the playlist operations need. The program
// passes the Qt dialogs (QtPlaylistDialogs); tests pass a fake that answers
// from a script. Filters use Qt's syntax: "Description (*.a *.b);;Other (*)".
// Every call is modal and returns when the user has answered.
class PlaylistDialogs
{
public:
    virtual ~PlaylistDialogs() = default;

    // Existing files to open, starting in folder (empty: wherever the dialog
    // likes). Returns the chosen paths in the dialog's order; empty when
    // cancelled. With several off at most one path comes back.
    virtual QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                          bool several) = 0;
    // A file name to save under; the dialog asks before an existing file is
    // replaced. Empty when cancelled.
    virtual QString chooseFileToSave(const QString &filter) = 0;
    // An information box with text.
    virtual void showMessage(const QString &text) = 0;
    // An error box with text.
    virtual void showError(const QString &text) = 0;
};
