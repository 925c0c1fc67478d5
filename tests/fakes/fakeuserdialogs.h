#pragma once

#include "core/userdialogs.h"

#include <QStringList>

// Dialogs that answer from what the test put in and record what was asked.
class FakeUserDialogs : public UserDialogs
{
public:
    QStringList openAnswer;   // paths the next open dialog returns (empty: cancel)
    QString saveAnswer;       // name the next save dialog returns (empty: cancel)
    QString folderAnswer;     // folder the next folder dialog returns (empty: cancel)
    bool yesAnswer = false;   // the answer to the next question
    QStringList asked;        // "open FILTER|FOLDER|several", "save FILTER", "folder TITLE", ...
    QStringList askCaptions;  // the caption of each question, empty for the default
    QStringList messages;
    QStringList errors;
    QStringList *errorLog = nullptr; // when set, error texts go there too

    QStringList titles; // the caption of each file dialog, in order
    QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                  bool several, const QString &title = {}) override
    {
        asked << QStringLiteral("open %1|%2|%3").arg(filter, folder).arg(several);
        titles << title;
        return openAnswer;
    }
    QString proposedName;     // what the last save dialog offered
    QString defaultSuffix;    // and the suffix it was given

    QString chooseFileToSave(const QString &filter, const QString &suffix,
                             const QString &proposed, const QString &title) override
    {
        asked << QStringLiteral("save ") + filter;
        titles << title;
        proposedName = proposed;
        defaultSuffix = suffix;
        return saveAnswer;
    }
    QString chooseFolder(const QString &title) override
    {
        asked << QStringLiteral("folder ") + title;
        return folderAnswer;
    }
    bool askYesNo(const QString &text, const QString &caption = {}) override
    {
        asked << QStringLiteral("ask ") + text;
        askCaptions << caption;
        return yesAnswer;
    }
    void showMessage(const QString &text) override { messages << text; }
    void showError(const QString &text) override
    {
        errors << text;
        if (errorLog)
            *errorLog << text;
    }
};
