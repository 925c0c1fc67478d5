#pragma once

#include <QString>
#include <QStringList>

// The dialogs and message boxes that Tunvale's actions need. The program
// passes the Qt dialogs (widgets/qtuserdialogs.h); tests pass a fake that
// answers from a script. Filters use Qt's syntax: "Description (*.a *.b);;Other
// (*)". Every call is modal and returns when the user has answered; timers keep
// running meanwhile.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // Existing files to open, starting in folder (empty: wherever the dialog
    // likes). Returns the chosen paths in the dialog's order; empty when
    // cancelled. With several off at most one path comes back. title is the
    // dialog's caption (empty: "Tunvale").
    virtual QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                          bool several, const QString &title = {}) = 0;
    // A file name to save under, offering proposedName (may be empty) under the
    // dialog caption title (empty: "Tunvale"). A name chosen without an
    // extension gets defaultSuffix (without its ".", empty: none), or the
    // extension of a filter the user chose that does not list it, before the
    // dialog asks about replacing an existing file, so the question names the
    // file that will be written. Empty when cancelled.
    virtual QString chooseFileToSave(const QString &filter, const QString &defaultSuffix,
                                     const QString &proposedName = {},
                                     const QString &title = {}) = 0;
    // An existing folder, under the caption title; empty when cancelled.
    virtual QString chooseFolder(const QString &title) = 0;
    // A question with Yes and No and the question icon, under caption (the
    // program's name when empty); true for Yes.
    virtual bool askYesNo(const QString &text, const QString &caption = {}) = 0;
    // An information box with text.
    virtual void showMessage(const QString &text) = 0;
    // An error box with text.
    virtual void showError(const QString &text) = 0;
};
