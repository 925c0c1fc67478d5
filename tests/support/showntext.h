#pragma once

#include <QString>
#include <QTextDocument>

// What a tooltip draws: Qt takes a tooltip that looks like markup for rich
// text and shows its characters as a document would, anything else as it is.
inline QString shownToolTip(const QString &toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}
