/*
 * Carries a chart from its menu caption to grid rows and on to a list of titles. openChart starts
 * the load and returns; pageComplete fills the grid when the loader reports completion. Between
 * the two, m_paired carries how the links are to be read.
 */
#include "browse/chartactions.h"

#include "browse/browsecatalog.h"
#include "browse/chartparser.h"
#include "core/text.h"
#include "hosted/pageloader.h"

ChartActions::ChartActions(PageLoader &loader, QObject *parent)
    : QObject(parent), m_loader(loader), m_buttonCaption(readyCaption())
{
    m_grid.setColumnWidth(Title, 192);
    m_grid.setColumnWidth(Singer, 82);
    connect(&m_loader, &PageLoader::documentComplete, this, &ChartActions::pageComplete);
}

QString ChartActions::readyCaption()
{
    return QStringLiteral("添加至点歌列表播放");
}

void ChartActions::openChart(const QString &caption)
{
    const BrowseCatalog::Chart *chart = BrowseCatalog::chart(caption);
    if (!chart)
        return;
    emit windowWanted();
    setButtonCaption(chart->loadingMessage);
    // Must be set before navigating, because pageComplete parses the arriving page with it.
    m_paired = chart->paired;
    m_loader.navigate(BrowseCatalog::siteAddress(m_siteHost, chart->path));
}

void ChartActions::pageComplete()
{
    const QByteArray text = ChartParser::pageText(m_loader.bodyMarkup());
    m_grid.clearCells();
    // The header and one blank data row, which is what remains when the page yields no links.
    m_grid.setRows(2);
    const QList<ChartParser::Row> rows = ChartParser::parse(text, m_paired);
    // A load that brought no chart (the site down, a page without links) has
    // ended all the same: the button no longer says it loads.
    setButtonCaption(readyCaption());
    if (rows.isEmpty())
        return;
    // One extra row for the header: three parsed rows give four grid rows, with data in 1 to 3.
    m_grid.setRows(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        m_grid.setCell(i + 1, Title, Text::shownPart(Text::fromGbk(rows.at(i).title)));
        m_grid.setCell(i + 1, Singer, Text::shownPart(Text::fromGbk(rows.at(i).singer)));
    }
}

void ChartActions::addToPlaylist()
{
    QStringList titles;
    for (int row = 1; row < m_grid.rows(); ++row)
        titles << m_grid.cell(row, Title);
    emit playlistWanted(titles);
}

// Emits only on a real change, so choosing the same chart again while it loads sends no second
// signal.
void ChartActions::setButtonCaption(const QString &caption)
{
    if (caption == m_buttonCaption)
        return;
    m_buttonCaption = caption;
    emit buttonCaptionChanged(caption);
}
