/*
 * Joins the page from encoded pieces: a heading row, then one row per link in list order, so an
 * empty list still gives a complete table.
 */
#include "support/resultpage.h"

#include "core/text.h"

QByteArray makeResultPage(const QList<QPair<QString, QString>> &links)
{
    QByteArray page = Text::toGbk(QStringLiteral("<BODY><TABLE><TR><TD>歌曲名</TD></TR>"));
    for (const auto &[title, address] : links) {
        page += "<TR><TD><A href=" + Text::toGbk(address) + " target=_blank>"
            + Text::toGbk(title) + "</A></TD><TD>" + QByteArray(900, ' ') + "</TD></TR>";
    }
    return page + "</TABLE><br clear=all></BODY>";
}
